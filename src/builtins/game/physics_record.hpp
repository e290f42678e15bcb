#pragma once
// The game world's simulations as the run holds them: the world of rigid boxes, empty with
// gravity pointing down at the start, the soft balls, the liquid grids and the loaded glTF models;
// all of them only accumulate until the run ends. Script thread only (liquid_step_all lends each
// grid to one worker and waits for them all).

#include <vector>
#include "runtime/interp.hpp"

#include "zunt/physics/gltf_models.hpp"
#include "zunt/physics/liquid.hpp"
#include "zunt/physics/rigid.hpp"
#include "zunt/physics/soft.hpp"

namespace zunt {

struct PhysicsRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Physics;
    physics::RigidWorld rigid;
    std::vector<physics::SoftBody> soft;       // by index, in order of creation
    std::vector<physics::LiquidGrid> liquids;  // likewise
    physics::GltfModelList models;             // loaded glTF models, by index
};

}  // namespace zunt
