#pragma once
// Choosing the instrument and sound that play a role in a song of some style. Genre lists come
// first, then the role's default list; every candidate whose patch file can be found is checked
// against its measured profile (out-of-tune or clashing sounds drop out), and the part index
// spreads several parts of one role over the candidates that remain.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songgen/sound_profile.hpp"

namespace zunt::daw {

// An instrument kind ("drums", "prism", "synth", "growl", "voice" or "auto") and a sound name
// (empty for "auto": a General MIDI program the caller picks).
struct SoundChoice {
    std::string kind;
    std::string name;
    bool operator==(const SoundChoice&) const = default;
};

// Where the choice finds patch files and their profiles: the folder that holds "instruments"
// (empty: the working directory) and the catalogue's answer for a patch path. The default is the
// working directory and the process's catalogue.
struct SoundWorld {
    std::filesystem::path root;
    std::function<std::optional<SoundProfile>(const std::string& path)> profile;
};
const SoundWorld& default_sound_world();

// The genre list of a style and role (exact words), or an empty span when there is none.
std::span<const SoundChoice> genre_sound_list(std::string_view style, std::string_view role);
// The default list of a role (exact word); ("prism", "Supersaw Lead") for any other word.
std::span<const SoundChoice> default_sound_list(std::string_view role);

SoundChoice choose_sound_for_role(std::string_view style, std::string_view role,
                                  std::uint64_t part_index, double bpm,
                                  const SoundWorld& world = default_sound_world());
// The candidates without a patch file or whose patch fits the role, in order; the whole list when
// none stays. An "auto" candidate always stays.
std::vector<SoundChoice> filter_fitting_sounds(std::string_view role,
                                               std::span<const SoundChoice> candidates,
                                               const SoundWorld& world = default_sound_world());
// Whether the measured sound of a patch file suits the role; a sound without a profile fits.
bool sound_fits_role(std::string_view role, const std::string& patch_path,
                     const SoundWorld& world = default_sound_world());
// The same test on a profile in hand.
bool profile_fits_role(std::string_view role, const SoundProfile& profile);

}  // namespace zunt::daw
