// The ProTracker (MOD) and ScreamTracker 3 (S3M) readers. Neither format has instruments of its
// own: each sample becomes an instrument that plays it on every key.
#include <algorithm>
#include <cmath>

#include "tracker_read.hpp"

namespace zunt::daw::tracker {

namespace {

// The key of a ProTracker period: the table entry nearest on a logarithmic scale, ties to the
// lower index.
std::int16_t mod_key(std::uint32_t period) {
    // Period 0 is an empty note field, and its logarithm would not be finite.
    if (period == 0) return kTrackerNoNote;
    // Pitch follows the ratio of periods, not their difference, so distances between logarithms
    // compare equally across octaves. The 36 table entries give keys 48 to 83.
    const double lp = std::log(static_cast<double>(period));
    int best = 0;
    double best_distance = std::abs(lp - std::log(static_cast<double>(kModPeriods[0])));
    for (int i = 1; i < 36; ++i) {
        const double d = std::abs(lp - std::log(static_cast<double>(kModPeriods[i])));
        if (d < best_distance) best = i, best_distance = d;
    }
    return static_cast<std::int16_t>(48 + best);
}

// The key of an S3M note byte (octave in the high nibble, semitone in the low): its middle C,
// 0x40, plays the sample at its C2 speed as key 60 does, so the octaves count from key 12. The
// octave nibble 15 is no octave (and would reach the key-off and cut codes): no note.
std::int16_t s3m_key(std::uint8_t note) {
    if (note >= 0xF0) return kTrackerNoNote;
    // Semitone nibbles of 12 to 15 are not refused but run into the next octave: 0x4C gives 12 +
    // 48 + 12 = 72, the same key as 0x50.
    return static_cast<std::int16_t>(12 + (note >> 4) * 12 + (note & 15));
}

}  // namespace

// The file gives no offsets for its data: the samples begin where the last pattern ends. So the
// patterns must be walked with the right channel count before any sample can be found.
Result<TrackerModule> read_mod(Bytes data, std::uint32_t channels) {
    Budget budget(data.size());
    TrackerModule m;
    m.name = data.text(0, 20);
    m.format_name = "ProTracker MOD";
    m.channels = channels;
    m.mix_gain = 0.45f;
    m.initial_speed = 6;
    m.initial_tempo = 125;
    // Each group of four channels is panned left, right, right, left.
    for (std::uint32_t c = 0; c < channels; ++c)
        m.channel_pans.push_back(c % 4 == 0 || c % 4 == 3 ? -0.5f : 0.5f);

    std::vector<TrackerSample> samples(31);
    // The lengths are kept aside until the patterns have been passed. They are stored as 16-bit
    // words, so 1000 means 2000 bytes.
    std::uint64_t byte_lengths[31];
    for (int k = 0; k < 31; ++k) {
        // The 31 headers of 30 bytes run from byte 20 to byte 949, just before the song length at
        // 950.
        const std::uint64_t h = 20 + 30 * k;
        TrackerSample& s = samples[k];
        s.name = data.text(h, 22);
        byte_lengths[k] = std::uint64_t{data.u16be(h + 22)} * 2;
        // The low nibble is a signed number in steps of 12.5: 7 gives 87.5, 8 gives -100 and 15
        // gives -12.5.
        const int tune = data.u8(h + 24) & 15;
        s.finetune = static_cast<float>(tune >= 8 ? tune - 16 : tune) * 12.5f;
        s.volume = std::min<std::uint8_t>(data.u8(h + 25), 64);
        // The loop is also stored in words: start 100 with length 50 runs from frame 200 to 300. A
        // length of 0 or 1 word means no loop. The end is checked against the real data further
        // down.
        const std::uint32_t loop_start = data.u16be(h + 26), loop_length = data.u16be(h + 28);
        s.loop_start = loop_start * 2;
        s.loop_end = (loop_start + loop_length) * 2;
        s.looped = loop_length >= 2;
        s.c5_speed = static_cast<std::uint32_t>(std::lround(kModKey60Rate));
    }

    std::uint32_t song_length = data.size() <= 950 ? 1 : data.u8(950);
    song_length = std::clamp<std::uint32_t>(song_length, 1, 128);
    std::uint32_t pattern_count = 0;
    // The header has no pattern count, so it is the highest order in the song plus one: orders 0,
    // 3 and 1 mean four patterns. Too low a count would make the sample data start inside a
    // pattern.
    for (std::uint32_t i = 0; i < song_length; ++i) {
        m.orders.push_back(data.u8(952 + i));
        pattern_count = std::max(pattern_count, m.orders.back() + 1);
    }

    // One position runs through the patterns and on into the samples. A pattern takes 64 rows of 4
    // bytes per channel, so four channels use 1024 bytes.
    std::uint64_t pos = 1084;
    PatternWriter writer(budget);
    m.patterns.reserve(pattern_count);
    for (std::uint32_t p = 0; p < pattern_count; ++p) {
        writer.start(64, channels);
        for (std::uint32_t row = 0; row < 64; ++row) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                const std::uint8_t b0 = data.u8(pos), b1 = data.u8(pos + 1), b2 = data.u8(pos + 2),
                                   b3 = data.u8(pos + 3);
                pos += 4;
                TrackerCell cell;
                // The four bytes pack a 12-bit period, a sample number split over two high
                // nibbles, and an effect. 0x11 0xAC 0x2C 0x20 is period 428, sample 0x12, effect
                // 12 with parameter 0x20.
                cell.note = mod_key(static_cast<std::uint32_t>((b0 & 15) << 8 | b1));
                cell.instrument = static_cast<std::uint8_t>((b0 & 0xF0) | b2 >> 4);
                translate_numbered_effect(m, cell, b2 & 15, b3, false);
                ZUNT_CHECK(writer.put(row, c, cell));
            }
        }
        m.patterns.push_back(writer.finish());
    }

    for (int k = 0; k < 31; ++k) {
        TrackerSample& s = samples[k];
        const auto raw = data.slice(pos, byte_lengths[k]);
        ZUNT_CHECK(budget.frames(raw.size()));
        auto frames = sample_bytes_to_i16(raw, false, true);
        // The position advances by the declared length, not by what was read, to stay in step with
        // the headers. Once a sample runs past the end of the file, those after it have no data.
        pos += byte_lengths[k];
        // A sample of fewer than two frames counts as empty.
        if (frames.size() < 2) frames.clear();
        // The frame count has to be taken before the frames are moved away below. A loop from 200
        // to 300 over 250 frames is cut to 200 to 250; over 150 frames its start lies past the
        // data and the loop is switched off.
        s.loop_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames.size(), s.loop_end));
        if (s.loop_start >= s.loop_end) s.looped = false;
        s.data = SampleFrames(std::move(frames));
        m.instruments.push_back(instrument_from_sample(std::move(s)));
    }
    return m;
}

// The channel settings are read before the patterns because they fix both the width of each
// pattern and where its entries go.
Result<TrackerModule> read_s3m(Bytes data) {
    Budget budget(data.size());
    TrackerModule m;
    m.name = data.text(0, 28);
    m.format_name = "ScreamTracker S3M";
    m.loop_rules = TrackerLoopRules::ScreamTracker;
    const std::uint32_t order_count = data.u16(32), instrument_count = data.u16(34),
                        pattern_count = data.u16(36);
    const bool signed_samples = data.u16(42) == 1;
    m.initial_speed = std::max<std::uint8_t>(data.u8(49), 1);
    m.initial_tempo = std::max<std::uint8_t>(data.u8(50), 32);
    // The master level has a floor of 0.1, also used when the file is too short to hold it. A
    // master of 48 with a global volume of 64 gives 48 / 128 * 1.2 = 0.45.
    const float master = data.size() < 52 ? 0.1f : std::max((data.u8(51) & 0x7F) / 128.0f, 0.1f);
    m.mix_gain = std::min<int>(data.u8(48), 64) / 64.0f * master * 1.2f;

    // Enabled channels are packed together and the others map to -1: settings 0, 255 and 8 become
    // 0, -1 and 1. Settings 0 to 7 are on the left, 8 to 15 on the right.
    int channel_map[32];
    std::uint32_t enabled = 0;
    for (int c = 0; c < 32; ++c) {
        const std::uint8_t setting = data.u8(64 + c);
        channel_map[c] = -1;
        if (setting >= 16) continue;
        channel_map[c] = static_cast<int>(enabled++);
        m.channel_pans.push_back(setting <= 7 ? -0.5f : 0.5f);
    }
    m.channels = std::max<std::uint32_t>(enabled, 1);

    // Orders past the end of the file are not there (they would read as pattern 0).
    for (std::uint32_t i = 0; i < order_count && data.has(96 + i); ++i) {
        const std::uint8_t order = data.u8(96 + i);
        if (order == 255) break;
        m.orders.push_back(order == 254 ? kTrackerOrderMarker : order);
    }

    const std::uint64_t instrument_table = 96 + std::uint64_t{order_count};
    const std::uint64_t pattern_table = instrument_table + 2 * std::uint64_t{instrument_count};
    DecodedSamples decoded;
    for (std::uint32_t i = 0; i < instrument_count; ++i) {
        // The file ends before this instrument's pointer: it and the rest hold nothing.
        if (!data.has(instrument_table + 2 * i)) break;
        // Pointers count units of 16 bytes, so 0x0100 means byte 4096.
        const std::uint64_t at = std::uint64_t{data.u16(instrument_table + 2 * i)} * 16;
        if (at == 0 || at + 80 > data.size()) {
            m.instruments.emplace_back();
            continue;
        }
        TrackerSample s;
        s.name = data.text(at + 48, 28);
        // Only type 1 carries sample data here. Other types keep their name and their slot, so
        // that the instrument numbers in the cells still match.
        if (data.u8(at) != 1) {
            TrackerInstrument placeholder;
            placeholder.name = s.name;
            m.instruments.push_back(std::move(placeholder));
            continue;
        }
        const std::uint8_t flags = data.u8(at + 31);
        const std::uint64_t bytes_per_frame = flags & 4 ? 2 : 1;
        // The data pointer has 24 bits, its high byte stored first, and also counts units of 16
        // bytes: 1 with 0x0234 gives byte 0x102340.
        const std::uint64_t offset =
            std::uint64_t{data.u8(at + 13)} << 20 | std::uint64_t{data.u16(at + 14)} << 4;
        const std::uint32_t length = data.u32(at + 16), loop_begin = data.u32(at + 20),
                            loop_end = data.u32(at + 24);
        const std::uint64_t mono = std::uint64_t{length} * bytes_per_frame;
        std::span<const std::uint8_t> raw;
        // The channels of a stereo sample lie one after the other, so both are fetched and the
        // first half of what the file holds is kept. Nothing is mixed, unlike in the IT reader.
        if (flags & 2) {
            raw = data.slice(offset, 2 * mono);
            raw = raw.first(raw.size() / 2);
        } else {
            raw = data.slice(offset, mono);
        }
        ZUNT_CHECK(budget.frames(std::min<std::uint64_t>(raw.size() / bytes_per_frame, length)));
        // The signedness is not part of the key because it is the same for the whole module.
        const SampleFrames frames = decoded.get({offset, length, flags & 6u}, [&] {
            auto out = sample_bytes_to_i16(raw, flags & 4, signed_samples);
            if (out.size() > length) out.resize(length);
            return out;
        });
        s.loop_start = loop_begin;
        s.loop_end = std::min(length, loop_end);
        // As in the IT reader, a loop may end one frame past the data and still count.
        s.looped =
            (flags & 1) && loop_begin < loop_end && std::uint64_t{frames.size()} + 1 >= loop_end;
        s.c5_speed = std::clamp<std::uint32_t>(data.u32(at + 32), 1000, 192000);
        s.volume = std::min<std::uint8_t>(data.u8(at + 28), 64);
        s.data = frames;
        m.instruments.push_back(instrument_from_sample(std::move(s)));
    }

    // Every pattern starts empty, holding no cells, and keeps (and is charged for) the cells its
    // entries on enabled channels fill. Its packed bytes are charged before they are read. A slot
    // naming an offset read before shares that pattern's cells and costs nothing more.
    PatternWriter writer(budget);
    SharedPatterns shared;
    m.patterns.reserve(pattern_count);
    for (std::uint32_t i = 0; i < pattern_count; ++i) {
        // Started before the offset is checked, so an unreadable pattern is still finished as 64
        // empty rows and the later ones keep their numbers.
        writer.start(64, m.channels);
        const std::uint64_t at = std::uint64_t{data.u16(pattern_table + 2 * i)} * 16;
        const bool readable = at != 0 && at + 2 <= data.size();
        if (readable && shared.reuse(m, at)) continue;
        const std::uint64_t ignored = m.ignored_effects;
        if (readable) {
            const std::uint64_t end = std::min(data.size(), at + 2 + data.u16(at));
            ZUNT_CHECK(budget.packed(end - (at + 2)));
            std::uint64_t pos = at + 2;
            std::size_t row = 0;
            while (pos < end && row < 64) {
                // Zero ends the row. Otherwise the low five bits are the channel and the top three
                // tell which fields follow: 0x61 is channel 1 with a note, an instrument and a
                // volume, three more bytes.
                const std::uint8_t f = data.u8(pos++);
                if (f == 0) {
                    ++row;
                    continue;
                }
                // An entry on a disabled channel is still decoded to its end, since skipping its
                // bytes would throw the rest of the pattern out of step. Only the put below is
                // left out.
                const int mapped = channel_map[f & 31];
                TrackerCell cell;
                if (f & 0x20) {
                    const std::uint8_t note = data.u8(pos), instrument = data.u8(pos + 1);
                    pos += 2;
                    // 254 is tested first because s3m_key turns everything from 0xF0 up, including
                    // 255, into no note.
                    cell.note = note == 254 ? kTrackerNoteCut : s3m_key(note);
                    cell.instrument = instrument;
                }
                if (f & 0x40) {
                    const std::uint8_t volume = data.u8(pos++);
                    if (volume <= 64) cell.volume = volume;
                }
                if (f & 0x80) {
                    const std::uint8_t command = data.u8(pos), info = data.u8(pos + 1);
                    pos += 2;
                    translate_letter_effect(m, cell, command, info, false);
                }
                if (mapped >= 0) ZUNT_CHECK(writer.put(row, mapped, cell));
            }
        }
        m.patterns.push_back(writer.finish());
        if (readable) shared.read(m, at, m.ignored_effects - ignored);
    }
    return m;
}

}  // namespace zunt::daw::tracker
