#pragma once
// Inside the script API: the dispatcher of the "daw_kar_" family (the project's lyric tracks and
// karaoke lines, karaoke files written into a folder, ffmpeg's path and a font file's family).

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_kar_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

// A comma-separated list of track indices: pieces trimmed, each an unsigned decimal with an
// optional '+'; other pieces are skipped, order and repeats kept.
std::vector<std::size_t> karaoke_track_list(std::string_view text);

}  // namespace zunt::daw
