// The FastTracker 2 (XM) writer, version 0x0104, and the routines every tracker writer shares:
// fixed-width texts and the cut of the rows into 64-row patterns.
#include <algorithm>
#include <cmath>

#include "tracker_export.hpp"
#include "tracker_write.hpp"

namespace zunt::daw {

using namespace tracker_write;

// Appends exactly `width` bytes: each character gives one byte, so a two-byte "é" becomes a single
// '_', and short text is padded with zeros. Text that fills the field gets no terminator.
void write_fixed_ascii(std::vector<std::uint8_t>& out, std::string_view text, std::size_t width) {
    std::size_t written = 0, i = 0;
    while (written < width && i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 1;
        if (lead >= 0xC0) length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // A lead byte's continuation bytes belong to its character; a stray byte is one.
        std::size_t k = 1;
        while (k < length && i + k < text.size() &&
               (static_cast<std::uint8_t>(text[i + k]) & 0xC0) == 0x80)
            ++k;
        // A lead byte cut off from its continuation bytes also has k == 1, but lies above 0x7E and
        // so still becomes '_'.
        out.push_back(k == 1 && lead >= 0x20 && lead <= 0x7E ? lead : std::uint8_t{'_'});
        i += k;
        ++written;
    }
    zeros(out, width - written);
}

// The result only views `rows`, which must outlive it. 130 rows give patterns of 64, 64 and 2; no
// rows give no patterns.
std::vector<ExportRows> rows_to_patterns(const std::vector<std::vector<ExportCell>>& rows) {
    std::vector<ExportRows> out;
    const ExportRows all(rows);
    for (std::size_t at = 0; at < all.size(); at += 64)
        out.push_back(all.subspan(at, std::min<std::size_t>(64, all.size() - at)));
    return out;
}

double export_full_scale_level(TrackerFormat format, std::uint64_t channels) {
    switch (format) {
        case TrackerFormat::Xm: return kXmFullScaleLevel;
        case TrackerFormat::It:
        case TrackerFormat::Mptm: return kItFullScaleLevel;
        case TrackerFormat::S3m: return kS3mFullScaleLevel;
        case TrackerFormat::Mod: {
            // Integer division with a floor of 32: 4 channels give 64, so half of kModPanPower,
            // and from 8 channels on it stays at a quarter.
            const std::size_t preamp = std::max<std::size_t>(256 / mod_channel_count(channels), 32);
            return kModPanPower * static_cast<double>(preamp) / 128.0;
        }
    }
    return 0;
}

double export_volume_share(double level, double loudest) {
    // The negated comparisons also catch NaN, so an unusable level leaves the sound unscaled. A
    // level of 0 passes and gives silence.
    if (!(level >= 0) || !(loudest > 0)) return 1.0;
    return std::min(level / loudest, 1.0);
}

std::size_t export_pattern_limit(TrackerFormat format) {
    switch (format) {
        case TrackerFormat::Mod: return 128;
        case TrackerFormat::Xm: return 256;
        case TrackerFormat::S3m:
        case TrackerFormat::It:
        case TrackerFormat::Mptm: return 254;
    }
    return 0;
}

namespace {

// The packed data of one pattern: every cell flagged, also an empty one (0x80).
void pack_xm_pattern(Out& o, ExportRows rows, std::size_t channels) {
    for (const auto& row : rows)
        for (std::size_t c = 0; c < channels; ++c) {
            // A row shorter than the channel count is filled up with empty cells, since the format
            // finds a cell's channel by its position alone.
            const ExportCell& cell = c < row.size() ? row[c] : empty_cell();
            std::uint8_t flags = 0x80;
            const bool note = cell.note != kExportNoNote, instrument = cell.instrument != 0,
                       volume = !top_bit(cell.volume), effect = cell.effect_kind != 0;
            // The bytes after the flags must follow in bit order: note, instrument, volume, effect
            // type, parameter. An effect sets both of its bits, so a parameter of 0 is written
            // too.
            flags |= (note ? 0x01 : 0) | (instrument ? 0x02 : 0) | (volume ? 0x04 : 0) |
                     (effect ? 0x18 : 0);
            put8(o, flags);
            if (note) {
                if (cell.note == kExportNoteOff || cell.note == kExportNoteCut) {
                    put8(o, 97);
                } else {
                    // Key 12 is XM note 1 and key 60 is 49; read_xm adds the 11 back. The clamp
                    // keeps low keys off 0, which means no note, and high ones off 97, the
                    // key-off.
                    const auto n =
                        static_cast<std::int16_t>(static_cast<std::uint16_t>(cell.note - 11));
                    put8(o, static_cast<std::uint32_t>(std::clamp<std::int16_t>(n, 1, 96)));
                }
            }
            if (instrument) put8(o, std::min<std::uint32_t>(cell.instrument, 128));
            // The column holds volumes as 0x10 to 0x50, so volume 0 differs from an absent one.
            if (volume) put8(o, 0x10 + std::min<std::uint32_t>(cell.volume, 64));
            if (effect) {
                put8(o, 0x0F);
                // Effect F sets the speed below 32 and the tempo from 32 up, so a speed is capped
                // at 31 lest it turn into a tempo.
                put8(o, cell.effect_kind == 1 ? cell.effect_param
                                              : std::min<std::uint32_t>(cell.effect_param, 31));
            }
        }
}

// After a key-off the player takes the fadeout from a fade volume of 32768 once a tick (openmpt123
// and FastTracker 2 alike), so the note is silent after 32768 / F ticks of 2.5 / T seconds: over
// the release, F = 32768 x 2.5 / (r x T).
std::uint32_t xm_fadeout(float release, std::uint8_t tempo) {
    if (!(release > 0.0f)) return 0;
    if (tempo == 0) return 4095;
    // A release of 0.5 s at tempo 125 gives 81920 / 62.5, about 1311. The lower bound of 1 matters
    // for long releases, as 0 would never fade.
    return static_cast<std::uint32_t>(
        round_clamp(81920.0f / (release * static_cast<float>(tempo)), 1, 4095));
}

void put_xm_instrument(Out& o, const TrackerExportModule& m, const ExportInstrument& inst) {
    // The binary search below needs these indices in ascending order. Samples past the 16th are
    // dropped, and their keys fall back to the first.
    const auto all = mapped_samples(inst, m.samples.size());
    const std::size_t count = std::min<std::size_t>(all.size(), 16);
    const std::span<const std::uint64_t> used(all.data(), count);
    // The header size counts its own four bytes: 29 up to the sample count, 263 with the key map,
    // envelopes and fadeout.
    put32(o, count == 0 ? 29 : 263);
    write_fixed_ascii(o, inst.name, 22);
    put8(o, 0);
    put16(o, static_cast<std::uint32_t>(count));
    if (count == 0) return;
    put32(o, 40);
    for (std::size_t j = 0; j < 96; ++j) {
        // Entry 0 of the map is key 12, the same offset as in the pattern notes.
        const std::size_t key = j + 12;
        const std::uint64_t s = key < inst.note_map.size() ? inst.note_map[key] : kExportNoSample;
        const auto at = std::lower_bound(used.begin(), used.end(), s);
        put8(o, at != used.end() && *at == s ? static_cast<std::uint32_t>(at - used.begin()) : 0);
    }
    // The volume envelope holds at 64 on its sustain point, then falls as the instrument does.
    const std::uint32_t fadeout = xm_fadeout(inst.release, m.tempo);
    const auto envelope =
        release_envelope(inst.release_curve, m.tempo, 12, {fadeout / 32768.0, true});
    for (const EnvelopePoint& p : envelope) put16(o, p.tick), put16(o, p.level);
    // Relies on release_envelope keeping to the 12 points asked for; more would wrap the unsigned
    // subtraction. The last 48 bytes are the unused pan envelope.
    zeros(o, 4 * (12 - envelope.size()) + 48);
    put8(o, static_cast<std::uint32_t>(envelope.size()));
    // The 1 is the volume sustain point, and the 3 switches that envelope on with sustain but no
    // loop.
    for (std::uint32_t b : {0, 1, 0, 0, 0, 0, 0, 3, 0}) put8(o, b);
    zeros(o, 4);
    put16(o, fadeout);
    zeros(o, 22);

    const auto pan = static_cast<std::uint32_t>(round_clamp(inst.pan * 127.0f + 128.0f, 0, 255));
    for (std::uint64_t index : used) {
        const ExportSample& s = m.samples[index];
        // Semitones from 8363 Hz: a rate of 44100 gives 28.78, stored as relative note 29 and
        // finetune -28 (in 1/128 semitone).
        const double t = 12.0 * std::log2(rate_at_key_60(s) / 8363.0);
        const std::int64_t relative = round_clamp(t, -96, 95);
        const std::int64_t finetune =
            round_clamp((t - static_cast<double>(relative)) * 128.0, -128, 127);
        put32(o, static_cast<std::uint32_t>(s.data.size() * 2));
        put32(o, s.loop ? s.loop->start * 2 : 0);
        // XM stores the loop's length, not its end, and counts in bytes, two per frame.
        put32(o, s.loop ? (s.loop->end - s.loop->start) * 2 : 0);
        put8(o, 64);
        put8(o, static_cast<std::uint32_t>(finetune) & 0xFF);
        put8(o, s.loop ? 0x11 : 0x10);
        put8(o, pan);
        put8(o, static_cast<std::uint32_t>(relative) & 0xFF);
        put8(o, 0);
        write_fixed_ascii(o, s.name, 22);
    }
    // Below the loudest an XM plays, the frames themselves carry the song's level: every volume
    // of the format is already at its top.
    const double scale = export_volume_share(m.level, kXmFullScaleLevel);
    // A second pass, because all sample headers of an instrument come before the first sample's
    // data.
    for (std::uint64_t index : used) {
        std::uint16_t previous = 0;
        put_frames(o, m.samples[index].data, [&previous, scale](std::int16_t frame) {
            const auto v = static_cast<std::uint16_t>(
                scale < 1.0 ? round_clamp(frame * scale, -32768, 32767) : frame);
            // Differences wrap at 16 bits, and the reader's wrapping sum undoes it: 30000 to
            // -30000 is stored as 5536. Scaling comes first, so that the sum yields the scaled
            // frames.
            const auto delta = static_cast<std::uint16_t>(v - previous);
            previous = v;
            return delta;
        });
    }
}

}  // namespace

std::vector<std::uint8_t> write_xm(const TrackerExportModule& m) {
    auto patterns = rows_to_patterns(m.rows);
    // Rows beyond 256 patterns are cut off; the order table has 256 one-byte entries.
    patterns.resize(std::min(patterns.size(), export_pattern_limit(TrackerFormat::Xm)));
    const auto pattern_count = static_cast<std::uint32_t>(patterns.size());
    // At least 2, even, and at most 128 so that a pattern's packed size fits its 16-bit field.
    std::uint64_t channels = std::min<std::uint64_t>(std::max<std::uint64_t>(m.channels, 2), 128);
    channels += channels % 2;
    const std::size_t instruments = std::min<std::size_t>(m.instruments.size(), 0xFFFF);

    Out o;
    std::size_t sample_bytes = 0;
    for (const ExportSample& s : m.samples) sample_bytes += 2 * s.data.size() + 40;
    o.reserve(336 + m.rows.size() * channels * 6 + 263 * instruments + sample_bytes);
    put_text(o, "Extended Module: ");
    write_fixed_ascii(o, m.name, 20);
    put8(o, 0x1A);
    write_fixed_ascii(o, "ZidiDurodedX", 20);
    put16(o, 0x0104);
    // Counted from this field at offset 60: 20 bytes of header and 256 of orders, so patterns
    // start at 336.
    put32(o, 276);
    put16(o, pattern_count);
    put16(o, 0);
    put16(o, static_cast<std::uint32_t>(channels));
    put16(o, pattern_count);
    put16(o, static_cast<std::uint32_t>(instruments));
    put16(o, 1);
    put16(o, m.speed);
    put16(o, m.tempo);
    for (std::uint32_t i = 0; i < 256; ++i) put8(o, i < pattern_count ? i : 0);

    Out packed;
    for (ExportRows rows : patterns) {
        packed.clear();
        pack_xm_pattern(packed, rows, channels);
        put32(o, 9);
        put8(o, 0);
        put16(o, static_cast<std::uint32_t>(rows.size()));
        // At most 64 rows x 128 channels x 6 bytes = 49152, which fits 16 bits.
        put16(o, static_cast<std::uint32_t>(packed.size()));
        o.insert(o.end(), packed.begin(), packed.end());
    }
    for (std::size_t i = 0; i < instruments; ++i) put_xm_instrument(o, m, m.instruments[i]);
    return o;
}

}  // namespace zunt::daw
