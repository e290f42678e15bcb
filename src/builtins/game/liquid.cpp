// Liquid builtins: the run's two-liquid grids, poured, stepped one by one or all at once on the
// worker pool, measured and painted flat or onto a surface. Arguments are read in full before
// anything changes; an index past the last grid is no error: the call does nothing and answers
// its default.
#include <cstdint>
#include <span>
#include <vector>

#include "builtins/game/physics_record.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/physics/liquid.hpp"
#include "zunt/raster/liquid_paint.hpp"

namespace zunt {
namespace {

using canvas::to_f32;
using physics::LiquidGrid;

// The list belongs to the run's PhysicsRecord and is only appended to. A grid's script index is
// its position here, so removing or reordering elements would make scripts address the wrong grid.
// liquid_new may reallocate the list, so a pointer or reference to a grid must not be kept across
// a creation.
std::vector<LiquidGrid>& grids_of(Interp& st) {
    return record_of<PhysicsRecord>(st).liquids;
}

// The grid at an index, or null past the last one.
LiquidGrid* grid_at(Interp& st, double index) {
    std::vector<LiquidGrid>& grids = grids_of(st);
    // Negative numbers read as 0 and fractions are dropped, so 0.7 and -2 both reach grid 0 and
    // only the upper bound needs a test.
    const std::uint64_t i = to_unsigned(index);
    return i < grids.size() ? &grids[i] : nullptr;
}

// The callable holds a reference to the grid, not a copy, so it must be used up before the grid
// list can grow or go away.
raster::CellColour colours_of(const LiquidGrid& g) {
    return [&g](std::uint64_t column, std::uint64_t row) {
        return physics::liquid_cell_colour(g, column, row);
    };
}

EvalResult liquid_new(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 2, {64.0, 64.0});
    Result<LiquidGrid> g = physics::liquid_new(to_unsigned(n[0]), to_unsigned(n[1]));
    // Failing here leaves the list untouched, so a refused size uses up no index and the next grid
    // created gets it.
    if (!g) return runtime_error("liquid_new: " + g.error());
    std::vector<LiquidGrid>& grids = grids_of(st);
    grids.push_back(std::move(*g));
    return Value::number(static_cast<double>(grids.size() - 1));
}

// The liquid number is truncated, so 1.9 pours liquid 1. A call that stops after it uses 1 and 4
// for the last two values.
EvalResult liquid_splat(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 6, {0.0, 0.0, 0.0, 0.0, 1.0, 4.0});
    if (LiquidGrid* g = grid_at(st, n[0]))
        physics::liquid_splat(*g, to_f32(n[1]), to_f32(n[2]), to_i32(n[3]), to_f32(n[4]),
                              to_f32(n[5]));
    return Value::unit();
}

EvalResult liquid_step(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 2, {0.0, 0.016});
    if (LiquidGrid* g = grid_at(st, n[0])) physics::liquid_step(*g, to_f32(n[1]));
    return Value::unit();
}

// Takes no index: one time step applies to each grid, with the same result as calling liquid_step
// on them one by one. Without grids it does nothing.
EvalResult liquid_step_all(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(dt, args, 0, 0.016);
    physics::liquid_step_all(grids_of(st), to_f32(dt));
    return Value::unit();
}

// Both components are overwritten. A left-out one gets its default instead of keeping its value,
// so liquid_gravity(0, 5) sets (5, 60).
EvalResult liquid_gravity(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 3, {0.0, 0.0, 60.0});
    if (LiquidGrid* g = grid_at(st, n[0])) {
        g->gravity_x = to_f32(n[1]);
        g->gravity_y = to_f32(n[2]);
    }
    return Value::unit();
}

// Only values above a half switch it on: 0.5 turns the rainbow off, 0.6 turns it on, and a missing
// second argument counts as 1.
EvalResult liquid_rainbow(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 2, {0.0, 1.0});
    if (LiquidGrid* g = grid_at(st, n[0])) g->rainbow = canvas::on_by_half(n[1]);
    return Value::unit();
}

EvalResult liquid_set_colors(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 7, {0.0, 40.0, 110.0, 235.0, 240.0, 175.0, 45.0});
    if (LiquidGrid* g = grid_at(st, n[0])) {
        for (int k = 0; k < 3; ++k) {
            // Colour A comes from n[1] to n[3] and colour B from n[4] to n[6]. With
            // liquid_set_colors(0, 100, 0, 0), A becomes (100, 0, 0) and B goes back to its
            // default (240, 175, 45).
            g->colour_a[k] = to_f32(n[1 + k]);
            g->colour_b[k] = to_f32(n[4 + k]);
        }
    }
    return Value::unit();
}

// A missing grid answers 0, which a grid holding one liquid also gives, so scripts can't tell the
// two apart.
EvalResult liquid_mix(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, 0.0);
    const LiquidGrid* g = grid_at(st, index);
    return Value::number(g ? static_cast<double>(physics::liquid_mix(*g)) : 0.0);
}

// The last argument is the cell's side in pixels: a 3 x 2 grid drawn at (1, 2) with the default 4
// covers x 1 to 12 and y 2 to 9. A side of 0 paints one pixel per cell.
EvalResult liquid_draw(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0.0, 0.0, 0.0, 4.0});
    if (const LiquidGrid* g = grid_at(st, n[0]))
        raster::liquid_draw(gfx_of(st), g->width, g->height, colours_of(*g), to_i32(n[1]),
                            to_i32(n[2]), to_i32(n[3]));
    return Value::unit();
}

EvalResult liquid_draw_surface(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 7, {0.0, 1.0, 0.0, 0.0, 0.0, 2.0, 3.0});
    if (const LiquidGrid* g = grid_at(st, n[0])) {
        // The surface is filled by position, so the argument order must follow its fields: kind,
        // three coordinates, then two more numbers.
        const raster::LiquidSurface s{
            to_i32(n[1]), {to_f32(n[2]), to_f32(n[3]), to_f32(n[4])}, to_f32(n[5]), to_f32(n[6])};
        raster::liquid_draw_surface(gfx_of(st), s, g->width, g->height, colours_of(*g));
    }
    return Value::unit();
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kLiquidBuiltins[] = {
    {B::liquid_new, liquid_new},
    {B::liquid_splat, liquid_splat},
    {B::liquid_step, liquid_step},
    {B::liquid_step_all, liquid_step_all},
    {B::liquid_gravity, liquid_gravity},
    {B::liquid_rainbow, liquid_rainbow},
    {B::liquid_set_colors, liquid_set_colors},
    {B::liquid_mix, liquid_mix},
    {B::liquid_draw, liquid_draw},
    {B::liquid_draw_surface, liquid_draw_surface},
};
// clang-format on

}  // namespace

void install_liquid_builtins(BuiltinTable& t) {
    t.add_all(kLiquidBuiltins);
}

}  // namespace zunt
