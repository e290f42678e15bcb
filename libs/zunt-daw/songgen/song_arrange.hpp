#pragma once
// What plays where, decided before any note is written: the activity table of a plan's parts over
// its sections (plain rules by role and energy, then intros, breaks, returning sections and
// choruses, said in plain sentences), and the lyric text cut into one text per section.

#include <string>
#include <string_view>
#include <vector>

#include "songgen/song_plan.hpp"

namespace zunt::daw {

struct SongArrangement {
    // One row per part (in the plan's part order), one entry per section: whether it plays.
    std::vector<std::vector<bool>> plays;
    // What was changed from the plain rules, in the order it was decided.
    std::vector<std::string> sentences;
};

// The arrangement of the plan's parts over its sections; its random choices follow the plan's
// seed. Never fails.
SongArrangement song_plan_arrange(const SongPlan& plan);

// The lyric text cut into exactly one text per section (empty where a section sings nothing):
// by "[Header]" blocks when the text has headers, else by paragraphs.
std::vector<std::string> lyric_chunks_for_sections(std::string_view lyrics,
                                                   std::span<const SongSection> sections);

}  // namespace zunt::daw
