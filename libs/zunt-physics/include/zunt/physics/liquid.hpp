#pragma once
// Public interface: two coloured liquids on a wrapping 2D grid, stepped in the manner of a
// stable-fluids solver (forces, a pressure projection by Gauss-Seidel sweeps, semi-Lagrangian
// advection of the velocities and of both densities), poured in with cone-shaped splats and
// measured for how well they mix. Every field and neighbour table is allocated with the grid, so a
// step never allocates; grids share nothing, so many can be stepped at once, one per worker. All
// arithmetic is in 32-bit floats and a step's result never depends on the thread that ran it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::physics {

struct LiquidGrid {
    // Cell fields, width * height each, row-major (column x of row y at y * width + x).
    std::vector<float> velocity_x, velocity_y;
    std::vector<float> density_a, density_b;
    std::vector<float> scratch1, scratch2;  // copies taken before an advection reads them
    std::vector<float> pressure, divergence;
    // Wrapping neighbours: column 0's previous column is the last one, and so on.
    std::vector<std::uint64_t> prev_col, next_col, prev_row, next_row;
    std::uint64_t width = 2, height = 2;
    float gravity_x = 0.0f, gravity_y = 60.0f;    // +y points to higher rows (down on screen)
    float time = 0.0f;                            // drifts the rainbow colours
    float colour_a[3] = {40.0f, 110.0f, 235.0f};  // red, green, blue on a 0..255 scale
    float colour_b[3] = {240.0f, 175.0f, 45.0f};
    bool rainbow = false;
};

// The most cells a grid may hold (2048 x 2048): a larger request fails instead of exhausting the
// memory.
inline constexpr std::uint64_t kLiquidMaxCells = 4194304;

// A grid of width x height cells, each count raised to at least 2, all fields zero. Fails with
// "grid too large (W x H cells)" past kLiquidMaxCells.
Result<LiquidGrid> liquid_new(std::uint64_t width, std::uint64_t height);

// Pours a cone of liquid B (liquid 1) or A (any other) of height `amount` and radius
// max(radius, 0.5) centred on (x, y); the cone is cut at the grid's edges, it does not wrap.
void liquid_splat(LiquidGrid& g, float x, float y, std::int32_t liquid, float amount, float radius);

// One step of dt: forces, projection, velocity advection, projection, density advection, fading.
void liquid_step(LiquidGrid& g, float dt);

// One step of every grid, each on one worker of the pool; the same results as one by one.
void liquid_step_all(std::span<LiquidGrid> grids, float dt);

// The field at (px, py), bilinear between the four cells around it, wrapping at the edges.
float liquid_read(const LiquidGrid& g, const std::vector<float>& field, float px, float py);

// Of the cells holding more than 0.02 of either liquid, the share holding more than 0.02 of both;
// 0 when none holds any.
float liquid_mix(const LiquidGrid& g);

// The colour 0xRRGGBB of a cell (column and row clamped to the grid): the background (5, 6, 14)
// where there is hardly any liquid, else the two colours blended by amount, or a drifting rainbow.
std::uint32_t liquid_cell_colour(const LiquidGrid& g, std::uint64_t column, std::uint64_t row);

}  // namespace zunt::physics
