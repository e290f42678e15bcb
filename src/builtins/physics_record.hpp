#pragma once
// The game world's simulations as the run holds them: the world of rigid boxes, empty with
// gravity pointing down at the start, whose bodies only accumulate until the run ends. Script
// thread only.

#include "runtime/interp.hpp"
#include "zunt/physics/rigid.hpp"

namespace zunt {

struct PhysicsRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Physics;
    physics::RigidWorld rigid;
};

}  // namespace zunt
