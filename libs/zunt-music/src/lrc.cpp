// Lyric files: time tags at the start of each line, then the line's text.
#include "zunt/music/lrc.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "text_pieces.hpp"

namespace zunt::music {

namespace {

// The time of a tag's inside ("01:23.45"): minutes, then seconds; further pieces are ignored. A
// tag whose time is not a number ("nan:0") is skipped too: it would have no place in the order.
std::optional<float> tag_time(std::string_view tag) {
    const std::size_t colon = tag.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view seconds = tag.substr(colon + 1);
    seconds = seconds.substr(0, seconds.find(':'));
    const auto m = parse_f32(trim_space(tag.substr(0, colon)));
    const auto s = parse_f32(trim_space(seconds));
    if (!m || !s) return std::nullopt;
    const float t = *m * 60.0f + *s;
    if (std::isnan(t)) return std::nullopt;
    return t;
}

void read_line(std::string_view line, std::vector<LrcLine>& out) {
    std::vector<float> times;
    while (line.starts_with('[')) {
        const std::size_t close = line.find(']');
        if (close == std::string_view::npos) break;
        if (auto t = tag_time(line.substr(1, close - 1))) times.push_back(*t);
        line = trim_start_space(line.substr(close + 1));
    }
    const std::string_view text = trim_space(line);
    if (text.empty()) return;
    for (float t : times) out.push_back({std::string(text), t});
}

}  // namespace

std::vector<LrcLine> parse_lrc(std::string_view text) {
    std::vector<LrcLine> out;
    for_each_line(text, [&](std::string_view line) { read_line(line, out); });
    std::ranges::stable_sort(out, [](const LrcLine& a, const LrcLine& b) { return a.time < b.time; });
    return out;
}

std::string_view lrc_line_at(std::span<const LrcLine> lines, float seconds) noexcept {
    std::string_view found;
    for (const LrcLine& line : lines) {
        if (!(line.time <= seconds)) break;
        found = line.text;
    }
    return found;
}

}  // namespace zunt::music
