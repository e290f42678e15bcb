#pragma once
// The language-model texts about an imported song and the reading of the model's answers: the role
// question with its worked example, the genre question, and the readers of a role answer and of a
// genre answer. The readers take any text (reasoning blocks, prose around the JSON, loose JSON) and
// never fail; the questions begin with the song's description.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interchange/music_import.hpp"

namespace zunt::daw {

// How an imported track reads here: a General MIDI program set (a melodic track), a drum track
// (the percussion channel, or a tracker sample guessed to be a drum) and its own sample.
inline bool imported_has_program(const ImportedTrack& t) {
    return t.melodic;
}
inline bool imported_is_drum(const ImportedTrack& t) {
    return t.percussive || (!t.melodic && t.channel == 9);
}

// The 20 genre words a model answers the genre question with, in the order that settles ties.
std::span<const std::string_view> ai_genre_names();
// Words joined with ", ", as the questions list them.
std::string ai_words_text(std::span<const std::string_view> words);

// What a role answer says. A part may be named more than once; readers take its first pair.
struct AiImportAnswer {
    std::string style;
    std::vector<std::pair<std::uint64_t, std::string>> roles;
    std::vector<std::pair<std::uint64_t, std::string>> samples;
};
AiImportAnswer ai_import_answer(std::string_view answer);

// The text between the two double quotes that follow the first `key` (no escapes); none when the
// key or either quote is missing.
std::optional<std::string_view> quoted_after_key(std::string_view text, std::string_view key);

// The sentence the role question ends with when the song has a drum part.
extern const std::string_view kAiDrumSentence;
// The worked answer to the example's role question.
extern const std::string_view kAiExampleAnswer;

// The role question for a song read from the file named `file_name`.
std::string ai_role_prompt(std::string_view file_name, const ImportedSong& song);
// The five-part example song ("Kit", "Bass", "Chords", "Melody", "Part 5" at 126 bpm).
ImportedSong ai_example_song();
// The example's role question under the name "example.mid", and its worked answer.
std::pair<std::string, std::string> ai_example_texts();

std::string ai_genre_prompt(std::string_view file_name, const ImportedSong& song);
// The longest genre word the answer names (after its "genre" key when it has one); none.
std::optional<std::string_view> ai_parse_genre(std::string_view answer);

}  // namespace zunt::daw
