#pragma once
// The "daw_song_" builtins: the genre list, a song plan from a request (as text, without touching
// the project), the texts with which a language model steers the plan, and the descriptions of a
// reference recording and of a guide file. Reference recordings are measured once per path and
// kept for the whole run.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "songgen/song_request.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// Where a builtin's arguments hold the request's reference path, seed, guide path, guide strength
// and length setting.
struct SongRequestPlaces {
    std::size_t reference, seed, guide, strength, length;
};
// Fills those fields of the request from the arguments: the reference profile kept for the path
// (none for a path never measured) is copied into `reference`, which the request then points to;
// the seed is at least 1.
void song_request_fill(SongRequest& request, std::optional<ReferenceProfile>& reference,
                       std::span<const DawValue> args, SongRequestPlaces at);

DawResult daw_song_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

// "Roles: " and every role with its description ("drums = a drum kit; ..."), closed by ".".
std::string roles_text();
// The system text of a model that plans songs: the instrument catalogue and the roles text.
const std::string& song_model_system_text();
// The user text for a description and lyrics: what to fill in and the answer's template.
std::string song_model_prompt_text(std::string_view description, std::string_view lyrics);

}  // namespace zunt::daw
