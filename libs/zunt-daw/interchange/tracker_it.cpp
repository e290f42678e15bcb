// The Impulse Tracker (IT) and OpenMPT (MPTM) reader. Headers are found through offset tables;
// an unusable header gives a missing sample, a placeholder instrument or an empty pattern, never
// a failure, apart from the size budget.
#include <algorithm>
#include <cmath>

#include "tracker_read.hpp"

namespace zunt::daw::tracker {

namespace {

// A sample slot keeps its place even when its header is unusable and present stays false:
// instruments name samples by number, so sample number n must remain entry n - 1.
struct WorkingSample {
    bool present = false;
    TrackerSample sample;
};

// The frames of a sample's data: decompressed or converted, and mixed to mono.
std::vector<std::int16_t> it_sample_frames(const Bytes& data, std::uint64_t offset,
                                           std::uint32_t length, std::uint8_t flags,
                                           std::uint8_t convert) {
    // Bit 2 of flags means 16-bit frames, 4 two channels and 8 compressed data. Bit 1 of convert
    // marks plain data as signed, and its bit 4 goes to the decompressor.
    const bool sixteen = flags & 2;
    const int channels = flags & 4 ? 2 : 1;
    std::vector<std::vector<std::int16_t>> parts;
    if (flags & 8) {
        parts = decompress_it_sample(data.span(), offset, length, sixteen, channels, convert & 4);
    } else {
        // Plain stereo data holds one whole channel after the other, not alternating frames: with
        // 1000 frames of 16 bits the second channel starts 2000 bytes after the first. The product
        // is taken in 64 bits so that a large length cannot wrap.
        const std::uint64_t bytes = std::uint64_t{length} * (sixteen ? 2 : 1);
        for (int c = 0; c < channels; ++c)
            parts.push_back(
                sample_bytes_to_i16(data.slice(offset + c * bytes, bytes), sixteen, convert & 1));
    }
    std::vector<std::int16_t> frames = std::move(parts[0]);
    if (parts.size() == 2) {
        // A file cut short can leave the second channel shorter than the first. Only the frames
        // both have are averaged, and the rest keep the first channel alone. The sum is an int, so
        // 30000 + 30000 gives 30000 and does not overflow.
        const std::size_t n = std::min(frames.size(), parts[1].size());
        for (std::size_t i = 0; i < n; ++i)
            frames[i] = static_cast<std::int16_t>((frames[i] + parts[1][i]) / 2);
    }
    return frames;
}

// The sample at `at`: its header, its frames and loop.
Result<WorkingSample> read_it_sample(const Bytes& data, std::uint64_t at, Budget& budget,
                                     DecodedSamples& decoded) {
    WorkingSample out;
    // The offset comes from a 32-bit table entry, so adding 80 in 64 bits cannot wrap. Returning
    // here leaves present false and charges nothing to the budget.
    if (at == 0 || at + 80 > data.size() || data.u32(at) != 0x53504D49)  // "IMPS"
        return out;
    // Set before the data is looked at: a sample with a good header but no usable data still
    // counts as present, with its name and no frames.
    out.present = true;
    TrackerSample& s = out.sample;
    const std::uint8_t global = data.u8(at + 17), flags = data.u8(at + 18),
                       convert = data.u8(at + 46), pan = data.u8(at + 47);
    s.name = data.text(at + 20, 26);
    const std::uint32_t length = data.u32(at + 48), loop_begin = data.u32(at + 52),
                        loop_end = data.u32(at + 56), sustain_begin = data.u32(at + 64),
                        sustain_end = data.u32(at + 68);
    const std::uint64_t offset = data.u32(at + 72);
    SampleFrames frames;
    if (length >= 1 && length <= 0x0FFFFFFF && (flags & 1) && offset < data.size()) {
        // Compressed data decodes to its full length, plain data as far as the file holds it.
        const int channels = flags & 4 ? 2 : 1;
        // The charge counts frames over both channels. For plain 16-bit stereo of 1000 frames with
        // only 2500 bytes left in the file, the slices hold 2000 and 500 bytes, so 1000 + 250 =
        // 1250 frames are charged.
        const std::uint64_t width = flags & 2 ? 2 : 1, bytes = std::uint64_t{length} * width;
        std::uint64_t decoding = std::uint64_t{length} * channels;
        if (!(flags & 8)) {
            decoding = 0;
            for (int c = 0; c < channels; ++c)
                decoding += data.slice(offset + c * bytes, bytes).size() / width;
        }
        // The charge comes before decoding, so a header that claims too much ends the read before
        // its frames are made.
        ZUNT_CHECK(budget.frames(decoding));
        // The key must hold everything that changes the decoded result: the place, the length, and
        // the flag and convert bits that it_sample_frames reads. A new bit used there has to be
        // added here, or headers that differ in it would get the same frames.
        frames = decoded.get({offset, length, flags & 0x0Fu, convert & 5u}, [&] {
            return it_sample_frames(data, offset, length, flags, convert);
        });
    }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> loop;
    // The ordinary loop wins over the sustain loop. The latter is taken only when the former is
    // switched off or empty, for example 0 to 0.
    if ((flags & 16) && loop_end > loop_begin)
        loop = std::pair{loop_begin, loop_end};
    else if ((flags & 32) && sustain_end > sustain_begin)
        loop = std::pair{sustain_begin, sustain_end};
    // The loop may end one frame past the data and still count. With 1000 frames, an end of 1001
    // is cut to 1000 and loops, while an end of 1002 is also cut to 1000 but leaves the sample
    // unlooped.
    if (loop) {
        s.loop_start = loop->first;
        s.loop_end =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(frames.size(), loop->second));
        s.looped = std::uint64_t{frames.size()} + 1 >= loop->second;
    }
    s.ping_pong = flags & 64;
    s.data = frames;
    s.c5_speed = std::clamp<std::uint32_t>(data.u32(at + 60), 1000, 384000);
    s.volume = std::min<std::uint8_t>(data.u8(at + 19), 64);
    // The top bit says that the sample sets a pan at all. Without it s.pan keeps its default. With
    // it, 0 to 64 maps to -1 to 1, so 0xB0 holds 48 and gives 0.5.
    if (pan & 0x80) s.pan = (static_cast<float>(std::min(pan & 0x7F, 64)) - 32.0f) / 32.0f;
    // 64 is full level: 32 gives about -6 dB. Zero counts as 1, about -36 dB, because the
    // logarithm of zero is minus infinity.
    s.gain_db =
        global > 63 ? 0.0f : static_cast<float>(20.0 * std::log10(std::max<int>(global, 1) / 64.0));
    return out;
}

// Which envelope a block holds decides the unit of its points, whether the filter bit counts and
// whether a single point is enough.
enum class EnvelopeUse { Volume, Pan, Pitch };

// The 82-byte envelope block at `at`; `filter` tells whether a pitch envelope is a filter one.
TrackerEnvelope read_it_envelope(const Bytes& data, std::uint64_t at, EnvelopeUse use,
                                 bool& filter) {
    TrackerEnvelope env;
    const std::uint8_t flags = data.u8(at), count = data.u8(at + 1);
    // Written before the early returns, so the caller gets an answer even for an envelope that is
    // switched off. Volume and pan blocks set it to false.
    filter = use == EnvelopeUse::Pitch && (flags & 0x80);
    if (!(flags & 1) || !data.has(at + 1) || count == 0) return env;
    // One point is enough for a volume envelope, which then holds a constant level. A pan or pitch
    // envelope of one point is dropped.
    if (use != EnvelopeUse::Volume && count == 1) return env;
    // 25 nodes of 3 bytes after the 6 leading bytes end at byte 81, inside the 82-byte block. A
    // larger count would run into the next envelope.
    const std::uint8_t kept = std::min<std::uint8_t>(count, 25);
    for (std::uint8_t k = 0; k < kept; ++k) {
        const std::uint64_t node = at + 6 + 3 * std::uint64_t{k};
        TrackerEnvelopePoint point;
        point.tick = data.u16(node + 1);
        const int v = data.i8(node);
        // Volume stays on its 0 to 64 scale and pan becomes -1 to 1. A filter value of -32, 0 or
        // 32 becomes 0, 0.5 or 1, and a pitch value is kept as stored.
        if (use == EnvelopeUse::Volume)
            point.value = static_cast<float>(std::min<int>(data.u8(node), 64));
        else if (use == EnvelopeUse::Pan)
            point.value = static_cast<float>(v) / 32.0f;
        else
            point.value = filter ? (static_cast<float>(v) + 32.0f) / 64.0f : static_cast<float>(v);
        env.points.push_back(point);
    }
    const std::uint8_t first = data.u8(at + 2), last = data.u8(at + 3), sustain = data.u8(at + 4),
                       sustain_end = data.u8(at + 5);
    // Sustain and loop positions are indexes into the points kept above, so each must be below
    // kept. A sustain end equal to its start, such as 3 and 3, leaves sustain_end unset and holds
    // that one point.
    if ((flags & 4) && sustain < kept) {
        env.sustain = sustain;
        if (sustain_end > sustain && sustain_end < kept) env.sustain_end = sustain_end;
    }
    if ((flags & 2) && first <= last && last < kept) env.loop = std::pair{first, last};
    return env;
}

// The samples must all have been read first, since the key table below copies from them by number.
// The tempo is a divisor and must not be zero; read_it passes at least 32.
Result<TrackerInstrument> read_it_instrument(const Bytes& data, std::uint64_t at,
                                             const std::vector<WorkingSample>& samples,
                                             std::uint8_t tempo, Budget& budget) {
    TrackerInstrument inst;
    if (at == 0 || at + 128 > data.size() || data.u32(at) != 0x49504D49)  // "IMPI"
        return inst;
    const std::uint16_t fade_out = data.u16(at + 20);
    // A fade-out of 256 gives a release of 4096 / 256 * 0.02 = 0.32. At tempo 125 its fade is 1024
    // / 256 = 4 ticks of 2.5 / 125 seconds, which is 0.08.
    inst.release =
        fade_out > 0 ? static_cast<float>(std::clamp(4096.0 / fade_out * 0.02, 0.02, 5.0)) : 0.02f;
    // The fade volume starts at 1024 and loses the fade-out once a tick.
    inst.fade =
        fade_out > 0 ? static_cast<float>(std::min(1024.0 / fade_out * 2.5 / tempo, 8.0)) : 0.0f;
    const int global = std::min<int>(data.u8(at + 24), 128);
    inst.gain_db =
        global == 128 ? 0.0f : static_cast<float>(20.0 * std::log10(std::max(global, 1) / 128.0));
    // Here the top bit switches the pan off, the reverse of a sample's pan byte. The range is
    // narrowed to -0.8 to 0.8, so 48 gives 0.4.
    if (const std::uint8_t pan = data.u8(at + 25); !(pan & 0x80))
        inst.default_pan = (static_cast<float>(std::min<int>(pan, 64)) - 32.0f) / 32.0f * 0.8f;
    inst.random_volume = static_cast<float>(std::min<int>(data.u8(at + 26), 100)) / 100.0f;
    inst.random_pan = static_cast<float>(std::min<int>(data.u8(at + 27), 64)) / 64.0f;
    inst.name = data.text(at + 32, 26);
    const std::uint8_t cutoff = data.u8(at + 58), resonance = data.u8(at + 59);
    // The top bit tells whether the value applies and the low seven bits carry it: 0xC0 is a set
    // cutoff of 64.
    inst.cutoff_set = cutoff & 0x80;
    inst.cutoff = cutoff & 0x7F;
    inst.resonance_set = resonance & 0x80;
    inst.resonance = resonance & 0x7F;
    bool filter = false;
    inst.volume_envelope = read_it_envelope(data, at + 304, EnvelopeUse::Volume, filter);
    inst.pan_envelope = read_it_envelope(data, at + 386, EnvelopeUse::Pan, filter);
    // The pitch block has to be read last, since each call overwrites filter. It goes into a local
    // first because only its own flags tell which of the two envelopes it is.
    TrackerEnvelope pitch = read_it_envelope(data, at + 468, EnvelopeUse::Pitch, filter);
    (filter ? inst.filter_envelope : inst.pitch_envelope) = std::move(pitch);

    // 255 marks a key without a sample. The file's table covers 120 keys, so keys 120 to 127 keep
    // it.
    inst.sample_map.assign(128, 255);
    inst.note_map.assign(128, 0);
    std::vector<std::pair<std::uint8_t, std::uint8_t>> copied;  // (sample number, index)
    for (int j = 0; j < 120; ++j) {
        const std::uint8_t note = data.u8(at + 64 + 2 * j), number = data.u8(at + 65 + 2 * j);
        // Number 0 means no sample. A number past the list or naming a missing sample is treated
        // alike, and the key stays silent.
        if (number == 0 || number > samples.size() || !samples[number - 1].present) continue;
        auto it = std::find_if(copied.begin(), copied.end(),
                               [&](const auto& c) { return c.first == number; });
        // A sample is copied into the instrument, and charged, once however many keys use it. With
        // 120 keys there are at most 120 copies, so an index fits a byte and never meets the 255
        // marker.
        if (it == copied.end()) {
            ZUNT_CHECK(budget.sample_copy());
            inst.samples.push_back(samples[number - 1].sample);
            copied.emplace_back(number, static_cast<std::uint8_t>(inst.samples.size() - 1));
            it = copied.end() - 1;
        }
        inst.sample_map[j] = it->second;
        // The map holds the shift from the key to the note played: key 60 with table note 72
        // stores 12. The clamp keeps a wild note byte, such as 255 on key 0, within a signed byte.
        inst.note_map[j] = static_cast<std::int8_t>(std::clamp(note - j, -127, 127));
    }
    return inst;
}

}  // namespace

// The order of the steps matters: the tempo is set before the instruments, whose fades divide by
// it, and the samples are read before the instruments that copy them. The channel count is known
// only after the last pattern.
Result<TrackerModule> read_it(Bytes data) {
    Budget budget(data.size());
    TrackerModule m;
    m.name = data.text(4, 26);
    const std::uint32_t order_count = data.u16(32), instrument_count = data.u16(34),
                        sample_count = data.u16(36), pattern_count = data.u16(38);
    const std::uint16_t version = data.size() > 45 ? data.u16(40) : 0;
    m.format_name = version >= 0x0889 ? "OpenMPT module (MPTM / IT)" : "Impulse Tracker IT";
    m.envelope_rules = TrackerEnvelopeRules::ImpulseTracker;
    m.loop_rules = TrackerLoopRules::ImpulseTracker;
    const std::uint8_t flags = data.u8(44);
    m.linear_slides = flags & 8;
    m.initial_speed = std::max<std::uint8_t>(data.u8(50), 1);
    m.initial_tempo = std::max<std::uint8_t>(data.u8(51), 32);
    m.mix_gain = data.size() < 50 ? 0.0f
                                  : std::min<int>(data.u8(48), 128) / 128.0f *
                                        (std::min<int>(data.u8(49), 128) / 128.0f);
    // At most 1024 orders are kept and 255 ends the list early, but the tables below are still
    // placed by the full order_count.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(order_count, 1024) && data.has(192 + i);
         ++i) {
        const std::uint8_t order = data.u8(192 + i);
        if (order == 255) break;
        m.orders.push_back(order == 254 ? kTrackerOrderMarker : order);
    }
    // The offset tables follow the order list without gaps. With 10 orders, 2 instruments and 3
    // samples they start at 202, 210 and 222.
    const std::uint64_t instrument_table = 192 + std::uint64_t{order_count};
    const std::uint64_t sample_table = instrument_table + 4 * std::uint64_t{instrument_count};
    const std::uint64_t pattern_table = sample_table + 4 * std::uint64_t{sample_count};

    std::vector<WorkingSample> samples;
    DecodedSamples decoded;
    for (std::uint32_t i = 0; i < sample_count; ++i) {
        ZUNT_TRY(sample, read_it_sample(data, data.u32(sample_table + 4 * i), budget, decoded));
        samples.push_back(std::move(sample));
    }
    if (flags & 4) {
        for (std::uint32_t i = 0; i < instrument_count; ++i) {
            ZUNT_TRY(inst, read_it_instrument(data, data.u32(instrument_table + 4 * i), samples,
                                              m.initial_tempo, budget));
            m.instruments.push_back(std::move(inst));
        }
    } else {
        // Without instruments, cells name samples directly, so each sample becomes the instrument
        // of the same number and a missing one leaves an empty instrument in its place. The
        // samples are moved out and must not be used after this.
        for (WorkingSample& s : samples) {
            if (s.present)
                m.instruments.push_back(instrument_from_sample(std::move(s.sample)));
            else
                m.instruments.emplace_back();
        }
    }
    samples.clear();

    // A pattern at an unusable offset is 64 empty rows. Cells are kept, and charged, as the packed
    // data writes them: an absent or empty pattern holds no cells at all. Its packed bytes are
    // charged before they are read. A slot naming an offset read before shares that pattern's
    // cells and costs nothing more.
    int highest = -1;
    PatternWriter writer(budget);
    SharedPatterns shared;
    m.patterns.reserve(pattern_count);
    for (std::uint32_t p = 0; p < pattern_count; ++p) {
        const std::uint64_t at = data.u32(pattern_table + 4 * std::uint64_t{p});
        if (at == 0 || at + 8 > data.size()) {
            m.patterns.emplace_back(64, 64);
            continue;
        }
        if (shared.reuse(m, at)) continue;
        // The difference from this count after reading is what this pattern alone ignored; it is
        // handed to shared together with the offset.
        const std::uint64_t ignored = m.ignored_effects;
        const std::uint64_t rows = std::clamp<std::uint16_t>(data.u16(at + 2), 1, 1024);
        writer.start(rows, 64);
        // The stored size is cut to the end of the file. The check above ensures at + 8 is within
        // the file, so the charge below cannot wrap below zero.
        const std::uint64_t end = std::min(data.size(), at + 8 + data.u16(at));
        ZUNT_CHECK(budget.packed(end - (at + 8)));
        // These hold the last mask and values of each channel. They are declared inside the loop
        // because the memory must start from zero in every pattern.
        std::uint8_t mask[64] = {}, note[64] = {}, instrument[64] = {}, volume[64] = {},
                     command[64] = {}, param[64] = {};
        std::uint64_t pos = at + 8, row = 0;
        while (pos < end && row < rows) {
            const std::uint8_t c = data.u8(pos++);
            if (c == 0) {
                ++row;
                continue;
            }
            // The low bits hold the channel plus one, so 1 and 0x81 both mean channel 0. The top
            // bit says that a new mask follows; otherwise the channel's last mask applies again.
            const int ch = (c - 1) & 63;
            if (c & 0x80) mask[ch] = data.u8(pos++);
            const std::uint8_t mk = mask[ch];
            // A low mask bit reads a new value and the matching high bit repeats the remembered
            // one. Mask 0x03 followed by 60 and 5 stores note 60 and instrument 5; a later 0x30
            // repeats both with no further bytes. The fields must be read in this order.
            if (mk & 1) note[ch] = data.u8(pos++);
            if (mk & 2) instrument[ch] = data.u8(pos++);
            if (mk & 4) volume[ch] = data.u8(pos++);
            if (mk & 8) {
                command[ch] = data.u8(pos), param[ch] = data.u8(pos + 1);
                pos += 2;
            }
            TrackerCell cell;
            if (mk & 0x11) {
                const std::uint8_t n = note[ch];
                cell.note = n == 254   ? kTrackerNoteCut
                            : n == 255 ? kTrackerKeyOff
                            : n <= 119 ? static_cast<std::int16_t>(n)
                                       : kTrackerNoNote;
            }
            if (mk & 0x22) cell.instrument = instrument[ch];
            if (mk & 0x44) translate_it_volume(cell, volume[ch]);
            if (mk & 0x88) translate_letter_effect(m, cell, command[ch], param[ch], true);
            ZUNT_CHECK(writer.put(row, ch, cell));
            // Entries count towards the width even when their cell turns out blank. Reused
            // patterns need no count, as the first read of their offset already made it.
            highest = std::max(highest, ch);
        }
        m.patterns.push_back(writer.finish());
        shared.read(m, at, m.ignored_effects - ignored);
    }
    m.channels = static_cast<std::uint32_t>(std::max(highest + 1, 1));
    // Patterns were built 64 channels wide because the width was not yet known. If the highest
    // channel used is 5, they are narrowed to 6 here.
    shared.keep_channels(m, m.channels);
    for (std::uint32_t c = 0; c < m.channels; ++c) {
        // Pans 0 to 64 map to -0.8 to 0.8, and any higher byte puts the channel in the centre.
        const std::uint8_t p = data.u8(64 + c);
        m.channel_pans.push_back(p <= 64 ? (static_cast<float>(p) - 32.0f) / 32.0f * 0.8f : 0.0f);
    }
    return m;
}

}  // namespace zunt::daw::tracker
