#pragma once
// The two steps of the style refresh taken under the engine lock, apart from the refresh so that
// its callers need not see the music theory's types (and benchmarks can time them alone).

#include <vector>

#include "theory/style_description.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {
// The caller holds the engine lock. The tracks described: copies
// of the note events of every track that is not an audio track and has any, in track order.
std::vector<StyleTrack> style_tracks_of(const Project& project);
// Stores the story and the fields under "style_story" and "style_fields": an entry of the key
// keeps its place, a missing one is appended.
void style_meta_store(Project& project, StyleDescription description);

}  // namespace zunt::daw
