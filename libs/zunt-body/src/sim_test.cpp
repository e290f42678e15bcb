/*
 * Runs the simulation from a prepared rest body and checks its set-up, its progress in chunks and
 * what the readers return. The usual path is sim_begin, then sim_run_step until the steps are
 * done, then mesh_update, which is also what delivers the recording. Most cases use a small grid
 * and 50 steps so that chunk counts can be worked out by hand. Others cover refused set-ups, the
 * memory limit, microphone placement and equal results for different worker counts.
 */
#include "zunt/body/sim.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zunt/body/rest_fixture.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

void give_rest_body(BodyState& st, float h, std::uint32_t up) {
    st.rest = rest_body_fixture(h, up);
}

// A state ready for a run on a coarse grid: one source at the chest.
BodyState small_body(double steps = 50, double mem_every = 8) {
    BodyState st;
    body_state_param_set(st, "steps", steps);
    body_state_param_set(st, "mem_every", mem_every);
    give_rest_body(st, 0.05f, 1);
    body_sources_add(st, 0, 1.3f, 0.05f, 0, 400);
    return st;
}

// A stand-in mesher: one vertex at each node just inside the surface on a row through the body.
BodyMesh node_mesher(const std::vector<float>& phi, const VoxelGrid& g) {
    BodyMesh mesh;
    // Starts at 1 so that phi[i - 1] exists. The condition finds places where a row along x goes
    // from outside to inside.
    for (std::uint64_t i = 1; i < phi.size(); ++i)
        if (phi[i] < 0 && phi[i - 1] >= 0) {
            // Undoes i = x + nx * (y + ny * z). With nx = 10 and ny = 5, index 73 gives x = 3, y =
            // 7 % 5 = 2 and z = 73 / 50 = 1.
            const std::uint64_t x = i % g.nx, y = i / g.nx % g.ny, z = i / (g.nx * g.ny);
            for (auto [c, o] : {std::pair{x, g.ox}, {y, g.oy}, {z, g.oz}})
                mesh.positions.push_back(o + g.h * float(c));
        }
    return mesh;
}

TEST(SimSetUp, DefaultsWithOneSource) {
    BodyState st;
    give_rest_body(st, 0.06f, 2);
    body_sources_add(st, 0, 1.3f, 0, 0, 220);
    const auto total = sim_begin(st);
    ASSERT_TRUE(total) << total.error();
    EXPECT_EQ(*total, 800u);
    const BodySim& sim = *st.sim;
    EXPECT_EQ(sim.mem_every, 8u);
    // The default 800 steps in chunks of 8 make 100 updates, which share a membrane time of 3.
    EXPECT_FLOAT_EQ(sim.dt_mem, 3.0f / 100);
    EXPECT_EQ(sim.reinit_every, 20u);
    EXPECT_TRUE(sim.drive_energy);
    EXPECT_EQ(sim.sim_grid.nx, (st.rest->grid.nx - 1) / 2 + 1);
    EXPECT_FLOAT_EQ(sim.sim_grid.h, 0.12f);
    EXPECT_EQ(sim.wave.mics.size(), 2u);
    // Room for the whole run is reserved at the start, one sample per step.
    EXPECT_EQ(sim.wave.mic_out[0].capacity(), 800u);
    // Solid cells carry the body's density; the membrane starts at rest.
    std::size_t solid = 0;
    // A comparison adds 0 or 1, so this counts the cells that have the body's density of 4.
    for (float d : sim.wave.density) solid += d == 4.0f;
    EXPECT_GT(solid, 10u);
    EXPECT_EQ(sim.membrane.phi, sim.membrane.phi_rest);
    EXPECT_EQ(sim_displacement(st), (std::pair{0.0f, 0.0f}));
}

TEST(SimSetUp, OneUpdateWhenAChunkOutlastsTheRun) {
    // (50 + 63) / 64 = 1 update, which therefore takes the whole membrane time. The single chunk
    // is cut to the 50 steps there are.
    BodyState st = small_body(50, 64);
    ASSERT_TRUE(sim_begin(st));
    EXPECT_FLOAT_EQ(st.sim->dt_mem, 3.0f);
    EXPECT_EQ(sim_run_step(st, 0), (std::pair<std::uint64_t, std::uint64_t>{50, 50}));
    EXPECT_EQ(st.sim->updates, 1u);
}

TEST(SimSetUp, Failures) {
    BodyState st;
    // The rest body's builder's errors come through unchanged.
    body_state_param_set(st, "sr", 96000);
    body_state_param_set(st, "up", 4);
    // No rest body is set yet, so sim_begin has to build one, and the builder refuses this rate.
    const Result<std::uint64_t> refused = sim_begin(st);
    ASSERT_FALSE(refused);
    const std::string& too_large = refused.error();
    EXPECT_TRUE(too_large.starts_with("grid of ")) << too_large;
    EXPECT_TRUE(too_large.ends_with(" cells is too large; lower sr or margin")) << too_large;
    give_rest_body(st, 0.06f, 2);
    // With a rest body in place the next check is reached, the one for sources.
    EXPECT_EQ(sim_begin(st).error(), "add at least one acoustic source");
    EXPECT_EQ(mesh_update(st, node_mesher).error(), "no simulation running");

    // A failed begin leaves the former run and its recording.
    st = small_body();
    ASSERT_TRUE(sim_begin(st));
    sim_run_step(st, 1e9f);
    ASSERT_TRUE(mesh_update(st, node_mesher));
    ASSERT_TRUE(st.recording);
    // A distance of 5 everywhere is far beyond the surface band of 3 * 0.05 = 0.15, so no cell
    // qualifies and the begin fails late, after the grid checks.
    for (float& v : st.rest->sdf) v = 5;
    EXPECT_EQ(sim_begin(st).error(), "body surface not found on the wave grid");
    ASSERT_TRUE(st.sim);
    // The finished run is still there with its 50 steps, because sim_begin writes to the state
    // only on success.
    EXPECT_EQ(st.sim->wave.steps, 50u);
    EXPECT_TRUE(st.recording);
}

TEST(SimSetUp, RunsPastTwoGigabytesAreRefused) {
    // The largest rest grid the builder allows (80,000,000 nodes) at stride 1 would take 3.8 GB;
    // at stride 2, 1.6 GB.
    const VoxelGrid fine{500, 400, 400, 0, 0, 0, 0.01f};
    VoxelGrid coarse = fine;
    // With both grids the same size, a node costs 32 + 16 = 48 bytes.
    EXPECT_EQ(sim_bytes(coarse, fine), 48u * 80000000u);
    EXPECT_GT(sim_bytes(coarse, fine), kSimMaxBytes);
    // Halving each axis leaves 10,000,000 coarse nodes: 0.32 GB for them plus 1.28 GB for the fine
    // grid.
    coarse.nx = 250, coarse.ny = 200, coarse.nz = 200;
    EXPECT_LT(sim_bytes(coarse, fine), kSimMaxBytes);
}

TEST(SimSetUp, TheRecordingComesWithAFinishedRunsMeshUpdate) {
    BodyState st = small_body(50, 8);
    // The flag and the crease are planted so that their clearing can be seen, the flag by
    // sim_begin and the crease by mesh_update.
    st.mesh_from_file = true;
    st.creases.emplace_back();
    ASSERT_TRUE(sim_begin(st));
    EXPECT_FALSE(st.mesh_from_file);
    EXPECT_EQ(sim_run_step(st, 0).first, 8u);  // budget 0: one chunk
    ASSERT_TRUE(mesh_update(st, node_mesher));
    // The mesh was updated after 8 of 50 steps, so there is no recording yet.
    EXPECT_FALSE(st.recording);
    ASSERT_TRUE(st.mesh);
    // One displacement per vertex, against three coordinates each.
    EXPECT_EQ(st.displacement.size() * 3, st.mesh->positions.size());
    EXPECT_TRUE(st.creases.empty());
    EXPECT_EQ(sim_run_step(st, NAN).first, 16u);  // NaN counts as 0
    EXPECT_EQ(sim_run_step(st, INFINITY), (std::pair<std::uint64_t, std::uint64_t>{50, 50}));
    EXPECT_EQ(st.sim->updates, 7u);  // the last chunk is 2 steps
    // Reaching the last step is not enough; the recording waits for the next mesh_update.
    EXPECT_FALSE(st.recording);
    ASSERT_TRUE(mesh_update(st, node_mesher));
    ASSERT_TRUE(st.recording);
    EXPECT_EQ(st.recording->sample_rate, 22050u);
    EXPECT_EQ(st.recording->left, st.sim->wave.mic_out[0]);
    EXPECT_EQ(st.recording->right.size(), 50u);
    EXPECT_EQ(mic_tail(st, 100000).size(), 50u);
    EXPECT_EQ(mic_tail(st, 3), std::vector<float>(st.recording->left.end() - 3,
                                                  st.recording->left.end()));
    const auto [lo, hi] = sim_displacement(st);
    EXPECT_LE(lo, 0.0f);
    EXPECT_GE(hi, 0.0f);
    EXPECT_GT(hi - lo, 0.0f);
    // A new begin drops the recording.
    ASSERT_TRUE(sim_begin(st));
    EXPECT_FALSE(st.recording);
}

TEST(SimSetUp, TheLastChunkEndsWithOneSixPassReinitialisation) {
    BodyState st = small_body(50, 8);
    ASSERT_TRUE(sim_begin(st));
    while (st.sim->wave.steps < 48) body_sim_chunk(*st.sim);
    // Copied at step 48, with one chunk of two steps left. The copy then goes through that chunk
    // by hand while the original uses body_sim_chunk.
    BodySim by_hand = *st.sim;
    ASSERT_TRUE(body_sim_chunk(*st.sim));
    // The order matters: the wave advances first, the drive is computed from it, and the membrane
    // moves by that drive before the closing reinitialisation.
    wave_sim_step(by_hand.wave, 2);
    body_sim_drive(by_hand);
    membrane_update(by_hand.membrane, by_hand.material, by_hand.dt_mem, by_hand.sim_grid,
                    by_hand.drive);
    const std::vector<float> before_final = by_hand.membrane.phi;
    membrane_reinit(by_hand.membrane, 6, by_hand.reinit_band);
    EXPECT_EQ(st.sim->membrane.phi, by_hand.membrane.phi);
    // Without this, the equality above would also hold if the six passes changed nothing.
    EXPECT_NE(st.sim->membrane.phi, before_final);
    // Finished: no more chunks, nothing changes.
    EXPECT_FALSE(body_sim_chunk(*st.sim));
    sim_run_step(st, 0);
    EXPECT_EQ(st.sim->membrane.phi, by_hand.membrane.phi);
}

TEST(SimSetUp, NoSoundOnTheSurfaceGivesNoDrive) {
    for (double mode : {0.0, 1.0}) {
        BodyState st = small_body();
        body_state_param_set(st, "drive_mode", mode);
        ASSERT_TRUE(sim_begin(st));
        // Filled with 7 so that any cell body_sim_drive fails to overwrite shows up. The wave has
        // taken no step, so there is no sound to drive the surface.
        std::fill(st.sim->drive.begin(), st.sim->drive.end(), 7.0f);
        body_sim_drive(*st.sim);
        for (float d : st.sim->drive) ASSERT_EQ(d, 0.0f) << mode;
    }
}

TEST(SimSetUp, MicrophonesStayOutOfTheSponge) {
    const VoxelGrid g{40, 40, 40, -1, 0, -1, 0.05f};  // spans [-1, 0.95] x [0, 1.95] x [-1, 0.95]
    BodyParams p = body_params_default();
    p["sponge"] = 4;  // w = 0.25: x and z within [-0.75, 0.7], y within [0.25, 1.7]
    const auto m = sim_mic_positions(g, {0, 1.9f, 0.6f}, p);
    EXPECT_FLOAT_EQ(m[0][0], 0.09f);
    EXPECT_FLOAT_EQ(m[1][0], -0.09f);
    // The head's y of 1.9 is pulled down to the limit, while the x positions stay as computed,
    // 0.09 to either side.
    EXPECT_FLOAT_EQ(m[0][1], 1.7f);
    EXPECT_FLOAT_EQ(m[0][2], 0.7f);
    p["sponge"] = 30;  // empty interval: the lower bound wins
    const auto e = sim_mic_positions(g, {0, 1, 0}, p);
    // Now w = 31 * 0.05 = 1.55, so x would have to lie between 0.55 and -0.6.
    EXPECT_FLOAT_EQ(e[0][0], -1 + 31 * 0.05f);
    EXPECT_FLOAT_EQ(e[1][1], 31 * 0.05f);
}

TEST(SimSetUp, SameRunForAnyWorkerCount) {
    std::vector<BodySim> runs;
    for (std::size_t workers : {1, 2, 8}) {
        canvas::set_worker_count(workers);
        BodyState st = small_body(24, 8);
        ASSERT_TRUE(sim_begin(st));
        sim_run_step(st, 1e9f);
        runs.push_back(std::move(*st.sim));
    }
    // The count outlives the loop, so it is set to 0 here to keep the last 8 from carrying over
    // into other tests.
    canvas::set_worker_count(0);
    for (const BodySim& r : runs) {
        // Exact equality, not a tolerance: splitting the work differently may not change even the
        // rounding of a result.
        EXPECT_EQ(r.membrane.phi, runs[0].membrane.phi);
        EXPECT_EQ(r.wave.mic_out, runs[0].wave.mic_out);
        EXPECT_EQ(r.drive, runs[0].drive);
    }
}

TEST(SimSetUp, Slices) {
    BodyState st = small_body();
    EXPECT_FALSE(sim_slice(st, 2, 0.5));
    ASSERT_TRUE(sim_begin(st));
    sim_run_step(st, 0);
    const VoxelGrid& g = st.sim->sim_grid;
    const auto& p = st.sim->wave.p;
    const struct {
        std::int64_t axis;
        double pos;
        std::uint64_t w, h;
        // Position 2 is clamped to 1 and picks the last z plane, axis 7 also cuts across z, and
        // NaN picks plane 0.
        std::uint64_t first;  // index in p of the slice's first value
    } cases[] = {
        {2, 2.0, g.nx, g.ny, g.nx * g.ny * (g.nz - 1)},
        {7, -1.0, g.nx, g.ny, 0},
        {0, NAN, g.nz, g.ny, 0},
        {0, 1.0, g.nz, g.ny, g.nx - 1},
        {1, 0.5, g.nx, g.nz, g.nx * static_cast<std::uint64_t>(std::round(0.5 * (g.ny - 1)))},
    };
    for (const auto& c : cases) {
        const auto s = sim_slice(st, c.axis, c.pos);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width, c.w);
        EXPECT_EQ(s->height, c.h);
        ASSERT_EQ(s->values.size(), c.w * c.h);
        EXPECT_EQ(s->values[0], p[c.first]) << c.axis;
    }
    // Across x: a row runs along z.
    const auto s = sim_slice(st, 0, 0.5);
    const std::uint64_t x = static_cast<std::uint64_t>(std::round(0.5 * (g.nx - 1)));
    // Row 1, column 3 of this slice is y = 1, z = 3. Swapped axes would pass the first-value
    // checks at index 0 but fail here.
    EXPECT_EQ(s->values[g.nz + 3], p[x + g.nx * (1 + g.ny * 3)]);
}

}  // namespace
}  // namespace zunt::body
