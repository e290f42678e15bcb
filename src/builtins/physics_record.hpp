#pragma once
// The game world's simulations as the run holds them: the world of rigid boxes, empty with
// gravity pointing down at the start, and the soft balls; bodies of both only accumulate until the
// run ends. Script thread only.

#include <vector>
#include "runtime/interp.hpp"

#include "zunt/physics/rigid.hpp"
#include "zunt/physics/soft.hpp"

namespace zunt {

struct PhysicsRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Physics;
    physics::RigidWorld rigid;
    std::vector<physics::SoftBody> soft;  // by index, in order of creation
};

}  // namespace zunt
