// The start index of a clip's notes and the search of the notes starting in a window.
#include "zunt/daw/note_list.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::daw {

void NoteList::build_index() const {
    by_start_.clear();
    for (std::size_t i = 0; i < notes_.size(); ++i)
        if (!std::isnan(notes_[i].start)) by_start_.push_back(i);
    // Stable: equal starts keep their positions' order.
    std::stable_sort(by_start_.begin(), by_start_.end(), [&](std::size_t a, std::size_t b) {
        return notes_[a].start < notes_[b].start;
    });
    indexed_ = true;
}

std::span<const std::size_t> NoteList::starting_in(double base, double limit, double w0,
                                                   double w1) const {
    found_.clear();
    const auto due = [&](std::size_t i) {
        const double start = notes_[i].start;
        const double t = base + start;
        return start < limit && w0 <= t && t < w1;
    };
    if (!std::isfinite(base)) {
        // base + start need not grow with start here (infinities meet): read every note.
        for (std::size_t i = 0; i < notes_.size(); ++i)
            if (due(i)) found_.push_back(i);
        return found_;
    }
    if (!indexed_) build_index();
    // With a finite base, base + start never decreases as start grows, so the notes of the
    // window are one run of the index.
    auto at = std::partition_point(by_start_.begin(), by_start_.end(), [&](std::size_t i) {
        return !(w0 <= base + notes_[i].start);
    });
    for (; at != by_start_.end() && base + notes_[*at].start < w1; ++at)
        if (notes_[*at].start < limit) found_.push_back(*at);
    if (!std::is_sorted(found_.begin(), found_.end())) std::sort(found_.begin(), found_.end());
    return found_;
}

}  // namespace zunt::daw
