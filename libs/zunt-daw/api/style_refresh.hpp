#pragma once
// The project's description of its own style, kept in its meta entries "style_story" and
// "style_fields" and brought up to date before every save. The note tracks are copied under the
// engine lock, described after it is released (the render thread never waits for the
// description), and the two entries written under it again.

#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// Describes the project again when its edit count has moved since the last description. Takes
// the engine lock itself: the caller must not hold it. Raises neither the edit count nor the
// unsaved-changes flag.
void project_style_refresh(DawState& state, DawEngine& engine);
// Makes the next refresh describe the project whatever its edit count: another project was made
// or opened, and the count did not move for it.
void project_style_forget(DawState& state);

}  // namespace zunt::daw
