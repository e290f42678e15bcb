#pragma once
// Public interface: the rest-body cache. Meshing, simulating and listening all start from the body
// at rest sampled as a signed distance grid; it is built once, on first need, from the active
// model's enabled parts or the parametric humanoid, and kept until a change of what it depends on
// drops it.

#include <optional>
#include <utility>
#include <vector>

#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// Builds the cache when it is absent; does nothing when it is present. On failure the state is
// unchanged and the message says why.
Result<void> rest_body_ensure(BodyState& st);

// The active model's enabled geometry scaled to the "height" parameter, standing on y = 0 and
// centred on the y axis, with its joints moved alike; none when no model is active.
std::optional<std::pair<std::vector<float>, std::vector<BodyJoint>>> rest_body_soup(
    const BodyState& st);

}  // namespace zunt::body
