// The terrain builtins: a patch of the landscape started on its own thread, and its collection.
#include "builtins/game/game3d_bodies.hpp"
#include "builtins/registry.hpp"
#include "runtime/game3d/state.hpp"

namespace zunt::game3d {
namespace {

Value number_list(const std::vector<double>& xs) {
    std::vector<Value> out;
    out.reserve(xs.size());
    for (double x : xs) out.push_back(Value::number(x));
    return Value::list(std::move(out));
}

EvalResult terrain_grid_start(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 4, {0, 0, 1.35, 36});
    // The size is checked before the job starts, so a refused request leaves no job behind. A step
    // of 0 or 0.001 with the default 36 fails here as too large.
    const auto side = terrain_side(p[2], p[3]);
    if (!side) return runtime_error("terrain_grid_start: " + side.error());
    return Value::str(terrain_job_start(game3d_of(st).terrain, p[0], p[1], p[2], p[3], *side));
}

EvalResult terrain_grid_poll(Interp& st, Args& args) {
    const auto grid = terrain_job_poll(*game3d_of(st).terrain, arg_text(args, 0));
    // An empty list means there is no grid to hand over, and it is no error. A poll without an id
    // ends here as well.
    if (!grid) return Value::list({});
    // Scripts read this list by position: centre x, centre z, heights, then the three slope lists.
    // A new entry belongs at the end.
    return Value::list({Value::number(grid->centre_x), Value::number(grid->centre_z),
                        number_list(grid->heights), number_list(grid->slope_x),
                        number_list(grid->slope_y), number_list(grid->slope_z)});
}

using B = BuiltinId;

constexpr BuiltinEntry kTerrainBuiltins[] = {
    {B::terrain_grid_start, terrain_grid_start},
    {B::terrain_grid_poll, terrain_grid_poll},
};

}  // namespace

void add_terrain_builtins(BuiltinTable& t) {
    t.add_all(kTerrainBuiltins);
}

}  // namespace zunt::game3d
