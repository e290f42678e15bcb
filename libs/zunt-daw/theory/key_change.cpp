/*
 * Works on a copy of the notes and shifts each key by the gap between its old and new pitch class,
 * folded into -6..6.
 */
#include "theory/key_change.hpp"

#include <algorithm>

namespace zunt::daw {

std::vector<NoteEvent> notes_to_key(std::span<const NoteEvent> notes, bool old_minor,
                                    std::uint8_t old_tonic, bool new_minor,
                                    std::uint8_t new_tonic) {
    const int from = old_tonic % 12, to = new_tonic % 12;
    // The mode's third, sixth and seventh above the tonic.
    const auto third = [](bool minor) { return minor ? 3 : 4; };
    const auto sixth = [](bool minor) { return minor ? 8 : 9; };
    const auto seventh = [](bool minor) { return minor ? 10 : 11; };
    std::vector<NoteEvent> out(notes.begin(), notes.end());
    for (NoteEvent& n : out) {
        const int l = ((n.key - from) % 12 + 12) % 12;
        // A distance that isn't the old mode's own third, sixth or seventh stays as it is, so from
        // major to minor both 3 and 4 end at 3.
        int m = l;
        if (l == third(old_minor))
            m = third(new_minor);
        else if (l == sixth(old_minor))
            m = sixth(new_minor);
        else if (l == seventh(old_minor))
            m = seventh(new_minor);
        // Key 64 from C major to A minor: l is 4 and m is 3, so d is 12 - 4 = 8, folded to -4,
        // which gives 60.
        int d = (to + m) - (from + l);
        while (d > 6) d -= 12;
        while (d < -6) d += 12;
        n.key = static_cast<std::uint8_t>(std::clamp(n.key + d, 0, 127));
    }
    return out;
}

}  // namespace zunt::daw
