// The 3D game layer's bridge: claims every "tm_", "coll_" and "pfx_" name and selects the body by
// the name's length, then its exact text. A name with these prefixes that no body has fails here,
// so none of them ever reaches the name table.
#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "builtins/game/game3d_bodies.hpp"
#include "builtins/registry.hpp"

namespace zunt {
namespace {

struct GameBuiltin {
    std::string_view name;
    BuiltinFn fn;
};

constexpr GameBuiltin kGameBuiltins[] = {
    {"tm_load", game3d::tm_load},
    {"tm_groups", game3d::tm_groups},
    {"tm_group", game3d::tm_group},
    {"tm_group_name", game3d::tm_group_name},
    {"tm_group_tris", game3d::tm_group_tris},
    {"tm_voice", game3d::tm_voice},
    {"tm_bounds", game3d::tm_bounds},
    {"tm_edges", game3d::tm_edges},
    {"tm_wall_spots", game3d::tm_wall_spots},
    {"tm_tex_load", game3d::tm_tex_load},
    {"tm_glyph", game3d::tm_glyph},
    {"tm_tex_count", game3d::tm_tex_count},
    {"tm_draw", game3d::tm_draw},
    {"tm_hole", game3d::tm_hole},
    {"tm_ripple", game3d::tm_ripple},
    {"tm_ripple_use", game3d::tm_ripple_use},
    {"tm_ripple_clear", game3d::tm_ripple_clear},
    {"tm_quad", game3d::tm_quad},
    {"tm_billboard", game3d::tm_billboard},
    {"tm_sprite", game3d::tm_sprite},
    {"tm_fov", game3d::tm_fov},
    {"pfx_emit", game3d::pfx_emit},
    {"pfx_burst", game3d::pfx_burst},
    {"pfx_rain", game3d::pfx_rain},
    {"pfx_step", game3d::pfx_step},
    {"pfx_draw", game3d::pfx_draw},
    {"pfx_max", game3d::pfx_max},
    {"pfx_clear", game3d::pfx_clear},
    {"pfx_count", game3d::pfx_count},
    {"coll_build", game3d::coll_build},
    {"coll_tris", game3d::coll_tris},
    {"coll_ray", game3d::coll_ray},
    {"coll_sphere", game3d::coll_sphere},
};

BridgeResult game3d_call(Interp& st, std::string_view name, Args& args) {
    for (const GameBuiltin& b : kGameBuiltins)
        if (b.name.size() == name.size() && b.name == name) return b.fn(st, args);
    return EvalResult::runtime(fmt::format("unknown game3d builtin '{}'", name));
}

}  // namespace

void install_game3d_builtins(BuiltinTable& t) {
    t.game_bridge = game3d_call;
    game3d::add_terrain_builtins(t);
}

}  // namespace zunt
