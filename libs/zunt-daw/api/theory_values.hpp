#pragma once
// Chord suggestions and phrase marks as the flat lists scripts receive: a fixed number of values
// per item, so a script walks the list in steps (five per suggestion, four per mark). And the
// note positions a script picks, read out of the list it passes.

#include <cstdint>
#include <span>
#include <vector>

#include "compose/voicing.hpp"
#include "theory/phrase_reading.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// Per suggestion: its numeral, the chord's name in `key` (root position), root, quality, score.
DawList suggestion_values(std::span<const ChordSuggestion> suggestions, Key key);
// Per mark: start, end, kind, text.
DawList phrase_values(std::span<const PhraseMark> marks);

// The numbers of a List, in order, as positions: cut toward zero, negative and NaN read as 0,
// too large as the largest position; texts and inner lists are passed over, as is anything but
// a List.
std::vector<std::uint64_t> value_list_indices(const DawValue& list);

}  // namespace zunt::daw
