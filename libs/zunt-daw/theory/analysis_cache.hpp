#pragma once
// Around the composition builtins: the one-slot cache of the last clip analysis, so that several
// builtins in a row on one clip analyse it once per project change, and the beat-window
// operations of part generation (the analysed chords inside a window, a window cleared of notes).
//
// The cache reads the project's change count (the script side's edits plus the engine's own
// writes, such as a recording the render thread commits) under the engine lock, copies the notes
// the analysis reads while it holds the lock, and analyses the copy after releasing it: the
// render thread waits for a copy, never for an analysis.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "theory/clip_analysis.hpp"
#include "zunt/daw/note_list.hpp"

namespace zunt::daw {

struct DawEngine;

// The last clip analysis asked for, kept until the project changes.
struct ClipAnalysisSlot {
    bool valid = false;
    std::uint64_t change_count = 0;  // the project's change count when it was made
    std::size_t track = 0;
    std::size_t clip = 0;
    std::shared_ptr<const ClipAnalysis> analysis;  // none for a clip that cannot be analysed
    std::uint64_t analyses = 0;                    // analyses made so far, which tests count
};

// The analysis of (track, clip) of `engine`'s project, made again only when the project changed
// (`script_edits`, the script side's count of edits, plus the engine's change counter) or another
// clip is asked for; none (cached too) for a clip that cannot be analysed.
std::shared_ptr<const ClipAnalysis> clip_analysis_cache(ClipAnalysisSlot& slot, DawEngine& engine,
                                                        std::uint64_t script_edits,
                                                        std::size_t track, std::size_t clip);

// The chords overlapping [from, to), rebased to `from` and cut to the window (at least 0.25
// beats long), in list order.
std::vector<Chord> analysis_chords_in_window(std::span<const Chord> chords, double from, double to);
// By start, stably; a start that is not a number is a broken invariant.
void sort_chords_by_start(std::vector<Chord>& chords);
// Removes the notes starting in [from, to) (both bounds 1e-6 earlier), keeping the others' order.
void remove_notes_in_window(NoteList& notes, double from, double to);

}  // namespace zunt::daw
