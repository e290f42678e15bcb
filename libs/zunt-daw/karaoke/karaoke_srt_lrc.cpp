// The SRT and LRC writers, and the rounding and stamps the subtitle writers share.

#include "zunt/common/format_to.hpp"

#include <cmath>
#include <limits>

#include "karaoke/karaoke_out.hpp"
#include "karaoke/karaoke_text.hpp"
#include "karaoke/karaoke_writers.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {

// The negated test sends NaN to 0 along with zero and negative values. Halves round away from
// zero, so 2.5 gives 3.
std::uint64_t karaoke_round_u64(double x) {
    if (!(x > 0)) return 0;
    const double r = std::round(x);
    // The largest 64-bit integer has no exact double, so the bound is the next power of two.
    // Casting a double at or above it is undefined behaviour, so this test has to come before the
    // cast.
    if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

std::int64_t karaoke_round_i64(double x) {
    // NaN fails both range tests below and would reach the cast, so it is answered first.
    if (std::isnan(x)) return 0;
    const double r = std::round(x);
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    // The lower bound itself fits in the type, so only values below it are clamped; the upper
    // bound is one past the maximum, hence >= there.
    if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

void put_srt_stamp(KaraokeOut& out, double seconds) {
    // The time is rounded once, before it is split, so a carry reaches every field: 59.9996 s
    // becomes 60000 ms, which is 1 minute, 0 seconds and 0 ms. Rounding the fields one by one
    // could give 60 seconds. fmax turns NaN and negative times into 0.
    const std::uint64_t ms = karaoke_round_u64(std::fmax(seconds, 0.0) * 1000);
    put_uint(out, ms / 3600000, 2);
    out.push_back(':');
    put_uint(out, ms / 60000 % 60, 2);
    out.push_back(':');
    put_uint(out, ms / 1000 % 60, 2);
    out.push_back(',');
    put_uint(out, ms % 1000, 3);
}

void put_lrc_stamp(KaraokeOut& out, double seconds) {
    const std::uint64_t cs = karaoke_round_u64(std::fmax(seconds, 0.0) * 100);
    // The stamp has no hour field, so minutes are not wrapped at 60: 3725.5 s is 372550
    // hundredths, giving 62 minutes, 5 seconds and 50.
    put_uint(out, cs / 6000, 2);
    out.push_back(':');
    put_uint(out, cs / 100 % 60, 2);
    out.push_back('.');
    put_uint(out, cs % 100, 2);
}

void put_ass_time(KaraokeOut& out, double seconds) {
    const std::uint64_t cs = karaoke_round_u64(std::fmax(seconds, 0.0) * 100);
    // Unlike the LRC stamp, hours are split off here: 3725.5 s gives hour 1, minute 2, second 5
    // and 50 hundredths.
    put_uint(out, cs / 360000);
    out.push_back(':');
    put_uint(out, cs / 6000 % 60, 2);
    out.push_back(':');
    put_uint(out, cs / 100 % 60, 2);
    out.push_back('.');
    put_uint(out, cs % 100, 2);
}

std::string srt_stamp(double seconds) {
    KaraokeOut out;
    put_srt_stamp(out, seconds);
    return to_text(out);
}

std::string lrc_stamp(double seconds) {
    KaraokeOut out;
    put_lrc_stamp(out, seconds);
    return to_text(out);
}

namespace {

// A syllable's or line's text, upper-cased when asked.
void put_shown(KaraokeOut& out, std::string_view text, bool upper) {
    if (upper)
        put(out, unicode_upper(text));
    else
        put(out, text);
}

void put_line_text(KaraokeOut& out, const KaraokeLine& line, bool upper) {
    for (std::size_t m = 0; m < line.size(); ++m) {
        // Syllables of one word join without a gap. The first one gets no space even when it is
        // flagged as a new word.
        if (m > 0 && line[m].new_word) out.push_back(' ');
        put_shown(out, line[m].text, upper);
    }
}

std::vector<KaraokeWindow> srt_windows(std::span<const KaraokeLine> lines, double lead) {
    // The lead is capped at one second here, so the style's default of 2 counts as 1 in both SRT
    // writers.
    return karaoke_line_windows(lines, 1, std::fmin(lead, 1.0), 0.4);
}

void put_cue_head(KaraokeOut& out, std::size_t number, double from, double to) {
    put_uint(out, number);
    out.push_back('\n');
    put_srt_stamp(out, from);
    put(out, " --> ");
    put_srt_stamp(out, to);
    out.push_back('\n');
}

}  // namespace

std::string karaoke_srt_text(std::span<const KaraokeLine> lines, bool upper, double lead) {
    const std::vector<KaraokeWindow> windows = srt_windows(lines, lead);
    KaraokeOut out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The windows are indexed by line, so there must be at least one for each line. An empty
        // line still takes a cue and its number.
        put_cue_head(out, i + 1, windows[i].show, windows[i].hide);
        put_line_text(out, lines[i], upper);
        put(out, "\n\n");
    }
    return to_text(out);
}

std::string karaoke_srt_sung_text(std::span<const KaraokeLine> lines, const KaraokeStyle& style) {
    const std::vector<KaraokeWindow> windows = srt_windows(lines, style.lead);
    const std::string open = fmt::format("<font color=\"#{:06X}\">", style.sung & 0xFFFFFFu);
    KaraokeOut out;
    // Counts written cues only, so skipped steps leave no gap in the numbering.
    std::size_t counter = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const KaraokeLine& line = lines[i];
        const std::size_t k = line.size();
        for (std::size_t j = 0; j <= k; ++j) {
            const double from = j == 0 ? windows[i].show : line[j - 1].start;
            const double to = j < k ? line[j].start : windows[i].hide;
            // Steps of a millisecond or less are dropped. When two syllables start together, the
            // step between them vanishes and the next cue colours both.
            if (!(to > from + 0.001)) continue;
            put_cue_head(out, ++counter, from, to);
            if (j == 0) {
                put_line_text(out, line, style.upper);
            } else {
                put(out, open);
                for (std::size_t m = 0; m < k; ++m) {
                    if (m > 0 && line[m].new_word) out.push_back(' ');
                    // The tag closes before the first unsung syllable, after any space. For j == k
                    // the loop never gets here, so the tag is closed after it.
                    if (m == j) put(out, "</font>");
                    put_shown(out, line[m].text, style.upper);
                }
                if (j == k) put(out, "</font>");
            }
            put(out, "\n\n");
        }
    }
    return to_text(out);
}

std::string lrc_text(const KaraokeSong& song, bool upper) {
    std::string length = lrc_stamp(song.length);
    // Cuts the hundredths off without rounding to the second: 215.37 s is stamped 03:35.37 and
    // becomes 03:35. This relies on the stamp containing a dot.
    length.resize(length.find('.'));
    KaraokeOut out;
    fmt::format_to(fmt::appender(out), "[ti:{}]\n[la:song]\n[length:{}]\n",
                   karaoke_one_line(song.title), length);
    for (const KaraokeLine& line : song.lines) {
        // front() and back() below need at least one syllable.
        if (line.empty()) continue;
        out.push_back('[');
        put_lrc_stamp(out, line.front().start);
        out.push_back(']');
        for (std::size_t m = 0; m < line.size(); ++m) {
            if (m > 0 && line[m].new_word) out.push_back(' ');
            out.push_back('<');
            put_lrc_stamp(out, line[m].start);
            out.push_back('>');
            put_shown(out, line[m].text, upper);
        }
        // A syllable's end is otherwise implied by the next one's start; the last has no
        // successor, so its end is written out.
        out.push_back('<');
        put_lrc_stamp(out, line.back().end);
        put(out, ">\n");
    }
    return to_text(out);
}

}  // namespace zunt::daw
