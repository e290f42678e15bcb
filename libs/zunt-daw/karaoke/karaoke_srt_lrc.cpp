// The SRT and LRC writers, and the rounding and stamps the subtitle writers share.

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "karaoke/karaoke_text.hpp"
#include "karaoke/karaoke_writers.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {

std::uint64_t karaoke_round_u64(double x) {
    if (!(x > 0)) return 0;
    const double r = std::round(x);
    if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

std::int64_t karaoke_round_i64(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::round(x);
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::string srt_stamp(double seconds) {
    const std::uint64_t ms = karaoke_round_u64(std::fmax(seconds, 0.0) * 1000);
    return fmt::format("{:02}:{:02}:{:02},{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                       ms % 1000);
}

std::string lrc_stamp(double seconds) {
    const std::uint64_t cs = karaoke_round_u64(std::fmax(seconds, 0.0) * 100);
    return fmt::format("{:02}:{:02}.{:02}", cs / 6000, cs / 100 % 60, cs % 100);
}

namespace {

std::string shown(std::string_view text, bool upper) {
    return upper ? unicode_upper(text) : std::string(text);
}

std::vector<KaraokeWindow> srt_windows(std::span<const KaraokeLine> lines, double lead) {
    return karaoke_line_windows(lines, 1, std::fmin(lead, 1.0), 0.4);
}

void append_cue(std::string& out, std::size_t number, double from, double to,
                std::string_view text) {
    fmt::format_to(std::back_inserter(out), "{}\n{} --> {}\n{}\n\n", number, srt_stamp(from),
                   srt_stamp(to), text);
}

}  // namespace

std::string karaoke_srt_text(std::span<const KaraokeLine> lines, bool upper, double lead) {
    const std::vector<KaraokeWindow> windows = srt_windows(lines, lead);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        append_cue(out, i + 1, windows[i].show, windows[i].hide,
                   shown(karaoke_line_text(lines[i]), upper));
    return out;
}

std::string karaoke_srt_sung_text(std::span<const KaraokeLine> lines, const KaraokeStyle& style) {
    const std::vector<KaraokeWindow> windows = srt_windows(lines, style.lead);
    const std::string open = fmt::format("<font color=\"#{:06X}\">", style.sung & 0xFFFFFFu);
    std::string out;
    std::size_t counter = 0;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const KaraokeLine& line = lines[i];
        const std::size_t k = line.size();
        texts.clear();
        for (const KaraokeSyllable& s : line) texts.push_back(shown(s.text, style.upper));
        for (std::size_t j = 0; j <= k; ++j) {
            const double from = j == 0 ? windows[i].show : line[j - 1].start;
            const double to = j < k ? line[j].start : windows[i].hide;
            if (!(to > from + 0.001)) continue;
            std::string text;
            if (j > 0) text = open;
            for (std::size_t m = 0; m < k; ++m) {
                if (m > 0 && line[m].new_word) text += ' ';
                if (m == j && j > 0) text += "</font>";
                text += texts[m];
            }
            if (j == k && j > 0) text += "</font>";
            append_cue(out, ++counter, from, to, text);
        }
    }
    return out;
}

std::string lrc_text(const KaraokeSong& song, bool upper) {
    std::string length = lrc_stamp(song.length);
    length.resize(length.find('.'));
    std::string out =
        fmt::format("[ti:{}]\n[la:song]\n[length:{}]\n", karaoke_one_line(song.title), length);
    for (const KaraokeLine& line : song.lines) {
        if (line.empty()) continue;
        fmt::format_to(std::back_inserter(out), "[{}]", lrc_stamp(line.front().start));
        for (std::size_t m = 0; m < line.size(); ++m) {
            if (m > 0 && line[m].new_word) out += ' ';
            fmt::format_to(std::back_inserter(out), "<{}>{}", lrc_stamp(line[m].start),
                           shown(line[m].text, upper));
        }
        fmt::format_to(std::back_inserter(out), "<{}>\n", lrc_stamp(line.back().end));
    }
    return out;
}

}  // namespace zunt::daw
