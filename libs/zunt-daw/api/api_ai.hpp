#pragma once
// The sound palette a language model is shown before it picks roles for a song's parts, and the
// few words that describe how one patch sounds. Both read patch folders and the sound catalogue
// only: they take no lock and touch neither the project nor the engine.

#include <span>
#include <string>
#include <string_view>

#include "songgen/sound_choice.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// The instrument's name for a kind word ("prism" is "Zunt Prism"); "a sampler" for other words.
std::string_view instrument_label(std::string_view kind);

// The instrument catalogue, the roles with their descriptions, and one line per role naming the
// instrument and sound a song of this style would give it, with the sound's measured character
// ("in tune" is taken for granted and left out).
std::string ai_palette_prompt(std::string_view style,
                              const SoundWorld& world = default_sound_world());

// Argument 1 of a builtin call as the label, and "{label} ({words})" when the catalogue holds a
// profile for the patch file; the label alone otherwise.
std::string sound_profile_text(std::span<const DawValue> args, const std::string& patch_path,
                               const SoundWorld& world = default_sound_world());

}  // namespace zunt::daw
