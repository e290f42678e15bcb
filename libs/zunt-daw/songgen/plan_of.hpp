#pragma once
// Test helper: a song plan of a genre, parts and sections, for the song generator's tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "songgen/song_plan.hpp"

namespace zunt::daw::testing {

inline SongPlan plan_of(std::string genre, std::vector<std::string> parts,
                        std::vector<SongSection> sections, std::uint64_t seed = 1) {
    SongPlan plan;
    plan.genre = std::move(genre);
    plan.parts = std::move(parts);
    plan.sections = std::move(sections);
    plan.seed = seed;
    return plan;
}

}  // namespace zunt::daw::testing
