// Stands in for the phrase reading until it is built: no marks.
#include "theory/phrase_mark.hpp"

namespace zunt::daw {

std::vector<PhraseMark> cadence_reading(std::span<const NoteEvent>, std::span<const Chord>,
                                        std::span<const KeyRegion>) {
    return {};
}

}  // namespace zunt::daw
