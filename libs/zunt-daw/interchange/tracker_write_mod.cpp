// The ProTracker (MOD) writer. A MOD plays three octaves of 8-bit samples with one effect per
// cell, so each sample's keys are moved into those octaves, in groups that each become a sample of
// the MOD resampled to match; looped samples end at their loop end, and note ends, volumes and
// tempo changes become effects. The volumes carry the module's level.
#include <algorithm>
#include <array>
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

constexpr int kModLowKey = 48, kModHighKey = 83;

int fold_into_octaves(int key) {
    while (key > kModHighKey) key -= 12;
    while (key < kModLowKey) key += 12;
    return key;
}

// How many cells play each key of each sample, in the rows a MOD holds: a cell's sample is its
// instrument's first, or sample 0 when the instrument is past the module's (as cells are written).
std::vector<std::array<std::uint64_t, 120>> key_counts(const TrackerExportModule& m) {
    std::vector<std::array<std::uint64_t, 120>> counts(m.samples.size());
    const std::size_t rows =
        std::min(m.rows.size(), export_pattern_limit(TrackerFormat::Mod) * 64);
    for (const auto& row : std::span(m.rows).first(rows))
        for (const ExportCell& cell : row) {
            if (cell.note >= 120 || cell.instrument == 0) continue;
            const std::uint64_t s = first_sample_of(m, cell.instrument).value_or(0);
            if (s < counts.size()) ++counts[s][cell.note];
        }
    return counts;
}

struct ModNote {
    std::uint32_t number = 0;  // 1..31
    int key = 60;              // 48..83
};

// The MOD sample and key that play `key` of module sample `s`: the slot holding the key, else the
// nearest of the sample's slots (a cell the key scan did not see), folded into the three octaves.
ModNote mod_note(const ModSamplePlan& plan, std::uint64_t s, int key) {
    if (s + 1 >= plan.first.size() || plan.first[s] == plan.first[s + 1])
        return {static_cast<std::uint32_t>(std::min<std::uint64_t>(s + 1, kModSampleSlots)),
                fold_into_octaves(key)};
    std::size_t best = plan.first[s];
    int miss = 1000;
    for (std::size_t i = plan.first[s]; i < plan.first[s + 1]; ++i) {
        const ModSampleSlot& slot = plan.slots[i];
        const int off = key < slot.low ? slot.low - key : key > slot.high ? key - slot.high : 0;
        if (off < miss) {
            miss = off;
            best = i;
        }
    }
    return {static_cast<std::uint32_t>(std::min<std::size_t>(best + 1, kModSampleSlots)),
            fold_into_octaves(key + plan.slots[best].shift)};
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

// The tempo commands of the rows. ProTracker takes a new tempo from the row's second tick, its
// first playing at the tempo before (125 before the song's start), so a change is written as a
// tempo that makes up for that tick over its row and the next few, and the tempo wanted is added
// to the row after those where that row and those have no clock command of their own.
struct ModTempoPlan {
    std::vector<std::uint32_t> at;     // what the row's tempo commands write (0: none)
    std::vector<std::uint32_t> added;  // a tempo command added to the row (0: none)
};

ModTempoPlan mod_tempo_plan(const TrackerExportModule& m) {
    const std::size_t n = std::max<std::size_t>(m.rows.size(), 1);
    const auto clocks = [&](std::size_t g, bool tempo) {
        std::uint32_t out = 0;
        if (g < m.rows.size())
            for (const ExportCell& cell : m.rows[g])
                if (cell.effect_kind != 0 && (cell.effect_kind == 1) == tempo)
                    out = tempo ? std::max<std::uint32_t>(cell.effect_param, 32)
                                : std::clamp<std::uint32_t>(cell.effect_param, 1, 31);
        return out;
    };
    ModTempoPlan plan{std::vector<std::uint32_t>(n, 0), std::vector<std::uint32_t>(n, 0)};
    if (clocks(0, true) == 0) plan.added[0] = std::max<std::uint32_t>(m.tempo, 32);
    const auto has_free_cell = [&](std::size_t g) {
        return std::any_of(m.rows[g].begin(), m.rows[g].end(), [](const ExportCell& c) {
            return c.effect_kind == 0 && c.note == kExportNoNote && top_bit(c.volume);
        });
    };
    double playing = 125, speed = m.speed == 0 ? 6 : std::min<std::uint32_t>(m.speed, 31);
    for (std::size_t g = 0; g < n; ++g) {
        if (const std::uint32_t s = clocks(g, false); s != 0) speed = s;
        const std::uint32_t own = clocks(g, true);
        const std::uint32_t wanted = own != 0 ? own : plan.added[g];
        if (own != 0) plan.at[g] = own;
        if (wanted == 0) continue;
        // Over the row and the k - 1 after it, a tick at `playing` and the rest at the tempo
        // written, and in the row after them, where the tempo wanted is set, a tick at the tempo
        // written: the k + 1 rows last as long as at the tempo wanted. The fewest rows whose
        // tempo reaches (the rows between without clock commands).
        for (std::size_t k = 1; k <= 16 && g + k + 1 < n; ++k) {
            if (wanted == playing || plan.added[g + k] != 0 || clocks(g + k, true) != 0 ||
                clocks(g + k, false) != 0)
                break;
            const double d = (k * speed + 1) / wanted - 1 / playing;
            const double made_up = d > 0 ? std::round(k * speed / d) : 1e9;
            if (made_up < 32 || made_up > 255 || !has_free_cell(g + k)) continue;
            (own != 0 ? plan.at[g] : plan.added[g]) = static_cast<std::uint32_t>(made_up);
            plan.added[g + k] = wanted;
            break;
        }
        playing = wanted;
    }
    return plan;
}

}  // namespace

std::vector<ModKeyGroup> mod_key_groups(std::span<const std::uint8_t> keys) {
    std::vector<ModKeyGroup> out;
    const auto middle_from = std::lower_bound(keys.begin(), keys.end(), kModLowKey);
    const auto above_from = std::upper_bound(middle_from, keys.end(), kModHighKey);
    if (middle_from != above_from) out.push_back({*middle_from, *(above_from - 1), 0});
    // Each side from its highest key down: the move that brings that key into the top octave,
    // and every lower key of the side that the same move keeps within the three.
    const auto side = [&](auto begin, auto end) {
        while (begin != end) {
            const int high = *(end - 1);
            const int shift = 12 * static_cast<int>(std::floor((kModHighKey - high) / 12.0));
            const auto from = std::lower_bound(begin, end, kModLowKey - shift);
            out.push_back({*from, static_cast<std::uint8_t>(high), shift});
            end = from;
        }
    };
    side(keys.begin(), middle_from);
    side(above_from, keys.end());
    std::sort(out.begin(), out.end(),
              [](const ModKeyGroup& a, const ModKeyGroup& b) { return a.low < b.low; });
    return out;
}

ModSamplePlan plan_mod_samples(const TrackerExportModule& m) {
    ModSamplePlan plan;
    const auto counts = key_counts(m);
    std::vector<std::vector<ModKeyGroup>> groups(counts.size());
    std::size_t total = 0;
    std::vector<std::uint8_t> keys;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        keys.clear();
        for (std::uint8_t k = 0; k < 120; ++k)
            if (counts[s][k] != 0) keys.push_back(k);
        groups[s] = keys.empty() ? std::vector<ModKeyGroup>{{0, 119, 0}} : mod_key_groups(keys);
        total += groups[s].size();
    }
    if (total <= kModSampleSlots) {
        for (std::size_t s = 0; s < groups.size(); ++s) {
            plan.first.push_back(plan.slots.size());
            for (const ModKeyGroup& g : groups[s])
                plan.slots.push_back({s, g.shift, g.low, g.high});
        }
        plan.first.push_back(plan.slots.size());
        return plan;
    }
    // Too many: one slot per sample, moved so that its keys reach as high as they can while its
    // lowest stays in the three octaves, and the rest folded.
    plan.folded = true;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        int lowest = 1000, highest = -1;
        for (int k = 0; k < 120; ++k)
            if (counts[s][k] != 0) {
                lowest = std::min(lowest, k);
                highest = k;
            }
        const int shift =
            highest < 0
                ? 0
                : std::min(119 - highest, std::max(kModLowKey - lowest, kModHighKey - highest));
        for (int k = 0; k < 120; ++k)
            if (k + shift < kModLowKey || k + shift > kModHighKey) plan.moved_notes += counts[s][k];
        plan.first.push_back(plan.slots.size());
        plan.slots.push_back({s, shift, 0, 119});
    }
    plan.first.push_back(plan.slots.size());
    return plan;
}

std::vector<std::uint8_t> write_mod(const TrackerExportModule& m) {
    const auto patterns = rows_to_patterns(m.rows);
    const std::size_t written = std::min(patterns.size(), export_pattern_limit(TrackerFormat::Mod));
    const std::size_t channels = mod_channel_count(m.channels);
    const ModSamplePlan plan = plan_mod_samples(m);
    const std::size_t slots = std::min(plan.slots.size(), kModSampleSlots);
    std::vector<PreparedSample> prepared;
    for (std::size_t i = 0; i < slots; ++i)
        prepared.push_back(prepare_sample(m.samples[plan.slots[i].sample], plan.slots[i].shift));
    // The module's level, as far as the MOD's loudest reaches: a sample's own volume (what a note
    // without one plays at) is the least that reaches it, and the frames make up the rest, losing
    // no more than a step of that volume of their 8 bits; each written volume is scaled alike.
    const double share =
        export_volume_share(m.level, export_full_scale_level(TrackerFormat::Mod, m.channels));
    const auto sample_volume = static_cast<std::uint32_t>(
        share > 0 ? round_clamp(std::ceil(64 * share - 1e-9), 1, 64) : 0);
    const double frame_scale = sample_volume == 0 ? 0.0 : std::min(64 * share / sample_volume, 1.0);
    std::array<std::uint8_t, 65> volume_of{};  // by the cell's volume
    for (std::uint32_t v = 1; v <= 64 && sample_volume > 0; ++v)
        volume_of[v] = static_cast<std::uint8_t>(
            std::max<std::int64_t>(round_clamp(v * sample_volume / 64.0, 0, 64), 1));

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
        write_fixed_ascii(o, m.samples[plan.slots[s].sample].name, 22);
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

    const ModTempoPlan tempo_plan = mod_tempo_plan(m);
    std::vector<ModEffect> waiting;
    for (std::size_t p = 0; p < written; ++p) {
        const ExportRows rows = patterns[p];
        const bool ends_short = p + 1 == patterns.size() && rows.size() < 64;
        for (std::size_t r = 0; r < 64; ++r) {
            waiting.clear();
            if (p == 0 && r == 0) waiting.push_back({0x0F, m.speed, true});
            const std::size_t g = p * 64 + r;
            if (g < tempo_plan.added.size() && tempo_plan.added[g] != 0)
                waiting.push_back({0x0F, tempo_plan.added[g], true});
            for (std::size_t c = 0; c < channels; ++c) {
                const ExportCell& cell =
                    r < rows.size() && c < rows[r].size() ? rows[r][c] : empty_cell();
                std::uint32_t sample = 0, period = 0;
                ModEffect e;
                if (cell.note <= 119 && cell.instrument != 0) {
                    const ModNote n =
                        mod_note(plan, first_sample_of(m, cell.instrument).value_or(0), cell.note);
                    period = tracker::kModPeriods[n.key - kModLowKey];
                    sample = n.number;
                } else if (cell.note == kExportNoteOff || cell.note == kExportNoteCut) {
                    e = {0x0E, 0xC0, true};
                }
                const std::uint32_t volume =
                    top_bit(cell.volume) ? 0 : volume_of[std::min<std::uint32_t>(cell.volume, 64)];
                // A new note plays at its sample's volume, so that volume gives its place to a
                // waiting tempo or speed.
                const bool full_note = sample != 0 && volume == sample_volume && !waiting.empty();
                if (!e.set && !top_bit(cell.volume) && !full_note) e = {0x0C, volume, true};
                if (cell.effect_kind != 0) {
                    const ModEffect clock{0x0F,
                                          cell.effect_kind == 1
                                              ? tempo_plan.at[g]
                                              : std::clamp<std::uint32_t>(cell.effect_param, 1, 31),
                                          true};
                    if (!e.set)
                        e = clock;
                    else
                        waiting.push_back(clock);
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
    // Each frame's high byte, in one pass over storage grown once.
    for (const PreparedSample& p : prepared) {
        const std::size_t at = o.size();
        o.resize(at + p.frames.size());
        std::uint8_t* q = o.data() + at;
        if (frame_scale >= 1.0) {
            for (const std::int16_t f : p.frames) *q++ = static_cast<std::uint8_t>(f >> 8);
            continue;
        }
        for (const std::int16_t f : p.frames)
            *q++ = static_cast<std::uint8_t>(
                static_cast<std::int32_t>(round_clamp(f * frame_scale, -32768, 32767)) >> 8);
    }
    return o;
}

}  // namespace zunt::daw
