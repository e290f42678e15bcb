/*
 * Turns part settings into drum hits, bar by bar. The settings choose a groove, whose rows are
 * walked step by step, then come the extra hats and the fill; "euclid" rebuilds its rows at the
 * start of each bar. One generator runs through all of it, so the order of the loops and tests
 * decides which draw each hit gets, and moving or adding a draw changes the notes after it.
 */
#include "compose/drum_pattern.hpp"

#include <algorithm>
#include <cmath>

#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

bool thinned_key(std::uint8_t key) {
    return key == 37 || key == 42 || key == 46 || key == 51;
}
// The snare (38) and side stick (37) are left out on purpose of the rule: their steps sound on
// under the fill.
bool fill_silenced_key(std::uint8_t key) {
    return key == 36 || key == 39 || key == 42 || key == 46 || key == 51;
}

// The "euclid" groove's rows of one bar: kick and snare, closed hats spread by density, open hats
// on 2, 8 and 13, side sticks at a rotation drawn from the raw generator state.
struct EuclidBar {
    // Only the first 16 characters are steps. The rows view these arrays, so they are valid only
    // while this object stays in place, and a copy's rows would still view the original.
    std::array<char, 17> hats{};
    std::array<char, 17> open{};
    std::array<char, 17> stick{};
    std::array<DrumRow, 5> rows;
};

void build_euclid_bar(EuclidBar& bar, std::span<const DrumRow> fixed, double density,
                      SeededRng& rng) {
    bar.hats.fill('.');
    bar.open.fill('.');
    bar.stick.fill('.');
    // Density 0 gives 5 hats, 0.5 gives 9 and 1 gives 13.
    const std::uint64_t n = std::min<std::uint64_t>(5 + spec_whole(std::floor(8 * density)), 16);
    // Step ceil(16 i / n) + 1, wrapped at 16; for n = 5 that is 1, 5, 8, 11 and 14. As n is at
    // most 16, no two hats share a step.
    for (std::uint64_t i = 0; i < n; ++i) bar.hats[((16 * i + n - 1) / n + 1) % 16] = 'x';
    for (int s : {2, 8, 13}) bar.open[static_cast<std::size_t>(s)] = 'x';
    // Offset 5 puts the sticks on 5, 9, 12, 15 and 2.
    const std::uint64_t offset = (rng_step(rng) * 13) % 16;
    for (std::uint64_t d : {0, 4, 7, 10, 13}) bar.stick[(offset + d) % 16] = 'x';
    bar.rows = {fixed[0], fixed[1], DrumRow{42, std::string_view(bar.hats.data(), 16)},
                DrumRow{46, std::string_view(bar.open.data(), 16)},
                DrumRow{37, std::string_view(bar.stick.data(), 16)}};
}

}  // namespace

std::vector<NoteEvent> drum_pattern_notes(const PartSpec& wanted, SeededRng& rng) {
    std::vector<NoteEvent> out;
    const std::string_view groove = drum_groove_of(wanted);
    const bool euclid = groove == "euclid";
    const std::span<const DrumRow> fixed = drum_groove_rows(groove);
    // Beats by which odd sixteenths come late; a swing of 0.5 gives 0.04, the same as the feel
    // word, which counts only without a swing value.
    const double swing = wanted.swing > 0 ? wanted.swing * 0.08 : wanted.feel == "swing" ? 0.04 : 0;
    const double keep = 0.35 + 0.65 * wanted.density;
    const std::array<std::uint8_t, 3> fill_keys = wanted.fills > 0.6
                                                      ? std::array<std::uint8_t, 3>{45, 43, 41}
                                                      : std::array<std::uint8_t, 3>{38, 38, 38};
    EuclidBar euclid_bar;
    for (std::uint32_t b = 0; b < wanted.bars; ++b) {
        const double bar_start = 4.0 * b;
        const bool fill_bar = wanted.fills > 0.05 && b % 4 == 3;
        std::span<const DrumRow> rows = fixed;
        if (euclid) {
            build_euclid_bar(euclid_bar, fixed, wanted.density, rng);
            rows = euclid_bar.rows;
        }
        for (const DrumRow& row : rows) {
            for (std::size_t s = 0; s < row.steps.size(); ++s) {
                const char c = row.steps[s];
                if (c == '.') continue;
                if (fill_bar && s >= 12 && fill_silenced_key(row.key)) continue;
                // The draw comes last, so it is made just for off-beat hits of thinned keys, even
                // at density 1; a dropped hit takes no velocity draw.
                if (s % 4 != 0 && thinned_key(row.key) && rng_next_unit(rng) > keep) continue;
                float velocity = c == 'o' ? 0.55f : 0.9f;
                if (s % 4 == 0) velocity += 0.05f;
                const auto u = static_cast<float>(rng_next_unit(rng));
                velocity += (u - 0.5f) * 0.12f;
                velocity = std::clamp(velocity, 0.2f, 1.0f);
                const double start =
                    bar_start + 0.25 * static_cast<double>(s) + (s % 2 == 1 ? swing : 0.0);
                const double length = row.key == 46 ? 0.35 : row.key == 36 ? 0.2 : 0.12;
                out.push_back({start, length, velocity, row.key});
            }
        }
        // Rows with 15 or 16 hats, such as those of "trap" and "house", leave no room for extra
        // ones.
        const bool hats_full = std::any_of(rows.begin(), rows.end(), [](const DrumRow& r) {
            return r.key == 42 && std::count_if(r.steps.begin(), r.steps.end(),
                                                [](char c) { return c != '.'; }) > 14;
        });
        if (wanted.density > 0.75 && !hats_full) {
            for (double position : {0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3.25, 3.75}) {
                // Drawn before the fill test, so a bar takes eight draws here whether or not it
                // has a fill.
                const double u = rng_next_unit(rng);
                if (fill_bar && position > 3) continue;
                if (u < 0.45) out.push_back({bar_start + position + swing, 0.08, 0.45f, 42});
            }
        }
        if (fill_bar) {
            const std::array<std::uint8_t, 4> keys = {fill_keys[0], fill_keys[1], fill_keys[2], 38};
            const std::array<float, 4> velocities = {0.6f, 0.7f, 0.8f, 0.9f};
            for (std::size_t i = 0; i < 4; ++i)
                out.push_back(
                    {bar_start + 3.0 + 0.25 * static_cast<double>(i), 0.2, velocities[i], keys[i]});
            // The crash falls on the downbeat after the eighth bar, beat 32 for b = 7, even when
            // the part ends there.
            if ((b + 1) % 8 == 0) out.push_back({4.0 * (b + 1), 1.0, 0.9f, 49});
        }
    }
    return out;
}

}  // namespace zunt::daw
