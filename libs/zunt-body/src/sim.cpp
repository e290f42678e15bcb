// A run made from the body state, and the readers scripts use.
#include "zunt/body/sim.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "zunt/body/rest_body.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body {
namespace {

float param_f32(const BodyParams& p, std::string_view name) {
    return canvas::to_f32(body_params_get(p, name));
}

// A count parameter rounded half away from zero (saturating, negatives 0), at least 1.
std::uint64_t param_count(const BodyParams& p, std::string_view name) {
    // The lower limit of 1 matters to sim_begin, which divides by mem_every and by the update
    // count derived from both step counts.
    return std::max<std::uint64_t>(canvas::round_sat<std::uint64_t>(body_params_get(p, name)), 1);
}

// Without a joint named "head" the first joint stands in; null comes back just for an empty list.
// The pointer refers into the caller's vector and lasts only as long as that does.
const SkeletonJoint* head_joint(const std::vector<SkeletonJoint>& joints) {
    for (const SkeletonJoint& j : joints)
        if (j.name == "head") return &j;
    return joints.empty() ? nullptr : &joints.front();
}

}  // namespace

// The pair sits mic_sep apart along x, the +x one first, and mic_dist from the head towards +z.
// Each coordinate is then limited on its own, so near a wall the spacing can shrink.
std::array<std::array<float, 3>, 2> sim_mic_positions(const VoxelGrid& g, std::array<float, 3> head,
                                                      const BodyParams& params) {
    const float half_sep = param_f32(params, "mic_sep") / 2.0f;
    const float dist = param_f32(params, "mic_dist");
    // One cell more than the sponge's thickness, so a microphone at the limit still stands clear
    // of the layer.
    const float w = (param_f32(params, "sponge") + 1.0f) * g.h;
    const std::array<float, 3> origin = {g.ox, g.oy, g.oz};
    const std::array<std::uint64_t, 3> n = {g.nx, g.ny, g.nz};
    auto keep_inside = [&](std::array<float, 3> p) {
        for (int k = 0; k < 3; ++k) {
            const float lo = origin[k] + w;
            const float hi = origin[k] + static_cast<float>(n[k] - 1) * g.h - w;
            // The order of min and max decides the case where the sponge fills the grid and hi <
            // lo: the result is then lo. std::clamp would be undefined there.
            p[k] = std::max(std::min(p[k], hi), lo);
        }
        return p;
    };
    return {keep_inside({head[0] + half_sep, head[1], head[2] + dist}),
            keep_inside({head[0] - half_sep, head[1], head[2] + dist})};
}

std::uint64_t sim_bytes(const VoxelGrid& coarse, const VoxelGrid& fine) {
    // Summing in double keeps huge node counts from wrapping around and slipping under the limit;
    // the conversion back saturates.
    const double bytes = 32.0 * static_cast<double>(grid_node_count(coarse)) +
                         16.0 * static_cast<double>(grid_node_count(fine));
    return canvas::trunc_sat<std::uint64_t>(bytes);
}

// The new run is built in locals and moved into the state only at the end, so a failed call leaves
// the former run and its recording in place. On success it returns the total number of steps.
Result<std::uint64_t> sim_begin(BodyState& st) {
    if (auto r = rest_body_ensure(st); !r) return std::unexpected(r.error());
    if (!st.rest) return std::unexpected("rest body missing");
    if (st.recipe.sources.empty()) return std::unexpected("add at least one acoustic source");
    const RestBodyCache& rest = *st.rest;
    const VoxelGrid& fine = rest.grid;
    // The later lookups index sdf by these dimensions, and the n - 1 below must not wrap for an
    // empty axis.
    if (rest.sdf.size() != grid_node_count(fine) || fine.nx < 2 || fine.ny < 2 || fine.nz < 2)
        return std::unexpected("rest body missing");

    const std::uint64_t s = std::max<std::uint32_t>(rest.up, 1);
    VoxelGrid coarse = fine;
    // The wave grid takes each s-th node of the fine grid from the same origin. Nine nodes at
    // stride 2 give 8 / 2 + 1 = 5, at fine indices 0, 2, 4, 6 and 8, so s * x never passes the
    // last fine node.
    coarse.nx = (fine.nx - 1) / s + 1;
    coarse.ny = (fine.ny - 1) / s + 1;
    coarse.nz = (fine.nz - 1) / s + 1;
    coarse.h = static_cast<float>(s) * fine.h;
    const std::uint64_t cells = grid_node_count(coarse);
    // Surface cells are stored as 32-bit indices, so the cell count has to fit that type as well
    // as the memory limit.
    if (cells > std::numeric_limits<std::uint32_t>::max() || sim_bytes(coarse, fine) > kSimMaxBytes)
        return std::unexpected(fmt::format("wave grid of {}x{}x{} cells is too large; lower sr or "
                                           "margin, or raise up",
                                           coarse.nx, coarse.ny, coarse.nz));
    // A stride longer than the body grid collapses an axis: four nodes at stride 4 give 3 / 4 + 1
    // = 0 + 1 = 1.
    if (coarse.nx < 2 || coarse.ny < 2 || coarse.nz < 2)
        return std::unexpected("body surface not found on the wave grid");

    std::vector<std::uint8_t> solid(static_cast<std::size_t>(cells));
    std::vector<std::uint32_t> surface;
    // This counter advances with the innermost loop, so it equals x + nx * (y + ny * z) on the
    // coarse grid. Reordering the loops would break the stored indices.
    std::size_t i = 0;
    for (std::uint64_t z = 0; z < coarse.nz; ++z)
        for (std::uint64_t y = 0; y < coarse.ny; ++y)
            for (std::uint64_t x = 0; x < coarse.nx; ++x, ++i) {
                const float phi = rest.sdf[s * x + fine.nx * (s * y + fine.ny * s * z)];
                solid[i] = phi < 0 ? 1 : 0;
                // The surface is a band reaching three coarse cells to either side of the zero
                // level, inside and outside the body.
                if (std::fabs(phi) < 3.0f * coarse.h) surface.push_back(static_cast<std::uint32_t>(i));
            }
    if (surface.empty()) return std::unexpected("body surface not found on the wave grid");

    const BodyParams& p = st.recipe.params;
    const SkeletonJoint* head = head_joint(rest.figure.skeleton);
    if (!head) return std::unexpected("rest body has no joints to place the microphones");
    const auto mics = sim_mic_positions(coarse, {head->x, head->y, head->z}, p);

    BodySim sim;
    sim.total_steps = param_count(p, "steps");
    sim.mem_every = param_count(p, "mem_every");
    WaveMedium medium;
    medium.sponge_cells = canvas::round_sat<std::uint64_t>(body_params_get(p, "sponge"));
    medium.c_air = param_f32(p, "c_air");
    medium.body_speed = param_f32(p, "c_body");
    medium.body_density = param_f32(p, "rho_body");
    medium.damping = param_f32(p, "damping");
    medium.dt = rest.dt;
    medium.tau = param_f32(p, "drive_tau");
    sim.wave = wave_sim_new(coarse, solid, medium, st.recipe.sources, mics, sim.total_steps);
    sim.sim_grid = coarse;
    sim.surface_cells = std::move(surface);

    // Rounds up so that a shorter last chunk still counts: 50 steps in chunks of 8 make 7 updates.
    const std::uint64_t updates = (sim.total_steps + sim.mem_every - 1) / sim.mem_every;
    sim.membrane = membrane_new(fine, rest.sdf);
    // Reinitialising has to come before phi_rest is copied. Otherwise its changes to phi would
    // show up as displacement before the run has moved anything.
    membrane_reinit(sim.membrane, 12, 8.0f);
    sim.membrane.phi_rest = sim.membrane.phi;

    sim.drive.assign(static_cast<std::size_t>(cells), 0.0f);
    sim.material = {param_f32(p, "tension"),   param_f32(p, "coupling"), param_f32(p, "threshold"),
                    param_f32(p, "stiffness"), param_f32(p, "relief"),   param_f32(p, "band")};
    // The membrane time is shared out over the updates, so its total stays at mem_time whatever
    // the chunk length.
    sim.dt_mem = param_f32(p, "mem_time") / static_cast<float>(updates);
    sim.drive_energy = body_params_get(p, "drive_mode") >= 0.5;
    sim.reinit_every = param_count(p, "reinit_every");
    sim.reinit_band = sim.material.band;
    sim.updates = 0;

    st.sim = std::move(sim);
    // The old recording belongs to the run just replaced; mesh_update makes a new one once this
    // run finishes.
    st.recording.reset();
    st.mesh_from_file = false;
    return st.sim->total_steps;
}

std::pair<std::uint64_t, std::uint64_t> sim_run_step(BodyState& st, float budget_ms) {
    if (!st.sim) return {0, 0};
    return body_sim_advance(*st.sim, budget_ms);
}

// Replaces the mesh with one of the current membrane and samples its displacement at each vertex.
// It may be called during a run, but the recording appears only in a call made after the last
// step.
Result<void> mesh_update(BodyState& st, const SimMesher& mesher) {
    if (!st.sim) return std::unexpected("no simulation running");
    const BodySim& sim = *st.sim;
    const Membrane& m = sim.membrane;
    BodyMesh mesh = mesher(m.phi, m.grid);
    std::vector<float> displacement;
    const std::size_t vertices = mesh.positions.size() / 3;
    displacement.reserve(vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
        // Vertices come in world coordinates, while grid_sample is given positions in cells from
        // the grid origin.
        const std::array<float, 3> pos = {(mesh.positions[3 * v] - m.grid.ox) / m.grid.h,
                                          (mesh.positions[3 * v + 1] - m.grid.oy) / m.grid.h,
                                          (mesh.positions[3 * v + 2] - m.grid.oz) / m.grid.h};
        // Phi is negative inside the body, so a positive value means the surface moved outwards: a
        // rest value of 0 and a current one of -0.002 give 2.
        displacement.push_back(
            (grid_sample(m.grid, m.phi_rest, pos) - grid_sample(m.grid, m.phi, pos)) * 1000.0f);
    }
    st.mesh = std::move(mesh);
    st.displacement = std::move(displacement);
    // Creases and detail base go with the former mesh, so none of its data stays beside the new
    // one.
    st.creases.clear();
    st.detail_base.reset();
    st.mesh_from_file = false;
    const WaveSim& w = sim.wave;
    if (w.steps >= sim.total_steps && w.mic_out.size() == 2) {
        // The clamp keeps the rounded rate within 32 bits before the cast.
        const double sr = std::clamp(std::round(body_params_get(st.recipe.params, "sr")), 0.0,
                                     4294967295.0);
        st.recording = BodyRecording{w.mic_out[0], w.mic_out[1], static_cast<std::uint32_t>(sr)};
    }
    return {};
}

std::pair<float, float> sim_displacement(const BodyState& st) {
    if (!st.sim) return {0, 0};
    const Membrane& m = st.sim->membrane;
    const float near = 2.0f * m.grid.h;
    // Both extremes start at 0, so lo is never positive and hi never negative, even if the whole
    // surface moved one way.
    float lo = 0, hi = 0;
    for (std::size_t i = 0; i < m.phi_rest.size(); ++i) {
        // Only nodes within two cells of the rest surface count; the negated test also skips NaN.
        if (!(std::fabs(m.phi_rest[i]) < near)) continue;
        const float d = m.phi_rest[i] - m.phi[i];
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return {lo * 1000.0f, hi * 1000.0f};
}

// Axis 0 cuts across x and 1 across y; any other value cuts across z. The position is a fraction
// of the grid's extent, and NaN counts as 0.
std::optional<SimSlice> sim_slice(const BodyState& st, std::int64_t axis, double position) {
    if (!st.sim) return std::nullopt;
    const WaveSim& w = st.sim->wave;
    const VoxelGrid& g = w.grid;
    const double q = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    auto plane = [q](std::uint64_t n) {
        // With 40 nodes, 0.5 gives 19.5 and picks plane 20, while 1 gives the last plane, 39.
        return std::min(canvas::round_sat<std::uint64_t>(q * static_cast<double>(n - 1)), n - 1);
    };
    auto at = [&](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
        return w.p[x + g.nx * (y + g.ny * z)];
    };
    SimSlice s;
    if (axis == 0) {
        // Rows of this slice run along z, so the width is nz and the height ny.
        const std::uint64_t x = plane(g.nx);
        s.width = g.nz, s.height = g.ny;
        for (std::uint64_t y = 0; y < g.ny; ++y)
            for (std::uint64_t z = 0; z < g.nz; ++z) s.values.push_back(at(x, y, z));
    } else if (axis == 1) {
        const std::uint64_t y = plane(g.ny);
        s.width = g.nx, s.height = g.nz;
        for (std::uint64_t z = 0; z < g.nz; ++z)
            for (std::uint64_t x = 0; x < g.nx; ++x) s.values.push_back(at(x, y, z));
    } else {
        const std::uint64_t z = plane(g.nz);
        s.width = g.nx, s.height = g.ny;
        for (std::uint64_t y = 0; y < g.ny; ++y)
            for (std::uint64_t x = 0; x < g.nx; ++x) s.values.push_back(at(x, y, z));
    }
    return s;
}

std::vector<float> mic_tail(const BodyState& st, std::uint64_t n) {
    if (!st.sim || st.sim->wave.mic_out.empty()) return {};
    const std::vector<float>& out = st.sim->wave.mic_out.front();
    // Asking for more samples than were recorded returns all of them, from the first microphone
    // only.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, out.size()));
    return {out.end() - static_cast<std::ptrdiff_t>(take), out.end()};
}

}  // namespace zunt::body
