#pragma once
// Timed lyric files in the LRC layout: each line of text follows one or more time tags of the form
// [minutes:seconds] ("[01:23.45]Hello"). Reading never fails: tags that are no times (the title
// [ti:...], the offset [offset:500]) are skipped, and lines without a time or without text add
// nothing. A line with several tags gives one entry per tag.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::music {

struct LrcLine {
    std::string text;  // trimmed, never empty
    float time = 0;    // seconds
    bool operator==(const LrcLine&) const = default;
};

// The timed lines of a lyric text, sorted by time; equal times keep the file's order.
std::vector<LrcLine> parse_lrc(std::string_view text);

// The text of the last line whose time is at or before `seconds`; empty before the first line.
std::string_view lrc_line_at(std::span<const LrcLine> lines, float seconds) noexcept;

}  // namespace zunt::music
