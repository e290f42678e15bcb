/*
 * Turns a body mesh and its parameters into a plan for a short acoustic run. listen_plan picks a
 * time step from the sample rate, derives the cell size from it, lays a padded grid round the
 * mesh, and places two ears and a mouth from the topmost vertices. listen_solid then takes that
 * plan's grid and marks the cells inside the mesh. Neither keeps state, and both return failures
 * as text. The grid size is checked in the plan, before listen_solid builds a field of that size.
 */
#include "zunt/body/listen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zunt/body/sdf.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body {
namespace {

// Multiplies with saturation: a product past 64 bits becomes the largest value, so it still fails
// a limit check instead of wrapping to a small count.
std::uint64_t listen_mul_sat(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

}  // namespace

Result<ListenPlan> listen_plan(const BodyMesh* mesh, const BodyParams& params) {
    if (!mesh || mesh->indices.empty())
        return std::unexpected("no mesh to listen to; preview a body or simulate first");
    const std::size_t verts = mesh->positions.size() / 3;
    if (verts == 0) return std::unexpected("mesh has no vertices");

    const double sig_sr = body_params_get(params, "sig_sr");
    ListenPlan plan;
    plan.dt = static_cast<float>(1.0 / sig_sr);
    // Ties the cell to the time step so that c_air * dt * sqrt(3) / h is 0.9, just under the
    // stability limit of 1 for an explicit 3D wave scheme. At 343 m/s and 16000 Hz, h is about
    // 0.041 m, so a lower sig_sr means fewer, larger cells.
    const float h = static_cast<float>(body_params_get(params, "c_air")) * plan.dt *
                    std::sqrt(3.0f) / 0.9f;

    std::array<float, 3> lo, hi;
    lo.fill(std::numeric_limits<float>::infinity());
    hi.fill(-std::numeric_limits<float>::infinity());
    const float* p = mesh->positions.data();
    for (std::size_t v = 0; v < verts; ++v)
        for (int k = 0; k < 3; ++k) {
            // A NaN coordinate loses both comparisons, so it leaves the bounds as they were.
            lo[k] = std::min(lo[k], p[v * 3 + k]);
            hi[k] = std::max(hi[k], p[v * 3 + k]);
        }
    std::uint64_t n[3];
    for (int k = 0; k < 3; ++k) {
        // Fourteen cells of margin on each side, matching the origin offset below.
        const float cells = std::ceil((hi[k] - lo[k] + 28.0f * h) / h);
        n[k] = canvas::trunc_sat<std::uint64_t>(cells);
        // One more node than cells; a saturated count stays put, as adding one would wrap it to 0.
        n[k] = n[k] == std::numeric_limits<std::uint64_t>::max() ? n[k] : n[k] + 1;
    }
    if (listen_mul_sat(listen_mul_sat(n[0], n[1]), n[2]) > kListenMaxCells)
        return std::unexpected("signature grid is too large; lower sig_sr");
    plan.grid = {n[0], n[1], n[2], lo[0] - 14.0f * h, lo[1] - 14.0f * h, lo[2] - 14.0f * h, h};

    // The head: the top 12 % of the height within 12 % of the middle plane.
    const float top = hi[1], tall = hi[1] - lo[1];
    float cx = 0, cz = (lo[2] + hi[2]) / 2, half = 0.05f * tall, front = cz + 0.05f * tall;
    double sx = 0, sz = 0;
    std::size_t count = 0;
    float most_z = -std::numeric_limits<float>::infinity();
    for (std::size_t v = 0; v < verts; ++v) {
        const float x = p[v * 3], y = p[v * 3 + 1], z = p[v * 3 + 2];
        // Written as a negated test so that a vertex with a NaN x or y is skipped too.
        if (!(y >= top - 0.12f * tall && y <= top && std::abs(x) < 0.12f * tall)) continue;
        sx += x, sz += z, ++count;
        most_z = std::max(most_z, z);
    }
    if (count > 0) {
        cx = static_cast<float>(sx / static_cast<double>(count));
        cz = static_cast<float>(sz / static_cast<double>(count));
        half = 0.05f * tall;
        for (std::size_t v = 0; v < verts; ++v) {
            const float x = p[v * 3], y = p[v * 3 + 1];
            // Must select the same vertices as the loop above, because cx is their mean.
            if (y >= top - 0.12f * tall && y <= top && std::abs(x) < 0.12f * tall)
                half = std::max(half, std::abs(x - cx));
        }
        front = std::max(cz + 0.05f * tall, most_z);
    }
    const float ear_y = top - 0.06f * tall;
    plan.ears = {{{cx + half + 0.03f, ear_y, cz}, {cx - half - 0.03f, ear_y, cz}}};
    plan.mouth.name = "mouth";
    plan.mouth.x = cx;
    plan.mouth.y = top - 0.075f * tall;
    plan.mouth.z = front + 0.04f;
    plan.mouth.freq = 1000;
    plan.mouth.amp = 1;
    plan.mouth.phase = 0;
    plan.mouth.start = 0;
    plan.mouth.duration = 0.02f;
    plan.mouth.wave = 2;

    const double dur = body_params_get(params, "sig_dur");
    // At least 64 steps: 0.001 s at 16000 Hz would give only 16.
    plan.total = std::max<std::uint64_t>(canvas::round_sat<std::uint64_t>(dur * sig_sr), 64);
    plan.sample_rate = canvas::round_sat<std::uint32_t>(sig_sr);
    const auto code = canvas::round_sat<std::int64_t>(body_params_get(params, "sig_excite"));
    // Clamped while still 64 bits wide, so 300 becomes 255 rather than wrapping to 44.
    plan.excite = static_cast<std::uint8_t>(std::clamp<std::int64_t>(code, 0, 255));
    return plan;
}

Result<Mask> listen_solid(const BodyMesh& mesh, const GridSpec& grid) {
    const std::size_t verts = mesh.positions.size() / 3;
    std::vector<float> soup;
    soup.reserve(mesh.indices.size() / 3 * 9);
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t tri[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
        // A triangle with an index past the vertices is dropped; the rest still form the solid.
        if (tri[0] >= verts || tri[1] >= verts || tri[2] >= verts) continue;
        for (const std::uint32_t v : tri)
            soup.insert(soup.end(), &mesh.positions[v * 3], &mesh.positions[v * 3] + 3);
    }
    auto sdf = soup_to_sdf(soup, grid, 1);
    if (!sdf) return std::unexpected(sdf.error());
    Mask solid(sdf->size());
    // Negative distance is inside. A NaN distance fails the test and counts as air.
    for (std::size_t i = 0; i < solid.size(); ++i) solid[i] = (*sdf)[i] < 0.0f ? 1 : 0;
    return solid;
}

}  // namespace zunt::body
