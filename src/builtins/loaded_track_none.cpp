// The track lookup of a build without the music engine's track store: no handle selects a track,
// so the track analyses give their empty answers. The store's own lookup takes its place.
#include "builtins/loaded_track.hpp"

namespace zunt {

std::optional<LoadedTrackView> find_loaded_track(Interp&, std::int64_t) {
    return std::nullopt;
}

}  // namespace zunt
