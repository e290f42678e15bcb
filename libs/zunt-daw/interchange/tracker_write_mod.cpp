// The ProTracker (MOD) writer. A MOD plays three octaves of 8-bit samples with one effect per
// cell, so each sample's keys are shifted into those octaves and the sample resampled to match,
// looped samples end at their loop end, and note ends, volumes and tempo changes become effects.
// The volumes carry the module's level.
#include <algorithm>
#include <cmath>

#include "tracker_export.hpp"
#include "tracker_read.hpp"
#include "tracker_write.hpp"

namespace zunt::daw {

using namespace tracker_write;

namespace {

constexpr std::size_t kModMaxFrames = 131070;
using tracker::kModKey60Rate;

struct PreparedSample {
    std::vector<std::int16_t> frames;  // exactly the frames written, even in number
    std::optional<ExportLoop> loop;
};

// Semitones each sample's notes move by so that they fall within keys 48..83 where they can.
std::vector<int> sample_shifts(const TrackerExportModule& m) {
    std::vector<int> lowest(m.samples.size(), 1000), highest(m.samples.size(), -1);
    for (const auto& row : m.rows)
        for (const ExportCell& cell : row) {
            if (cell.note >= 120) continue;
            const auto s = first_sample_of(m, cell.instrument);
            if (!s || *s >= m.samples.size()) continue;
            lowest[*s] = std::min<int>(lowest[*s], cell.note);
            highest[*s] = std::max<int>(highest[*s], cell.note);
        }
    std::vector<int> shift(m.samples.size(), 0);
    for (std::size_t s = 0; s < shift.size(); ++s)
        if (highest[s] >= 0)
            shift[s] = std::min(119 - highest[s], std::max(48 - lowest[s], 83 - highest[s]));
    return shift;
}

PreparedSample prepare_sample(const ExportSample& s, int shift) {
    PreparedSample out;
    const std::vector<std::int16_t>& in = s.data;
    if (in.empty()) return out;
    const double target = kModKey60Rate * std::exp2((shift + s.root_key - 60) / 12.0);
    if (std::abs(s.rate - target) < 0.5) {
        out.frames.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(in.size(), kModMaxFrames)));
    } else {
        // Only the frames that can be written are made.
        const double wanted = std::floor(static_cast<double>(in.size()) * target / s.rate);
        const std::size_t count = static_cast<std::size_t>(
            round_clamp(wanted, 1, static_cast<std::int64_t>(kModMaxFrames)));
        out.frames.resize(count);
        const std::size_t last = in.size() - 1;
        const double step = s.rate / target;
        for (std::size_t i = 0; i < count; ++i) {
            const double pos = static_cast<double>(i) * step;
            const double floor_pos = std::floor(pos);
            const std::size_t j = static_cast<std::size_t>(
                round_clamp(floor_pos, 0, static_cast<std::int64_t>(last)));
            const double a = in[j], b = in[std::min(j + 1, last)];
            out.frames[i] = static_cast<std::int16_t>(
                round_clamp(a + (b - a) * (pos - floor_pos), -32768, 32767));
        }
    }
    std::size_t length = out.frames.size();
    if (s.loop) {
        const double q = target / s.rate;
        const auto scaled = [&](std::uint32_t frame) {
            const double v = std::trunc(static_cast<double>(frame) * q);
            return static_cast<std::uint64_t>(round_clamp(v, 0, INT64_MAX)) & ~std::uint64_t{1};
        };
        const std::uint64_t start = scaled(s.loop->start), end = scaled(s.loop->end);
        if (end <= length && end > start + 2) {
            out.loop =
                ExportLoop{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
            length = static_cast<std::size_t>(end);
        }
    }
    out.frames.resize(length);
    if (length % 2) out.frames.push_back(0);
    return out;
}

struct ModEffect {
    std::uint32_t command = 0, param = 0;
    bool set = false;
};

void put_mod_cell(Out& o, std::uint32_t sample, std::uint32_t period, const ModEffect& e) {
    put8(o, (sample & 0xF0) + ((period >> 8) & 0x0F));
    put8(o, period & 0xFF);
    put8(o, (sample & 0x0F) * 16 + (e.set ? e.command : 0));
    put8(o, e.set ? e.param : 0);
}

}  // namespace

std::vector<std::uint8_t> write_mod(const TrackerExportModule& m) {
    const auto patterns = rows_to_patterns(m.rows);
    const std::size_t written = std::min(patterns.size(), export_pattern_limit(TrackerFormat::Mod));
    const std::size_t channels = mod_channel_count(m.channels);
    const std::vector<int> shift = sample_shifts(m);
    const std::size_t slots = std::min<std::size_t>(m.samples.size(), 31);
    std::vector<PreparedSample> prepared;
    for (std::size_t s = 0; s < slots; ++s)
        prepared.push_back(prepare_sample(m.samples[s], shift[s]));
    // The module's level, as far as the MOD's loudest reaches: a sample's own volume (what a note
    // without one plays at) is the least that reaches it, and the frames make up the rest, losing
    // no more than a step of that volume of their 8 bits; each written volume is scaled alike.
    const double share =
        export_volume_share(m.level, export_full_scale_level(TrackerFormat::Mod, m.channels));
    const auto sample_volume = static_cast<std::uint32_t>(
        share > 0 ? round_clamp(std::ceil(64 * share - 1e-9), 1, 64) : 0);
    const double frame_scale = sample_volume == 0 ? 0.0 : std::min(64 * share / sample_volume, 1.0);
    const auto volume_of = [sample_volume](std::uint32_t v) {
        const auto scaled =
            static_cast<std::uint32_t>(round_clamp(v * sample_volume / 64.0, 0, 64));
        return v > 0 && sample_volume > 0 ? std::max<std::uint32_t>(scaled, 1) : scaled;
    };

    Out o;
    o.reserve(1084 + written * 64 * channels * 4 + slots * kModMaxFrames);
    write_fixed_ascii(o, m.name, 20);
    for (std::size_t s = 0; s < 31; ++s) {
        if (s >= slots) {
            zeros(o, 22 + 2 + 1);
            put8(o, 64);
            put16be(o, 0);
            put16be(o, 1);
            continue;
        }
        const PreparedSample& p = prepared[s];
        write_fixed_ascii(o, m.samples[s].name, 22);
        put16be(o, static_cast<std::uint32_t>(p.frames.size() / 2));
        put8(o, 0);
        put8(o, sample_volume);
        put16be(o, p.loop ? p.loop->start / 2 : 0);
        put16be(o, p.loop ? (p.loop->end - p.loop->start) / 2 : 1);
    }
    put8(o, static_cast<std::uint32_t>(written));
    put8(o, 0x7F);
    for (std::uint32_t i = 0; i < 128; ++i) put8(o, i < written ? i : 0);
    if (channels == 4)
        put_text(o, "M.K.");
    else if (channels == 6 || channels == 8)
        put_text(o, channels == 6 ? "6CHN" : "8CHN");
    else
        put_text(o, std::string{static_cast<char>('0' + channels / 10),
                                static_cast<char>('0' + channels % 10), 'C', 'H'});

    std::vector<ModEffect> waiting;
    for (std::size_t p = 0; p < written; ++p) {
        const ExportRows rows = patterns[p];
        const bool ends_short = p + 1 == patterns.size() && rows.size() < 64;
        for (std::size_t r = 0; r < 64; ++r) {
            waiting.clear();
            if (p == 0 && r == 0) {
                waiting.push_back({0x0F, m.speed, true});
                waiting.push_back({0x0F, m.tempo, true});
            }
            for (std::size_t c = 0; c < channels; ++c) {
                const ExportCell& cell =
                    r < rows.size() && c < rows[r].size() ? rows[r][c] : empty_cell();
                std::uint32_t sample = 0, period = 0;
                ModEffect e;
                if (cell.note <= 119 && cell.instrument != 0) {
                    const std::uint64_t s = first_sample_of(m, cell.instrument).value_or(0);
                    int key = cell.note + (s < shift.size() ? shift[s] : 0);
                    while (key > 83) key -= 12;
                    while (key < 48) key += 12;
                    period = tracker::kModPeriods[key - 48];
                    sample = static_cast<std::uint32_t>(std::min<std::uint64_t>(s + 1, 31));
                } else if (cell.note == kExportNoteOff || cell.note == kExportNoteCut) {
                    e = {0x0E, 0xC0, true};
                }
                const std::uint32_t volume =
                    top_bit(cell.volume) ? 0 : volume_of(std::min<std::uint32_t>(cell.volume, 64));
                // A new note plays at its sample's volume, so that volume gives its place to a
                // waiting tempo or speed.
                const bool full_note = sample != 0 && volume == sample_volume && !waiting.empty();
                if (!e.set && !top_bit(cell.volume) && !full_note) e = {0x0C, volume, true};
                if (cell.effect_kind == 1) {
                    const ModEffect tempo{0x0F, std::max<std::uint32_t>(cell.effect_param, 32),
                                          true};
                    if (!e.set)
                        e = tempo;
                    else
                        waiting.push_back(tempo);
                } else if (cell.effect_kind != 0 && !e.set) {
                    e = {0x0F, std::min<std::uint32_t>(cell.effect_param, 31), true};
                }
                if (!e.set) {
                    if (c + 1 == channels && ends_short && r + 1 == rows.size()) {
                        e = {0x0D, 0, true};
                    } else if (!waiting.empty()) {
                        e = waiting.back();
                        waiting.pop_back();
                    }
                }
                put_mod_cell(o, sample, period, e);
            }
        }
    }
    for (const PreparedSample& p : prepared)
        for (std::int16_t f : p.frames) {
            const auto v =
                frame_scale < 1.0
                    ? static_cast<std::int32_t>(round_clamp(f * frame_scale, -32768, 32767))
                    : std::int32_t{f};
            put8(o, static_cast<std::uint32_t>(v >> 8) & 0xFF);
        }
    return o;
}

}  // namespace zunt::daw
