/*
 * Finds out when each line of a given text was spoken and writes timings as SRT. For an alignment,
 * the recognised words (or segments) are broken into characters with times, matched against the
 * characters of the lines, and each line takes the span its matches cover; lines left without one
 * share the time between their neighbours, and a last pass puts the cues in order. Both sides go
 * through the same normalisation, so case and punctuation cannot spoil a match. Subtitles of the
 * recognition itself skip the alignment and group the words directly. The functions share no state
 * beyond their arguments.
 */
#include "builtins/speech/stt_align.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace zunt::stt {

namespace {

// Marks a time not yet known. std::fmin and std::fmax ignore a NaN operand, so the first match
// simply replaces it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Calls `each` with every scalar value of the text; ill-formed bytes give U+FFFD.
template <class Each>
void for_each_char(std::string_view text, Each each) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    // U8_NEXT moves i past the character it reads, so the loop has no step of its own.
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        each(c < 0 ? UChar32{0xFFFD} : c);
    }
}

// The three number categories let in more than decimal digits: "½" and Roman numeral characters
// count too.
bool alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Counts characters and not bytes, so that "é" uses up one of a cue's permitted characters and not
// two.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for_each_char(text, [&](UChar32) { ++n; });
    return n;
}

// The last scalar value of the text, 0 for none.
UChar32 last_char(std::string_view text) {
    // The 0 for an empty text matches none of the sentence ends that stt_srt looks for, so an
    // empty text does not close a cue.
    UChar32 last = 0;
    for_each_char(text, [&](UChar32 c) { last = c; });
    return last;
}

// A character of a recognised word with the time it spans.
struct TimedChar {
    double t0;
    char32_t c;
    double t1;
};

// Spreads each text's normalised characters evenly over its time; `clamp` keeps a backward
// span at zero length.
template <class Items>
void add_timed(const Items& items, bool clamp, std::vector<TimedChar>& out) {
    // "Hi!" from 1.0 to 2.0 s normalises to two characters: "h" gets 1.0 to 1.5 and "i" gets 1.5
    // to 2.0.
    for (const auto& item : items) {
        const std::u32string chars = stt_normalise(item.text);
        // Text of punctuation alone has no characters to time, and skipping it also avoids a
        // division by zero.
        if (chars.empty()) continue;
        const double span = clamp ? std::max(item.end - item.start, 0.0) : item.end - item.start;
        const double d = span / static_cast<double>(chars.size());
        for (std::size_t j = 0; j < chars.size(); ++j)
            out.push_back({item.start + static_cast<double>(j) * d, chars[j],
                           item.start + static_cast<double>(j + 1) * d});
    }
}

// Both ends stay NaN until a character of the line is matched; fill_gaps looks for lines whose
// start is still NaN.
struct Span {
    double start = kNaN, end = kNaN;
};

// The global alignment of timed and cue characters (match +2, mismatch and gaps -1); each
// matched character widens its line's span. Scores are kept two rows at a time, moves whole.
void align_spans(const std::vector<TimedChar>& timed, const std::u32string& cue_chars,
                 const std::vector<std::uint32_t>& cue_line, std::vector<Span>& spans) {
    // One byte per move keeps the full table small: at kAlignCellLimit it takes about 60 MB.
    enum : std::uint8_t { Diag, Up, Left };
    const std::size_t h = timed.size(), c = cue_chars.size(), w = c + 1;
    std::vector<std::uint8_t> move((h + 1) * w);
    std::vector<std::int32_t> prev(w), cur(w);
    // Row 0 stands for no timed characters: skipping k cue characters costs k, and the Left moves
    // lead the walk back to the corner.
    for (std::size_t k = 0; k <= c; ++k) {
        prev[k] = -static_cast<std::int32_t>(k);
        move[k] = Left;
    }
    for (std::size_t j = 1; j <= h; ++j) {
        std::uint8_t* mrow = &move[j * w];
        const char32_t tc = timed[j - 1].c;
        cur[0] = -static_cast<std::int32_t>(j);
        mrow[0] = Up;
        for (std::size_t k = 1; k <= c; ++k) {
            // Timed "ab" against cue "b": "a" scores -1 as a mismatch, then "b" scores -1 + 2 = 1
            // from the row's left border, so the walk back pairs the two "b" and drops "a" as a
            // gap.
            const std::int32_t diag = prev[k - 1] + (tc == cue_chars[k - 1] ? 2 : -1);
            const std::int32_t up = prev[k] - 1, left = cur[k - 1] - 1;
            // Ties go to Diag first and then to Up over Left. Another order would keep the score
            // but could pair different characters, and so change the times.
            if (diag >= up && diag >= left) {
                cur[k] = diag;
                mrow[k] = Diag;
            } else if (up < left) {
                cur[k] = left;
                mrow[k] = Left;
            } else {
                cur[k] = up;
                mrow[k] = Up;
            }
        }
        // The finished row becomes the one above; the old row is overwritten in the next round.
        std::swap(prev, cur);
    }
    // Walks back from the far corner. The top row holds only Left and the first column below it
    // only Up, so neither index can pass below 0.
    for (std::size_t j = h, k = c; j > 0 || k > 0;) {
        switch (move[j * w + k]) {
            case Diag: {
                const TimedChar& t = timed[j - 1];
                // Diag is recorded for mismatches as well, and those say nothing about when the
                // line was spoken.
                if (t.c == cue_chars[k - 1]) {
                    Span& s = spans[cue_line[k - 1]];
                    s.start = std::fmin(s.start, t.t0);
                    s.end = std::fmax(s.end, t.t1);
                }
                --j;
                --k;
                break;
            }
            case Up: --j; break;
            default: --k; break;
        }
    }
}

// Gives every run of lines without a span even slots between its neighbours' times.
void fill_gaps(std::vector<Span>& spans, double t_end) {
    const std::size_t n = spans.size();
    for (std::size_t k = 0; k < n;) {
        if (!std::isnan(spans[k].start)) {
            ++k;
            continue;
        }
        std::size_t m = k;
        while (m < n && std::isnan(spans[m].start)) ++m;
        // The line before the run has its times by now, either matched or filled in an earlier
        // round. A run at the end of the text stretches to t_end, or gets zero length if that lies
        // before prev.
        const double prev = k == 0 ? 0.0 : spans[k - 1].end;
        const double next = m < n ? spans[m].start : std::fmax(t_end, prev);
        const double slot = (next - prev) / static_cast<double>(m - k);
        for (std::size_t l = k; l < m; ++l)
            spans[l] = {prev + static_cast<double>(l - k) * slot,
                        prev + static_cast<double>(l - k + 1) * slot};
        k = m;
    }
}

}  // namespace

std::u32string stt_normalise(std::string_view text) {
    std::u32string out;
    for_each_char(text, [&](UChar32 c) {
        // Spaces and punctuation vanish, so "Don't" and "dont" give the same characters.
        if (alphanumeric(c)) out.push_back(static_cast<char32_t>(u_tolower(c)));
    });
    return out;
}

std::vector<std::string> stt_cue_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // pos may equal the size, after a final newline or for an empty text; that round sees an empty
    // line, drops it and breaks.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Trimmed by scalar values with the Unicode White_Space property.
        std::size_t first = line.size(), last = 0;
        const auto* s = reinterpret_cast<const std::uint8_t*>(line.data());
        const auto len = static_cast<std::int32_t>(line.size());
        for (std::int32_t i = 0; i < len;) {
            const std::int32_t at = i;
            UChar32 c;
            U8_NEXT(s, i, len, c);
            // An ill-formed byte (negative c) counts as text, so it is kept and ends the trimming.
            if (c >= 0 && u_isUWhiteSpace(c)) continue;
            // The start offset of the first kept character and the end offset of the last one
            // bound the line, so multi-byte characters are not cut.
            first = std::min(first, static_cast<std::size_t>(at));
            last = static_cast<std::size_t>(i);
        }
        // A blank line leaves first at the line's size and last at 0, which fails this test.
        if (first < last) lines.emplace_back(line.substr(first, last - first));
        if (end == text.size()) break;
        pos = end + 1;
    }
    return lines;
}

std::string srt_time(double seconds) {
    // Rounding before the split lets the carry run through: 59.9996 s becomes 60000 ms and prints
    // as 00:01:00,000. NaN becomes 0 in fmax.
    const double ms_f = std::round(std::fmax(seconds, 0.0) * 1000.0);
    constexpr double kTop = 18446744073709551616.0;  // 2^64
    // Converting a double of 2^64 or more to std::uint64_t is undefined, so such times, infinity
    // included, are capped first.
    const std::uint64_t ms = std::isnan(ms_f) ? 0
                             : ms_f >= kTop   ? std::numeric_limits<std::uint64_t>::max()
                                              : static_cast<std::uint64_t>(ms_f);
    // 3661.5 s is 3661500 ms and prints as 01:01:01,500.
    return fmt::format("{:02}:{:02}:{:02},{:03}", ms / 3'600'000, ms / 60'000 % 60, ms / 1'000 % 60,
                       ms % 1'000);
}

std::string srt_text(std::span<const SttCue> cues) {
    std::string out;
    std::size_t number = 1;
    for (const SttCue& cue : cues)
        out += fmt::format("{}\n{} --> {}\n{}\n\n", number++, srt_time(cue.start),
                           srt_time(cue.end), cue.text);
    return out;
}

std::vector<SttCue> stt_align(std::span<const SttWord> words, std::span<const SttSegment> segments,
                              std::string_view text) {
    const std::vector<std::string> lines = stt_cue_lines(text);
    // The code below uses spans[0], which needs at least one line.
    if (lines.empty()) return {};
    std::vector<TimedChar> timed;
    if (!words.empty())
        add_timed(words, true, timed);
    else
        add_timed(segments, false, timed);
    const double t_end = timed.empty() ? 0.0 : timed.back().t1;

    std::u32string cue_chars;
    // Runs parallel to cue_chars and gives the line each character came from, so that a match can
    // find its span.
    std::vector<std::uint32_t> cue_line;
    for (std::size_t k = 0; k < lines.size(); ++k)
        for (char32_t c : stt_normalise(lines[k])) {
            cue_chars.push_back(c);
            cue_line.push_back(static_cast<std::uint32_t>(k));
        }

    std::vector<Span> spans(lines.size());
    const std::uint64_t h = timed.size(), c = cue_chars.size();
    // Dividing the limit avoids overflow in h * c, and c > 0 is tested first to keep the division
    // valid. With 6,000 cue characters, 10,000 timed ones still fit. Otherwise the spans stay NaN
    // and fill_gaps spreads the lines evenly.
    if (h > 0 && c > 0 && h <= kAlignCellLimit / c) align_spans(timed, cue_chars, cue_line, spans);
    fill_gaps(spans, t_end);

    std::vector<SttCue> cues;
    cues.reserve(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // A cue does not start before the previous one ends, even if that one was stretched to its
        // 0.3 s minimum: after a span of 1.0 to 1.1, a line found at 1.2 starts at 1.3.
        const double start = k == 0 ? spans[0].start : std::fmax(cues.back().end, spans[k].start);
        double end = spans[k].end;
        // Cuts an overlap at the next line's start: 1.0 to 3.0 followed by a line from 2.0 becomes
        // 1.0 to 2.0.
        if (k + 1 < lines.size() && start < spans[k + 1].start && spans[k + 1].start < end)
            end = spans[k + 1].start;
        cues.push_back({start, std::fmax(start + 0.3, end), lines[k]});
    }
    return cues;
}

std::string stt_srt(std::span<const SttWord> words, std::span<const SttSegment> segments,
                    std::uint64_t max_chars) {
    std::vector<SttCue> cues;
    if (max_chars == 0 || words.empty()) {
        for (const SttSegment& s : segments) cues.push_back({s.start, s.end, s.text});
    } else {
        // The last three are the ideographic full stop and the fullwidth exclamation and question
        // marks.
        auto closes = [](UChar32 c) {
            return c == '.' || c == '!' || c == '?' || c == 0x3002 || c == 0xFF01 || c == 0xFF1F;
        };
        std::optional<SttCue> current;
        std::size_t current_chars = 0;
        for (const SttWord& w : words) {
            const std::size_t n = char_count(w.text);
            // The extra 1 is the joining space: with a limit of 11, "hello" and "world" fit
            // exactly (5 + 5 + 1). A single word longer than the limit still becomes a cue of its
            // own, as words are not split.
            if (current && current_chars + n + 1 <= max_chars && w.start - current->end < 1.0 &&
                !closes(last_char(current->text))) {
                current->text += ' ';
                current->text += w.text;
                current->end = w.end;
                current_chars += n + 1;
                continue;
            }
            if (current) cues.push_back(std::move(*current));
            current = SttCue{w.start, w.end, w.text};
            current_chars = n;
        }
        // The loop stores a cue only when the next one opens, so the last is still pending here.
        if (current) cues.push_back(std::move(*current));
    }
    // Applies to grouped words and plain segments alike: a cue from 1.0 to 1.05 is printed as
    // ending at 1.2.
    for (SttCue& cue : cues) cue.end = std::fmax(cue.end, cue.start + 0.2);
    return srt_text(cues);
}

}  // namespace zunt::stt
