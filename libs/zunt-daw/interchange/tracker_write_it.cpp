// The Impulse Tracker writer, which also writes MPTM: the two differ only in the created-with
// version. Offsets are patched into the tables as each instrument, sample header, pattern and
// sample's data is written.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "tracker_export.hpp"
#include "tracker_write.hpp"

namespace zunt::daw {

using namespace tracker_write;

namespace {

std::uint32_t it_pan(float p) {
    return static_cast<std::uint32_t>(round_clamp(p * 32.0f + 32.0f, 0, 64));
}

// The fade volume of an IT note starts at 1024 and loses the fadeout F once a tick after the
// note-off, so the note is silent after 1024 / F ticks of 2.5 / T seconds: over the release,
// F = 1024 x 2.5 / (r x T).
std::uint32_t it_fadeout(float release, std::uint8_t tempo) {
    if (!(release > 0.0f)) return 0;
    return static_cast<std::uint32_t>(
        round_clamp(2560.0f / (release * static_cast<float>(tempo)), 1, 1024));
}

// The global and mix volumes (each 1..128) whose product over 128 x 128 plays a full-scale frame
// at the module's level: the nearest product, the larger mix volume on a tie. From half of full
// scale up both are 128: an IT plays no louder.
std::pair<std::uint32_t, std::uint32_t> it_global_and_mix(double level) {
    return volume_pair(export_volume_share(level, kItFullScaleLevel), {1, 128}, {1, 128});
}

void put_it_instrument(Out& o, const TrackerExportModule& m, const ExportInstrument& inst) {
    const std::size_t at = o.size();
    zeros(o, 554);
    std::copy_n("IMPI", 4, o.begin() + static_cast<std::ptrdiff_t>(at));
    // New note action "cut": a new note on the channel ends the last one there, as in an XM. A
    // "note fade" keeps the last note in its sustain loop while it fades, and a "note off" plays
    // out the rest of its held part: either rings on under the next note, louder than the song.
    o[at + 17] = 0;
    const std::uint32_t fadeout = it_fadeout(inst.release, m.tempo);
    set16(o, at + 20, fadeout);
    o[at + 23] = 60;
    o[at + 24] = 128;
    o[at + 25] = static_cast<std::uint8_t>(it_pan(inst.pan));
    set16(o, at + 28, 0x0214);
    std::vector<std::uint64_t> distinct;
    for (std::uint64_t s : inst.note_map)
        if (s != kExportNoSample) distinct.push_back(s);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    o[at + 30] = static_cast<std::uint8_t>(std::min<std::size_t>(distinct.size(), 255));
    Out name;
    write_fixed_ascii(name, inst.name, 26);
    std::copy(name.begin(), name.end(), o.begin() + static_cast<std::ptrdiff_t>(at + 32));
    for (std::size_t k = 0; k < 120; ++k) {
        const std::uint64_t s = k < inst.note_map.size() ? inst.note_map[k] : kExportNoSample;
        o[at + 64 + 2 * k] = static_cast<std::uint8_t>(k);
        o[at + 65 + 2 * k] = static_cast<std::uint8_t>(
            s == kExportNoSample ? 0 : std::min<std::uint64_t>(s, 254) + 1);
    }
    // With a release curve the volume envelope is on: it holds at 64 on its sustain loop (point
    // 1 to point 1), then falls as the instrument does; the fade-out starts where it ends.
    // Without one every envelope stays off.
    const auto envelope =
        release_envelope(inst.release_curve, m.tempo, 25, {fadeout / 1024.0, false});
    if (envelope.size() <= 2) return;
    const std::size_t env = at + 304;
    o[env] = 0x05;  // on, sustain loop on
    o[env + 1] = static_cast<std::uint8_t>(envelope.size());
    o[env + 4] = o[env + 5] = 1;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        o[env + 6 + 3 * i] = envelope[i].level;
        set16(o, env + 7 + 3 * i, envelope[i].tick);
    }
}

void put_it_sample_header(Out& o, const ExportSample& s) {
    put_text(o, "IMPS");
    zeros(o, 13);
    put8(o, 64);
    put8(o, !s.loop ? 0x03 : s.sustain ? 0x23 : 0x13);
    put8(o, 64);
    write_fixed_ascii(o, s.name, 26);
    put8(o, 0x01);
    put8(o, 0x20);
    const std::uint64_t frames = std::min<std::uint64_t>(s.data.size(), 0xFFFFFFFF);
    put32(o, static_cast<std::uint32_t>(frames));
    const bool plain = s.loop && !s.sustain, held = s.loop && s.sustain;
    put32(o, plain ? s.loop->start : 0);
    put32(o, plain ? s.loop->end : 0);
    put32(o, static_cast<std::uint32_t>(round_clamp(rate_at_key_60(s), 256, 9'999'999)));
    put32(o, held ? s.loop->start : 0);
    put32(o, held ? s.loop->end : 0);
    zeros(o, 8);
}

void pack_it_pattern(Out& o, ExportRows rows) {
    for (const auto& row : rows) {
        const std::size_t cells = std::min<std::size_t>(row.size(), 64);
        for (std::size_t i = 0; i < cells; ++i) {
            const ExportCell& cell = row[i];
            const std::uint32_t mask =
                (top_bit(cell.note) ? 0 : 1) | (cell.instrument != 0 ? 2 : 0) |
                (top_bit(cell.volume) ? 0 : 4) | (cell.effect_kind != 0 ? 8 : 0);
            if (mask == 0) continue;
            put8(o, static_cast<std::uint32_t>(i + 1) | 0x80);
            put8(o, mask);
            if (mask & 1)
                put8(o, cell.note == kExportNoteOff   ? 255
                        : cell.note == kExportNoteCut ? 254
                                                      : std::min<std::uint32_t>(cell.note, 119));
            if (mask & 2) put8(o, std::min<std::uint32_t>(cell.instrument, 255));
            if (mask & 4) put8(o, std::min<std::uint32_t>(cell.volume, 64));
            if (mask & 8) {
                put8(o, cell.effect_kind == 1 ? 20 : 1);
                put8(o, cell.effect_param);
            }
        }
        put8(o, 0);
    }
}

}  // namespace

std::vector<std::uint8_t> write_it(const TrackerExportModule& m, bool mptm) {
    auto patterns = rows_to_patterns(m.rows);
    patterns.resize(std::min(patterns.size(), export_pattern_limit(TrackerFormat::It)));
    const std::size_t pattern_count = patterns.size();
    const std::size_t instruments = std::min<std::size_t>(m.instruments.size(), 0xFFFF);
    const std::size_t samples = std::min<std::size_t>(m.samples.size(), 0xFFFF);

    Out o;
    std::size_t frames = 0;
    for (std::size_t i = 0; i < samples; ++i) frames += m.samples[i].data.size();
    const std::size_t cells = std::min<std::uint64_t>(m.channels, 64);
    o.reserve(192 + 554 * instruments + 80 * samples + m.rows.size() * (cells * 7 + 1) +
              2 * frames);
    put_text(o, "IMPM");
    write_fixed_ascii(o, m.name, 26);
    put8(o, m.rows_per_beat & 0xFF);
    put8(o, (m.rows_per_beat * 4) & 0xFF);
    put16(o, static_cast<std::uint32_t>(pattern_count + 1));
    put16(o, static_cast<std::uint32_t>(instruments));
    put16(o, static_cast<std::uint32_t>(samples));
    put16(o, static_cast<std::uint32_t>(pattern_count));
    put16(o, mptm ? 0x5130 : 0x0214);
    put16(o, 0x0214);
    put16(o, 0x000D);
    put16(o, 0);
    const auto [global, mix] = it_global_and_mix(m.level);
    put8(o, global);
    put8(o, mix);
    put8(o, m.speed);
    put8(o, m.tempo);
    put8(o, 128);
    put8(o, 0);
    zeros(o, 2 + 4 + 4);
    for (std::uint64_t i = 0; i < 64; ++i)
        put8(o,
             i >= m.channels ? 160 : it_pan(i < m.channel_pans.size() ? m.channel_pans[i] : 0.0f));
    for (int i = 0; i < 64; ++i) put8(o, 64);
    for (std::size_t i = 0; i < pattern_count; ++i) put8(o, static_cast<std::uint32_t>(i));
    put8(o, 255);

    const std::size_t instrument_table = o.size();
    const std::size_t sample_table = instrument_table + 4 * instruments;
    const std::size_t pattern_table = sample_table + 4 * samples;
    zeros(o, 4 * (instruments + samples + pattern_count));
    // Offsets are 32 bits; a file never grows past them here (samples are cut below).
    const auto offset = [&] { return static_cast<std::uint32_t>(o.size()); };
    for (std::size_t i = 0; i < instruments; ++i) {
        set32(o, instrument_table + 4 * i, offset());
        put_it_instrument(o, m, m.instruments[i]);
    }
    std::vector<std::size_t> headers(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        headers[i] = o.size();
        set32(o, sample_table + 4 * i, offset());
        put_it_sample_header(o, m.samples[i]);
    }
    Out packed;
    for (std::size_t p = 0; p < pattern_count; ++p) {
        packed.clear();
        pack_it_pattern(packed, patterns[p]);
        set32(o, pattern_table + 4 * p, offset());
        put16(o, static_cast<std::uint32_t>(packed.size()));
        put16(o, static_cast<std::uint32_t>(patterns[p].size()));
        zeros(o, 4);
        o.insert(o.end(), packed.begin(), packed.end());
    }
    for (std::size_t i = 0; i < samples; ++i) {
        const auto& data = m.samples[i].data;
        if (o.size() + 2 * data.size() > std::numeric_limits<std::uint32_t>::max()) {
            set32(o, headers[i] + 48, 0);  // its data would lie past a 32-bit offset
            continue;
        }
        set32(o, headers[i] + 72, offset());
        put_frames(o, data, [](std::int16_t f) { return static_cast<std::uint16_t>(f); });
    }
    return o;
}

}  // namespace zunt::daw
