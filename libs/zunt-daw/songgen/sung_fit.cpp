/*
 * Counts what a lyric asks of a melody and reshapes a melody to suit. The fitting works in three
 * passes over notes sorted by start: very short notes are folded into the one before, long notes
 * are halved until there are enough, and surplus short notes are folded away. Both folding passes
 * spare the first note, which has nothing before it to grow.
 */
#include "songgen/sung_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "lyrics/lyrics.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// Removes note `i` (not the first), lengthening the note before it to reach the removed note's end.
void fold_into_previous(std::vector<NoteEvent>& notes, std::size_t i) {
    NoteEvent& before = notes[i - 1];
    const NoteEvent& gone = notes[i];
    // The removed note may end inside the earlier one, so `max` keeps that one from shrinking. A
    // gap between the two is filled as well: a note at 0 and one at 2 of length 0.25 become one of
    // length 2.25.
    before.length = std::max(before.length, gone.start + gone.length - before.start);
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

LyricLoad lyric_load(std::string_view text) {
    LyricLoad load;
    std::size_t from = 0;
    // `<=` lets the text after the last line feed, even if empty, have its pass; `from` then
    // becomes size + 1 and ends the loop.
    while (from <= text.size()) {
        const std::size_t nl = std::min(text.find('\n', from), text.size());
        std::string_view line = text.substr(from, nl - from);
        from = nl + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = theory_trim(line);
        if (line.empty() || (line.front() == '[' && line.back() == ']')) continue;
        ++load.lines;
        for (const LyricSyllable& s : split_syllables(line, 0))
            if (s.text != "~") ++load.syllables;
    }
    return load;
}

std::vector<NoteEvent> fit_notes_to_syllables(std::vector<NoteEvent> notes, std::size_t syllables) {
    if (syllables == 0 || notes.empty()) return notes;
    if (notes.size() > 1) {
        std::ranges::stable_sort(notes, {}, &NoteEvent::start);
        for (std::size_t i = 1; i < notes.size();) {
            // After a fold the next note has moved into place `i`, so `i` advances only when a
            // note is kept.
            if (notes[i].length < 0.24)
                fold_into_previous(notes, i);
            else
                ++i;
        }
    }
    while (notes.size() < syllables) {
        const bool long_notes =
            std::ranges::any_of(notes, [](const NoteEvent& n) { return n.length >= 1; });
        // Notes of half a beat are split only once none of a full beat is left. The thresholds sit
        // a hair lower to absorb rounding, and the later of equally long notes is picked.
        const double threshold = long_notes ? 0.999999999 : 0.499999999;
        std::optional<std::size_t> pick;
        for (std::size_t i = 0; i < notes.size(); ++i)
            if (notes[i].length >= threshold && (!pick || notes[i].length >= notes[*pick].length))
                pick = i;
        if (!pick) break;
        NoteEvent& n = notes[*pick];
        // Rounds the half to a quarter-beat grid: length 1.25 gives round(2.5) / 4 = 0.75 and
        // leaves 0.5.
        const double half = std::max(0.25, std::round(2 * n.length) / 4);
        if (!(half < n.length)) break;
        const NoteEvent rest{n.start + half, n.length - half, n.velocity, n.key};
        n.length = half;
        notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(*pick) + 1, rest);
    }
    // 1.3 times the syllables rounded up, in whole numbers: 1.3 * 10 is above 13 in binary.
    const std::size_t limit = syllables < std::numeric_limits<std::size_t>::max() / 16
                                  ? (13 * syllables + 9) / 10 + 1
                                  : std::numeric_limits<std::size_t>::max();
    // Ten syllables allow (130 + 9) / 10 + 1 = 14 notes, so folding starts at fifteen.
    while (notes.size() > limit && notes.size() >= 2) {
        std::size_t shortest = 1;
        for (std::size_t i = 2; i < notes.size(); ++i)
            if (notes[i].length < notes[shortest].length) shortest = i;
        fold_into_previous(notes, shortest);
    }
    return notes;
}

}  // namespace zunt::daw
