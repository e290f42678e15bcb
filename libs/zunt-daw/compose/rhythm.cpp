/*
 * Turns rhythm text into step masks and plays a set of pitches as an arpeggio through such a mask.
 * rhythm_mask_parse tries a euclid form, then the named rhythms, then literal step text. An empty
 * mask means that every step plays, whereas a mask of only false values is silent. arpeggiate lays
 * out one cycle of pitch indices with index_run or random draws, then walks the steps and takes
 * the next index at each step that sounds.
 */
#include "compose/rhythm.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

struct NamedRhythm {
    std::string_view name;
    std::string_view steps;  // empty: no mask
};
// clang-format off
constexpr std::array<NamedRhythm, 12> kNamedRhythms = {{
    {"", ""}, {"all", ""}, {"8ths", ""}, {"16ths", ""}, {"triplet", ""}, {"straight", ""},
    {"pulse", "x...x...x...x..."},
    {"offbeat", "..x...x...x...x."},
    {"gallop", "x.xxx.xxx.xxx.xx"},
    {"dotted", "x..x..x.x..x..x."},
    {"syncopated", "x..x..x...x..x.."},
    {"charleston", "x..x............"},
}};
// clang-format on

}  // namespace

// Pieces that are not plain digits or exceed 64 bits are dropped without a gap, so "3,x,8" gives 3
// and 8. Empty pieces are skipped and one leading plus is allowed.
std::vector<std::uint64_t> rhythm_numbers(std::string_view text) {
    std::vector<std::uint64_t> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(" ,/", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = theory_trim(text.substr(start, end - start));
        start = end + 1;
        if (piece.starts_with('+')) piece.remove_prefix(1);
        if (piece.empty()) continue;
        std::uint64_t n = 0;
        bool ok = true;
        for (char c : piece) {
            const auto d = static_cast<std::uint64_t>(c - '0');
            // The limit is tested before multiplying, so n * 10 + d cannot wrap.
            if (c < '0' || c > '9' || n > (~std::uint64_t{0} - d) / 10) {
                ok = false;
                break;
            }
            n = n * 10 + d;
        }
        if (ok) numbers.push_back(n);
    }
    return numbers;
}

RhythmMask rhythm_mask_from_steps(std::string_view text) {
    RhythmMask mask;
    mask.reserve(text.size());
    for (char c : text) mask.push_back(c == 'x' || c == 'X');
    return mask;
}

// Unknown words, single characters and a euclid form with fewer than two numbers all give the
// empty mask.
RhythmMask rhythm_mask_parse(std::string_view text) {
    const std::string t = theory_word(text);
    if (std::string_view(t).starts_with("euclid:")) {
        const std::vector<std::uint64_t> n = rhythm_numbers(std::string_view(t).substr(7));
        if (n.size() >= 2) {
            const std::uint64_t steps = std::clamp<std::uint64_t>(n[1], 1, kMaxEuclidSteps);
            const std::uint64_t rotation = n.size() >= 3 ? n[2] : 0;
            const std::uint64_t hits = std::min(n[0], steps);
            RhythmMask mask(steps, false);
            // Hit j lands on j * steps / hits rounded up: 3 hits in 8 steps give 0, 3 and 6, and a
            // rotation of 2 moves them to 2, 5 and 0. Zero hits leave every step silent.
            for (std::uint64_t j = 0; j < hits; ++j)
                mask[(rotation % steps + (hits - 1 + j * steps) / hits) % steps] = true;
            return mask;
        }
    }
    for (const NamedRhythm& r : kNamedRhythms)
        if (r.name == t) return rhythm_mask_from_steps(r.steps);
    if (t.size() < 2 || t.find_first_not_of("x.-") != std::string::npos) return {};
    return rhythm_mask_from_steps(t);
}

// Counts up through the first half-open range, then down through the second; an empty or reversed
// range adds nothing.
std::vector<std::size_t> index_run(std::size_t first_begin, std::size_t first_end,
                                   std::size_t second_begin, std::size_t second_end) {
    std::vector<std::size_t> run;
    for (std::size_t i = first_begin; i < first_end; ++i) run.push_back(i);
    for (std::size_t i = second_end; i > second_begin; --i) run.push_back(i - 1);
    return run;
}

std::vector<NoteEvent> arpeggiate(std::span<const std::uint8_t> pitches, std::string_view order,
                                  const RhythmMask& mask, double start, double span, double step,
                                  double gate, SeededRng& rng) {
    std::vector<NoteEvent> out;
    const std::size_t n = pitches.size();
    // Written as a negation so that a NaN step is refused too.
    if (n == 0 || !(step > 0)) return out;
    std::vector<std::size_t> indices;
    if (order == "down") {
        indices = index_run(0, 0, 0, n);
    } else if (order == "updown") {
        // The way down omits both ends, so three pitches cycle as 0 1 2 1. "pingpong" repeats
        // them: 0 1 2 2 1 0.
        indices = index_run(0, n, 1, n - 1);
    } else if (order == "pingpong") {
        indices = index_run(0, n, 0, n);
    } else if (order == "random") {
        // Sixteen draws are made however many steps follow, and longer runs repeat them.
        for (int i = 0; i < 16; ++i) indices.push_back(rng_pick(rng, n));
    } else {
        indices = index_run(0, n, 0, 0);
    }
    // The small addition saves a step lost to rounding: 0.3 / 0.1 comes out just below 3.
    const std::uint64_t steps =
        std::min(spec_whole(std::floor(span / step + 0.000001)), kMaxArpeggioSteps);
    const double length = std::max(gate * step, 0.05);
    std::size_t emitted = 0;
    for (std::uint64_t i = 0; i < steps; ++i) {
        if (!mask.empty() && !mask[i % mask.size()]) continue;
        const double offset = static_cast<double>(i) * step;
        // Steps on a whole beat, counted from start, are accented.
        const float velocity = std::abs(std::fmod(offset, 1.0)) < 0.01 ? 0.9f : 0.7f;
        out.push_back(
            {start + offset, length, velocity, pitches[indices[emitted % indices.size()]]});
        // Only sounding steps advance the cycle, so a masked step delays the next pitch and does
        // not skip it.
        ++emitted;
    }
    return out;
}

}  // namespace zunt::daw
