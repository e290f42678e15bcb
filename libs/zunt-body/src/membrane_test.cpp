/*
 * Drives a signed field, negative inside a sphere, through the membrane calls and checks where its
 * surface goes and how steep the field is there. The usual path is membrane_new on a sampled
 * sphere, then membrane_update with a drive value per node, then membrane_reinit to bring the
 * slope back to 1. plain_update and plain_reinit redo the last two over the whole grid, and their
 * results must equal the library's floats exactly, so a change of arithmetic on one side has to be
 * matched on the other. The helpers count on 32 nodes a side; the gradient test brings its own
 * grid of 48.
 */
#include "zunt/body/membrane.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

constexpr float kMembraneH = 0.02f;
// near_face and the plain passes write this grid's strides as 32 and 1024, so another size here
// means changing them too.
const VoxelGrid kMembraneGrid{32, 32, 32, 0, 0, 0, kMembraneH};

// `scale` times the distance to a sphere of `radius` cells about `centre` (cells) on n³ nodes.
std::vector<float> membrane_sphere(float radius, float centre, float scale = 1,
                                   std::uint64_t n = 32) {
    std::vector<float> phi;
    // x runs fastest, so node (x, y, z) lands at x + n * y + n * n * z, the order the index
    // arithmetic below takes apart again.
    for (std::uint64_t z = 0; z < n; ++z)
        for (std::uint64_t y = 0; y < n; ++y)
            for (std::uint64_t x = 0; x < n; ++x) {
                const float dx = float(x) - centre, dy = float(y) - centre, dz = float(z) - centre;
                // With scale 1 the slope is 1 and the value is a true distance; another scale
                // keeps the zero surface in place but makes the field too steep or too shallow.
                phi.push_back(scale * kMembraneH *
                              (std::sqrt(dx * dx + dy * dy + dz * dz) - radius));
            }
    return phi;
}

std::size_t inside(const Membrane& m) {
    std::size_t n = 0;
    // A node exactly on the surface has value 0 and counts as outside.
    for (float v : m.phi) n += v < 0;
    return n;
}

MembraneParams pushy() {
    MembraneParams mp;
    // relief * coupling is 0.3, so a drive d pushes with 0.3 * (d - threshold), while the low
    // stiffness leaves little pull back to the rest field.
    mp.relief = 0.06f;
    mp.coupling = 5;
    mp.stiffness = 0.01f;
    return mp;
}

bool near_face(std::size_t i) {
    const std::size_t x = i % 32, y = i / 32 % 32, z = i / 1024;
    // Holds for coordinates 0, 1, 30 and 31. The plain passes skip these nodes, which is also what
    // keeps their reads at i ± 1024 inside the arrays.
    auto edge = [](std::size_t c) { return c < 2 || c + 2 >= 32; };
    return edge(x) || edge(y) || edge(z);
}

TEST(Membrane, ConstantOutwardDriveGrows) {
    Membrane m = membrane_new(kMembraneGrid, membrane_sphere(8, 15.5f));
    const std::vector<float> drive(32 * 32 * 32, 1.0f);
    std::size_t before = inside(m);
    for (int i = 0; i < 6; ++i) {
        membrane_update(m, pushy(), 0.02f, kMembraneGrid, drive);
        const std::size_t now = inside(m);
        EXPECT_GT(now, before) << i;
        before = now;
    }
    // A drive below the threshold shrinks it.
    MembraneParams back = pushy();
    // The push becomes 0.3 * (1 - 3) = -0.6: the field rises and nodes leave the inside. At slope
    // 1 a time of 0.05 moves the surface about 0.03, or one and a half cells.
    back.threshold = 3;
    membrane_update(m, back, 0.05f, kMembraneGrid, drive);
    EXPECT_LT(inside(m), before);
}

TEST(Membrane, NodesNearTheFacesNeverChange) {
    // A sphere through every face, so the band reaches them.
    const std::vector<float> start = membrane_sphere(16, 15.5f);
    Membrane m = membrane_new(kMembraneGrid, start);
    const std::vector<float> drive(32 * 32 * 32, 2.0f);
    membrane_update(m, pushy(), 0.05f, kMembraneGrid, drive);
    membrane_reinit(m, 5, 6);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (near_face(i)) {
            // Exact equality is meant: these nodes are to be copied, not recomputed to something
            // close.
            EXPECT_EQ(m.phi[i], start[i]) << i;
        }
        changed += m.phi[i] != start[i];
    }
    // Without this the test would also pass if the two calls did nothing.
    EXPECT_GT(changed, 1000u);
}

TEST(Membrane, ReinitialisationGivesUnitGradientInTheBand) {
    // Too steep and too shallow a field around a sphere of 14 cells; the first-order scheme's own
    // error grows as the curvature radius shrinks towards a few cells.
    const std::uint64_t n = 48, layer = n * n;
    const VoxelGrid grid{n, n, n, 0, 0, 0, kMembraneH};
    for (float scale : {1.5f, 0.5f}) {
        Membrane m = membrane_new(grid, membrane_sphere(14, 23.5f, scale, n));
        // A pass advances by 0.3 of a cell, as plain_reinit shows, so 60 passes carry the
        // correction about 18 cells, well past the band of 8.
        membrane_reinit(m, 60, 8);
        std::size_t checked = 0;
        for (std::size_t i = 0; i < m.phi.size(); ++i) {
            // Nodes within 3 cells of the surface lie at most about 17 cells from the centre at
            // 23.5, so the neighbours read below exist without a bounds check.
            if (std::fabs(m.phi[i]) >= 3 * kMembraneH) continue;
            const float gx = m.phi[i + 1] - m.phi[i - 1], gy = m.phi[i + n] - m.phi[i - n],
                        gz = m.phi[i + layer] - m.phi[i - layer];
            const float grad = std::sqrt(gx * gx + gy * gy + gz * gz) / (2 * kMembraneH);
            EXPECT_NEAR(grad, 1.0f, 0.05f) << scale << " " << i;
            ++checked;
        }
        // The shell between radii 11 and 17 holds about 15,000 nodes; the bound shows that the
        // loop really tested them.
        EXPECT_GT(checked, 10000u);
        // The surface stays where it was, within a cell: node 9 is outside, node 10 inside.
        const std::size_t row = 23 * n + 23 * layer;
        EXPECT_GT(m.phi[row + 9], 0.0f);
        EXPECT_LT(m.phi[row + 10], 0.0f);
    }
}

// The passes written plainly: every node of the grid, every pass, the drive sampled each time.
void plain_update(Membrane& m, const MembraneParams& mp, float dt_mem,
                  std::span<const float> drive) {
    const float h = m.grid.h;
    // The floor keeps the division below finite when tension or relief is 0.
    const float t0 = std::max(mp.tension * mp.relief, 1e-9f);
    // The longest stable step: the smaller of a limit for the spreading term and one for the pull
    // to rest. With tension 1, relief 0.06 and h 0.02 it is 0.0008, so a time of 0.03 takes 38
    // steps.
    const float limit = std::min(0.12f * h * h / t0, 0.5f / std::max(mp.stiffness, 1e-6f));
    const auto n = static_cast<std::uint64_t>(std::clamp(std::ceil(dt_mem / limit), 1.0f, 96.0f));
    const float dt = dt_mem / static_cast<float>(n);
    // Once the count is capped at 96, dt can exceed the limit, so both strengths are cut to what
    // dt can bear. In the example above a time of 0.1 would want 125 steps; with 96, t drops from
    // 0.06 to about 0.046.
    const float t = std::min(0.12f * h * h / dt, t0), k = std::min(mp.stiffness, 0.9f / dt);
    for (std::uint64_t step = 0; step < n; ++step) {
        for (std::size_t i = 0; i < m.phi.size(); ++i) {
            const float p = m.phi[i];
            // Skipped nodes are copied too, because the swap turns phi_next into the field the
            // next step reads.
            m.phi_next[i] = p;
            if (near_face(i) || std::fabs(p) > mp.band * h) continue;
            // How far the surface has moved out from rest: positive where phi has fallen below
            // phi_rest. Taking the Laplacian of this, not of phi, means the rest shape's own
            // curvature causes no force.
            auto d = [&](std::size_t j) { return m.phi_rest[j] - m.phi[j]; };
            const float lap = (d(i - 1) + d(i + 1) + d(i - 32) + d(i + 32) + d(i - 1024) +
                               d(i + 1024) - 6.0f * d(i)) /
                              (h * h);
            // Multiplying and then dividing by h need not give back c exactly in float;
            // simplifying it could shift the sample and break the exact comparison.
            auto at = [h](std::size_t c) { return h * float(c) / h; };  // node in coarse units
            const float dr =
                grid_sample(kMembraneGrid, drive, {at(i % 32), at(i / 32 % 32), at(i / 1024)});
            const float f = t * lap + mp.relief * mp.coupling * (dr - mp.threshold) - k * d(i);
            const float gx = m.phi[i + 1] - m.phi[i - 1], gy = m.phi[i + 32] - m.phi[i - 32],
                        gz = m.phi[i + 1024] - m.phi[i - 1024];
            // A positive f lowers phi and so moves the surface outward, at a speed scaled by the
            // local slope.
            m.phi_next[i] = p - dt * (std::sqrt(gx * gx + gy * gy + gz * gz) / (2.0f * h)) * f;
        }
        std::swap(m.phi, m.phi_next);
    }
}

void plain_reinit(Membrane& m, int iterations, float band) {
    const float h = m.grid.h;
    // The signs come from the field as it was before the first pass, so they stay fixed while phi
    // changes.
    const std::vector<float> s0 = m.phi;
    for (int it = 0; it < iterations; ++it) {
        for (std::size_t i = 0; i < m.phi.size(); ++i) {
            const float p = m.phi[i];
            m.phi_next[i] = p;
            if (near_face(i) || std::fabs(p) > band * h) continue;
            // A softened sign: near 0 at the surface, 0.71 at one cell's distance, close to 1
            // further out. The small values hold the surface in place.
            const float s = s0[i] / std::sqrt(h * h + s0[i] * s0[i]);
            float sum = 0;
            for (std::size_t step : {1, 32, 1024}) {
                const float a = (p - m.phi[i - step]) / h, b = (m.phi[i + step] - p) / h;
                // Upwind choice: the slope is taken from the side facing the surface. Outside with
                // a slope of 1.5, a and b are both 1.5 and a² = 2.25 is used, so p is lowered. At
                // s = 0 the branch does not matter, since the change is multiplied by s.
                sum += s > 0 ? std::max(std::max(a, 0.0f) * std::max(a, 0.0f),
                                        std::min(b, 0.0f) * std::min(b, 0.0f))
                             : std::max(std::min(a, 0.0f) * std::min(a, 0.0f),
                                        std::max(b, 0.0f) * std::max(b, 0.0f));
            }
            m.phi_next[i] = p - 0.3f * h * s * (std::sqrt(sum) - 1.0f);
        }
        std::swap(m.phi, m.phi_next);
    }
}

// Passing over the band's spans alone gives bit for bit what passing over every node gives.
TEST(Membrane, BandSpansMatchWholeGridPasses) {
    std::vector<float> drive(32 * 32 * 32);
    // The sine gives drives of both signs, so parts of the surface are pushed out and others in.
    for (std::size_t i = 0; i < drive.size(); ++i) drive[i] = 1.5f * std::sin(0.003f * float(i));
    Membrane fast = membrane_new(kMembraneGrid, membrane_sphere(9, 14.2f, 1.3f));
    Membrane plain = fast;
    MembraneParams mp = pushy();
    // Bands that grow and shrink between operations, odd and even pass counts.
    const float update_band[] = {6, 2, 4}, reinit_band[] = {2, 6, 3};
    const int reinit_passes[] = {3, 2, 1};
    for (int round = 0; round < 3; ++round) {
        mp.band = update_band[round];
        membrane_update(fast, mp, 0.04f, kMembraneGrid, drive);
        plain_update(plain, mp, 0.04f, drive);
        // Stops at the first difference, as later rounds would start from fields that already
        // disagree.
        ASSERT_EQ(fast.phi, plain.phi) << round;
        membrane_reinit(fast, reinit_passes[round], reinit_band[round]);
        plain_reinit(plain, reinit_passes[round], reinit_band[round]);
        ASSERT_EQ(fast.phi, plain.phi) << round;
    }
    // Two passes that both left the field alone would agree as well; this rules that out.
    EXPECT_NE(fast.phi, fast.phi_rest);
}

TEST(Membrane, SameFieldsForAnyWorkerCount) {
    std::vector<std::vector<float>> out;
    std::vector<float> drive(32 * 32 * 32);
    for (std::size_t i = 0; i < drive.size(); ++i) drive[i] = std::sin(0.01f * float(i));
    for (std::size_t workers : {1, 2, 8}) {
        canvas::set_worker_count(workers);
        Membrane m = membrane_new(kMembraneGrid, membrane_sphere(9, 14.2f, 1.3f));
        membrane_update(m, pushy(), 0.03f, kMembraneGrid, drive);
        membrane_reinit(m, 3, 6);
        out.push_back(m.phi);
    }
    // The setting outlives the loop, so it is put back to 0 for whatever test runs next.
    canvas::set_worker_count(0);
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(out[2], out[0]);
}

}  // namespace
}  // namespace zunt::body
