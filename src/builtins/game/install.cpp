// The game families: the 3D game layer, physics, motion, liquids, AI, glTF. Installed in this
// order.
#include "builtins/registry.hpp"
#include "builtins/subsystems.hpp"

namespace zunt {

void install_game_subsystem(BuiltinTable& t) {
    install_game3d_builtins(t);
    install_physics_builtins(t);
    install_motion_builtins(t);
    install_liquid_builtins(t);
    install_ai_builtins(t);
    install_gltf_builtins(t);
    install_ai_dialog_builtins(t);
}

}  // namespace zunt
