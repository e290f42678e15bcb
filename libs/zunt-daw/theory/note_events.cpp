#include "theory/note_events.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zunt::daw {

std::vector<NoteEvent> clip_note_events(const NoteList& notes, double start, double length,
                                        double loop_length) {
    const double a = length;
    const double b = loop_length >= 0.25 && loop_length < a ? loop_length : 0;
    std::vector<NoteEvent> out;
    for (const Note& n : notes.list()) {
        if (!(n.start < a)) continue;
        if (b == 0) {
            const double room = a - n.start;
            const double cut = std::isnan(room) ? n.length : std::min(n.length, room);
            out.push_back({start + n.start, std::max(cut, 0.03), n.velocity, n.key});
            continue;
        }
        if (!(n.start < b)) continue;
        for (std::uint64_t k = 0;; ++k) {
            const double s = n.start + static_cast<double>(k) * b;
            if (!(s < a)) break;
            out.push_back({start + s, std::min(n.length, a - s), n.velocity, n.key});
        }
    }
    return out;
}

std::vector<NoteEvent> clip_note_events(const Clip& clip) {
    const auto* content = std::get_if<NoteContent>(&clip.content);
    if (!content) return {};
    return clip_note_events(content->notes, clip.start, clip.length, clip.loop_length);
}

double notes_per_onset(std::span<const NoteEvent> events) {
    if (events.empty()) return 1.0;
    std::vector<std::int64_t> onsets;
    onsets.reserve(events.size());
    constexpr double kBeyond = 9223372036854775808.0;  // 2^63
    for (const NoteEvent& e : events) {
        const double x = std::round(e.start * 8);
        std::int64_t onset = 0;
        if (std::isnan(x))
            onset = 0;
        else if (x >= kBeyond)
            onset = std::numeric_limits<std::int64_t>::max();
        else if (x < -kBeyond)
            onset = std::numeric_limits<std::int64_t>::min();
        else
            onset = static_cast<std::int64_t>(x);
        onsets.push_back(onset);
    }
    std::sort(onsets.begin(), onsets.end());
    const auto distinct = std::unique(onsets.begin(), onsets.end()) - onsets.begin();
    return static_cast<double>(events.size()) / static_cast<double>(distinct);
}

void sort_note_events(std::vector<NoteEvent>& events) {
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& x, const NoteEvent& y) {
        const bool x_nan = std::isnan(x.start), y_nan = std::isnan(y.start);
        if (x_nan || y_nan) return !x_nan && y_nan;
        return x.start < y.start;
    });
}

}  // namespace zunt::daw
