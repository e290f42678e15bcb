#pragma once
// The procedural body as the run holds it: one body state, made by the first "body_" call and
// kept until the run ends.

#include "runtime/interp.hpp"
#include "zunt/body/state.hpp"

namespace zunt {

struct BodyRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Body;
    body::BodyState state;
};

}  // namespace zunt
