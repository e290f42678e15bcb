// The FastTracker 2 (XM) reader. Patterns, instruments and their samples follow each other in the
// file, each found where the previous one's declared length ends; only the channel count fails.
#include <algorithm>

#include "tracker_read.hpp"

namespace zunt::daw::tracker {

namespace {

// The envelope fields of one XM envelope: where its points, count, sustain and loop bytes are.
struct XmEnvelopeLayout {
    std::uint64_t points, count, sustain, loop_start, loop_end, type;
};

TrackerEnvelope read_xm_envelope(const Bytes& data, const XmEnvelopeLayout& at, bool pan) {
    TrackerEnvelope env;
    const std::uint8_t count = data.u8(at.count), type = data.u8(at.type);
    if (pan && !data.has(at.type)) return env;
    if (count <= 1 || !(type & 1)) return env;
    const std::uint8_t kept = std::min<std::uint8_t>(count, 12);
    for (std::uint8_t k = 0; k < kept; ++k) {
        const std::uint64_t p = at.points + 4 * std::uint64_t{k};
        TrackerEnvelopePoint point;
        if (pan) {
            point.tick = data.i16(p);
            const std::uint16_t v = data.u16(p + 2);
            point.value = v < 64 ? (static_cast<float>(v) - 32.0f) / 32.0f : 1.0f;
        } else {
            point.tick = data.u16(p);
            point.value = static_cast<float>(std::min<std::uint16_t>(data.u16(p + 2), 64));
        }
        env.points.push_back(point);
    }
    const std::uint8_t sustain = data.u8(at.sustain), first = data.u8(at.loop_start),
                       last = data.u8(at.loop_end);
    if ((type & 2) && sustain < kept) env.sustain = sustain;
    if ((type & 4) && last >= first && last < kept) env.loop = std::pair{first, last};
    return env;
}

// One sample: its header at `h`, its delta-coded data at `d`.
Result<TrackerSample> read_xm_sample(const Bytes& data, std::uint64_t h, std::uint64_t d,
                                     Budget& budget) {
    TrackerSample s;
    const std::uint32_t length = data.u32(h), loop_start = data.u32(h + 4),
                        loop_length = data.u32(h + 8);
    const std::uint8_t type = data.u8(h + 14);
    const std::uint32_t bytes_per_frame = type & 16 ? 2 : 1;
    const auto raw = data.slice(d, length);
    ZUNT_CHECK(budget.frames(raw.size() / bytes_per_frame));
    std::vector<std::int16_t> frames;
    if (bytes_per_frame == 2) {
        frames.resize(raw.size() / 2);
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            sum = static_cast<std::uint16_t>(sum + (raw[2 * i] | raw[2 * i + 1] << 8));
            frames[i] = static_cast<std::int16_t>(sum);
        }
    } else {
        frames.resize(raw.size());
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            sum = static_cast<std::uint8_t>(sum + raw[i]);
            frames[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(sum << 8));
        }
    }
    s.data = SampleFrames(std::move(frames));
    const std::uint32_t loop_frames = loop_length / bytes_per_frame;
    s.loop_start = loop_start / bytes_per_frame;
    s.loop_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        length / bytes_per_frame, std::uint64_t{s.loop_start} + loop_frames));
    s.looped = (type & 3) != 0 && loop_frames > 1;
    s.ping_pong = (type & 3) == 2;
    s.volume = std::min<std::uint8_t>(data.u8(h + 12), 64);
    s.finetune = static_cast<float>(data.i8(h + 13)) / 128.0f * 100.0f;
    s.pan = (static_cast<float>(data.u8(h + 15)) - 128.0f) / 128.0f;
    s.relative_note = data.i8(h + 16);
    s.c5_speed = 8363;
    s.name = data.text(h + 18, 22);
    return s;
}

}  // namespace

Result<TrackerModule> read_xm(Bytes data) {
    TrackerModule m;
    m.name = data.text(17, 20);
    const std::uint16_t channels = data.u16(68);
    if (data.size() < 69 || channels == 0 || channels > 128) return fail("bad XM channel count");
    Budget budget(data.size());
    m.format_name = "FastTracker XM";
    m.loop_rules = TrackerLoopRules::FastTracker;
    m.channels = channels;
    m.channel_pans.assign(channels, 0.0f);
    m.mix_gain = 0.38f;
    const std::uint32_t song_length = std::min<std::uint32_t>(data.u16(64), 256);
    const std::uint32_t pattern_count = data.u16(70), instrument_count = data.u16(72);
    m.linear_slides = data.u16(74) & 1;
    const std::uint16_t speed = data.u16(76);
    m.initial_speed =
        static_cast<std::uint8_t>(speed == 0 ? 1 : std::min<std::uint16_t>(speed, 31));
    m.initial_tempo = static_cast<std::uint8_t>(std::clamp<std::uint16_t>(data.u16(78), 32, 255));
    // An order naming a missing pattern stays (players pass it over), so jumps keep their orders.
    for (std::uint32_t i = 0; i < song_length; ++i) m.orders.push_back(data.u8(80 + i));

    // A pattern keeps (and is charged for) the cells its data fills; the cells past the end of
    // the file would read as empty ones and are not kept. Each pattern's data follows its header
    // and the next header follows the data, and every cell read takes at least one byte, so the
    // patterns read the file's bytes at most once between them.
    auto next_pattern = [&](std::uint64_t at) { return at + data.u32(at) + data.u16(at + 7); };
    std::uint64_t pos = 60 + std::uint64_t{data.u32(60)};
    PatternWriter writer(budget);
    m.patterns.reserve(pattern_count);
    for (std::uint32_t p = 0; p < pattern_count; ++p) {
        const std::uint64_t rows = std::min<std::uint16_t>(data.u16(pos + 5), 256);
        const std::uint64_t start = pos + data.u32(pos), end = next_pattern(pos);
        const std::uint64_t held = std::min(end, data.size());
        writer.start(rows, channels);
        std::uint64_t q = start;
        for (std::uint64_t r = 0; r < rows && q < held; ++r) {
            for (std::uint32_t c = 0; c < channels && q < held; ++c) {
                TrackerCell cell;
                const std::uint8_t b = data.u8(q++);
                std::uint8_t note = 0, instrument = 0, volume = 0, type = 0, param = 0;
                if (b & 0x80) {
                    if (b & 1) note = data.u8(q++);
                    if (b & 2) instrument = data.u8(q++);
                    if (b & 4) volume = data.u8(q++);
                    if (b & 8) type = data.u8(q++);
                    if (b & 16) param = data.u8(q++);
                } else {
                    note = b;
                    instrument = data.u8(q), volume = data.u8(q + 1), type = data.u8(q + 2),
                    param = data.u8(q + 3);
                    q += 4;
                }
                cell.note = note == 0    ? kTrackerNoNote
                            : note <= 96 ? static_cast<std::int16_t>(note + 11)
                            : note == 97 ? kTrackerKeyOff
                                         : kTrackerNoNote;
                cell.instrument = instrument;
                // Most cells leave both columns out, as a fresh cell reads them.
                if (volume != 0) translate_xm_volume(cell, volume);
                if (type != 0 || param != 0) translate_numbered_effect(m, cell, type, param, true);
                ZUNT_CHECK(writer.put(r, c, cell));
            }
        }
        m.patterns.push_back(writer.finish());
        pos = end;
    }

    for (std::uint32_t i = 0; i < instrument_count; ++i) {
        const std::uint64_t at = pos;
        // The file ends before this instrument: it and the rest hold nothing.
        if (!data.has(at)) break;
        const std::uint32_t header = data.u32(at);
        if (header < 29 || at + header > data.size() + 1) {
            m.instruments.emplace_back();
            pos = at + std::max<std::uint32_t>(header, 29);
            continue;
        }
        TrackerInstrument inst;
        inst.name = data.text(at + 4, 22);
        inst.sample_map.assign(128, 255);
        inst.note_map.assign(128, 0);
        inst.release = 0.02f;
        const std::uint32_t sample_count = data.u16(at + 27);
        if (sample_count == 0) {
            m.instruments.push_back(std::move(inst));
            pos = at + header;
            continue;
        }
        for (int j = 0; j < 96; ++j) inst.sample_map[12 + j] = data.u8(at + 33 + j);
        inst.volume_envelope = read_xm_envelope(
            data, {at + 129, at + 225, at + 227, at + 228, at + 229, at + 233}, false);
        inst.pan_envelope = read_xm_envelope(
            data, {at + 177, at + 226, at + 230, at + 231, at + 232, at + 234}, true);
        if (const std::uint16_t fade_out = data.u16(at + 239); fade_out != 0) {
            const double t = 32768.0 / fade_out;
            inst.release = static_cast<float>(std::clamp(t * 0.02, 0.02, 6.0));
            inst.fade = static_cast<float>(std::min(t * 2.5 / m.initial_tempo, 8.0));
        }
        const std::uint32_t declared = data.u32(at + 29);
        const std::uint64_t header_size = declared > 40 ? declared : 40;
        std::uint64_t d = at + header + header_size * sample_count;
        for (std::uint32_t k = 0; k < sample_count; ++k) {
            // The file ends before this header: it and the rest hold nothing, not even a length.
            const std::uint64_t h = at + header + header_size * k;
            if (!data.has(h)) break;
            ZUNT_CHECK(budget.sample_copy());
            ZUNT_TRY(sample, read_xm_sample(data, h, d, budget));
            inst.samples.push_back(std::move(sample));
            d += data.u32(h);
        }
        m.instruments.push_back(std::move(inst));
        pos = d;
    }
    return m;
}

}  // namespace zunt::daw::tracker
