// The sound shaping step of the song build. It does nothing yet: the filter and pump automation
// and the articulation pass join with the articulation builtins.
#include "api_song_build.hpp"

namespace zunt::daw {

void song_build_shaping(DawState& state, const SongShapingInput& input) {
    (void)state;
    (void)input;
}

}  // namespace zunt::daw
