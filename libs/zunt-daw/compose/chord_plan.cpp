#include "compose/chord_plan.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "theory/style_presets.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

constexpr std::array<std::string_view, 3> kMinorDefaults = {"i VI III VII", "i iv VII III",
                                                            "i VII VI VII"};
constexpr std::array<std::string_view, 3> kMajorDefaults = {"I V vi IV", "I vi IV V", "vi IV I V"};

// Whether a chord, its root counted from a minor key's tonic, belongs to that key: natural minor,
// with the raised leading tone on the dominant. A root off the scale can only be written with an
// accidental ("bII", "#iv"): a chromatic chord the progression asks for on purpose.
bool belongs_in_minor(const ProgressionChord& c) {
    const auto degrees = scale_degrees(true);
    const auto on_scale = [&](int pc) {
        return std::find(degrees.begin(), degrees.end(), pc % 12) != degrees.end();
    };
    if (!on_scale(c.root)) return true;
    const ChordQuality& q = chord_qualities()[c.quality];
    for (std::size_t i = 0; i < q.tones; ++i) {
        const int pc = (c.root + q.intervals[i]) % 12;
        if (!on_scale(pc) && !(c.root == 7 && pc == 11)) return false;
    }
    return true;
}

// A minor style's progression as a minor key plays it: as written when every chord belongs to the
// key; written for a major key ("vi IV I V"), the same chords read in the relative major and
// written as the minor key's numerals ("i VI III VII"); none when neither reading belongs.
std::optional<std::string> minor_reading(std::string_view numerals) {
    constexpr Key kMinor{0, true};
    constexpr Key kRelativeMajor{3, false};
    const auto all_belong = [](const std::vector<ProgressionChord>& chords) {
        return !chords.empty() && std::all_of(chords.begin(), chords.end(), belongs_in_minor);
    };
    if (all_belong(parse_progression(numerals, kMinor))) return std::string(numerals);
    const std::vector<ProgressionChord> major = parse_progression(numerals, kRelativeMajor);
    if (!all_belong(major)) return std::nullopt;
    std::string out;
    for (const ProgressionChord& c : major) {
        if (!out.empty()) out += ' ';
        out += roman_numeral(c.quality, c.root, kMinor);
    }
    return out;
}

}  // namespace

std::string style_progression_text(const PartSpec& wanted, SeededRng& rng) {
    std::vector<std::string> candidates;
    const StylePreset* preset = style_preset_find(wanted.style);
    if (preset && preset->minor == wanted.key.minor)
        for (std::string_view p : preset->progression_list()) {
            if (!wanted.key.minor)
                candidates.emplace_back(p);
            else if (std::optional<std::string> played = minor_reading(p))
                candidates.push_back(std::move(*played));
        }
    if (candidates.empty())
        for (std::string_view p : wanted.key.minor ? kMinorDefaults : kMajorDefaults)
            candidates.emplace_back(p);
    return std::move(candidates[rng_pick(rng, candidates.size())]);
}

std::vector<PlannedChord> part_chord_plan(const PartSpec& wanted, SeededRng& rng) {
    std::vector<PlannedChord> plan;
    if (!wanted.timed_chords.empty()) {
        for (const TimedChord& t : wanted.timed_chords)
            plan.push_back(
                {t.start, t.length, Chord{t.start, t.length, t.quality, t.root, t.root, 0}});
        return plan;
    }
    const std::vector<ProgressionChord> chords =
        wanted.chords.empty() ? parse_progression(style_progression_text(wanted, rng), wanted.key)
                              : wanted.chords;
    if (chords.empty()) return plan;
    const double total = static_cast<double>(wanted.bars) * 4;
    const double step = 4 / wanted.cpb;
    const std::uint64_t slots = std::min(spec_whole(std::ceil(total / step)), kMaxPlanSlots);
    plan.reserve(slots);
    for (std::uint64_t i = 0; i < slots; ++i) {
        const double at = static_cast<double>(i) * step;
        const double room = total - at;
        const double length = std::isnan(room) ? step : std::min(step, room);
        const ProgressionChord& c = chords[i % chords.size()];
        plan.push_back({at, length, Chord{at, length, c.quality, c.root, c.root, 0}});
    }
    return plan;
}

std::vector<std::uint8_t> scale_keys_in_range(const PartSpec& wanted, int low, int high) {
    std::vector<std::uint8_t> keys;
    const auto degrees = scale_degrees(wanted.key.minor);
    for (int k = std::max(low, 0); k <= std::min(high, 255); ++k) {
        const auto rel = static_cast<std::uint8_t>((k % 12 - wanted.key.tonic % 12 + 12) % 12);
        if (std::find(degrees.begin(), degrees.end(), rel) != degrees.end())
            keys.push_back(static_cast<std::uint8_t>(k));
    }
    return keys;
}

std::vector<std::int32_t> random_steps(SeededRng& rng, std::uint64_t from, std::uint64_t to) {
    std::vector<std::int32_t> steps;
    for (std::uint64_t i = from; i < to; ++i) {
        const double x = rng_next_unit(rng);
        const std::int32_t size = x < 0.14 ? 0 : x < 0.68 ? 1 : x < 0.88 ? 2 : x < 0.96 ? 3 : 4;
        const double y = rng_next_unit(rng);
        steps.push_back(y >= 0.5 ? -size : size);
    }
    return steps;
}

}  // namespace zunt::daw
