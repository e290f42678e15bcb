#pragma once
// The words of song requests: the genre and the instruments a free text names, the default
// humanisation of a genre, display names of part words, and chord progressions written as
// symbols or numerals checked against the plan's key. Pure functions that never fail.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songgen/song_plan.hpp"
#include "theory/keys.hpp"

namespace zunt::daw {

// The 30 part words a language model chooses from, in the order the model's texts list them.
std::span<const std::string_view> ai_role_names();

// The genre row whose alias the text names as whole words (the longest alias wins); none.
const GenreProfile* genre_named_in_text(std::string_view text);
// The part words the text names, each once: known part words in their order, then aliases.
std::vector<std::string> instruments_named_in_text(std::string_view text);
// How much a genre humanises by default, 0..1 (exact genre name).
double genre_default_human(std::string_view genre);
// The pieces between separators, each with its first character upper-cased.
std::vector<std::string> title_case_words(std::string_view text, char separator);

// A progression as written, in numerals, chord names ("Am F C G") or both: the chords that read,
// in order, the tokens they were read from and the tokens that did not read.
struct WrittenProgression {
    std::vector<ProgressionChord> chords;
    std::vector<std::string_view> read;    // one per chord, into the text
    std::vector<std::string_view> unread;  // in the order of the text
};
WrittenProgression read_written_progression(std::string_view text, Key key);

// A progression as numerals in the key, and what was changed to get there.
struct ProgressionCheck {
    std::string numerals;  // empty when fewer than two chords read
    std::vector<std::string> reports;
};
ProgressionCheck progression_check(std::string_view text, bool minor, std::uint8_t tonic);
// The triad, or the seventh chord, on a degree (0..6) of the key.
ProgressionChord diatonic_chord(bool minor, std::uint8_t tonic, std::uint8_t degree, bool seventh);

}  // namespace zunt::daw
