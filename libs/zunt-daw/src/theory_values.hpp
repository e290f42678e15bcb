#pragma once
// Chord suggestions and phrase marks as the flat lists scripts receive: a fixed number of values
// per item, so a script walks the list in steps (five per suggestion, four per mark).

#include <span>

#include "compose/voicing.hpp"
#include "theory/phrase_reading.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// Per suggestion: its numeral, the chord's name in `key` (root position), root, quality, score.
DawList suggestion_values(std::span<const ChordSuggestion> suggestions, Key key);
// Per mark: start, end, kind, text.
DawList phrase_values(std::span<const PhraseMark> marks);

}  // namespace zunt::daw
