/*
 * Keeps repeated analyses of an unchanged clip cheap and prepares chords and notes for work on a
 * beat window. The slot is filled after the engine lock is released, so calls sharing one slot
 * must not overlap.
 */
#include "theory/analysis_cache.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "zunt/daw/engine.hpp"

namespace zunt::daw {

std::shared_ptr<const ClipAnalysis> clip_analysis_cache(ClipAnalysisSlot& slot, DawEngine& engine,
                                                        std::uint64_t script_edits,
                                                        std::size_t track, std::size_t clip) {
    std::optional<ClipAnalysisInput> input;
    std::uint64_t change_count = 0;
    {
        std::lock_guard<std::mutex> hold(engine.lock);
        // A step in either counter changes the sum, provided neither ever goes back.
        change_count = script_edits + engine.change_counter;
        if (slot.valid && slot.change_count == change_count && slot.track == track &&
            slot.clip == clip)
            return slot.analysis;
        input = clip_analysis_input(engine.project.tracks, track, clip);
    }
    std::shared_ptr<const ClipAnalysis> made;
    if (input) made = std::make_shared<const ClipAnalysis>(analyse_clip_input(std::move(*input)));
    // Set even when `made` is null, so a failed lookup is cached too. The count dates from the
    // copy, so a change made during the analysis causes a miss next time.
    slot.valid = true;
    slot.change_count = change_count;
    slot.track = track;
    slot.clip = clip;
    slot.analysis = made;
    ++slot.analyses;
    return made;
}

std::vector<Chord> analysis_chords_in_window(std::span<const Chord> chords, double from,
                                             double to) {
    std::vector<Chord> out;
    for (const Chord& c : chords) {
        const double end = c.start + c.length;
        if (!(c.start < to && end > from)) continue;
        Chord r = c;
        r.start = std::max(c.start - from, 0.0);
        // In the window [4, 8), a chord from 3 to 7 becomes start 0, length 3. The minimum can
        // carry a late chord past the window's end.
        r.length = std::max(std::min(end, to) - std::max(c.start, from), 0.25);
        out.push_back(r);
    }
    return out;
}

void sort_chords_by_start(std::vector<Chord>& chords) {
    // Checked before sorting, as NaN would break the ordering std::stable_sort relies on.
    for (const Chord& c : chords)
        if (std::isnan(c.start)) throw std::logic_error("chord start is not a number");
    std::stable_sort(chords.begin(), chords.end(),
                     [](const Chord& a, const Chord& b) { return a.start < b.start; });
}

void remove_notes_in_window(NoteList& notes, double from, double to) {
    std::erase_if(notes.edit(), [&](const Note& n) {
        return from - 0.000001 <= n.start && n.start < to - 0.000001;
    });
}

}  // namespace zunt::daw
