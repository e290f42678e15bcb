#pragma once
// The loaded music tracks as the analysis builtins read them: a track's mono samples and rate,
// and the music player's position, which music_fft and music_fft_groups take their frame from.
// The tracks themselves belong to the music engine's builtins (music_load appends them; a track's
// handle is its index); the analyses only look one up for the length of a call.

#include <cstdint>
#include <optional>
#include <span>

#include "runtime/interp.hpp"

namespace zunt {

struct LoadedTrackView {
    std::span<const float> mono;    // the track's mono samples, valid for the builtin's call
    std::uint32_t sample_rate = 0;  // the track's own rate
    double position = 0;            // music_pos: the player's position in seconds, 0 without one
};

// The track of a handle already truncated to an integer, or nothing for a negative handle or one
// not below the number of loaded tracks.
std::optional<LoadedTrackView> find_loaded_track(Interp& st, std::int64_t handle);

}  // namespace zunt
