// The 3D game layer: claims every "tm_", "coll_" and "pfx_" name.
#include <fmt/format.h>

#include "builtins/registry.hpp"

namespace zunt {
namespace {

BridgeResult game3d_call(Interp&, std::string_view name, Args&) {
    return EvalResult::runtime(fmt::format("unknown game3d builtin '{}'", name));
}

}  // namespace

void install_game3d_builtins(BuiltinTable& t) {
    t.game_bridge = game3d_call;
}

}  // namespace zunt
