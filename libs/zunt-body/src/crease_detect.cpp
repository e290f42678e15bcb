// Crease detection on the body state: the field at the smooth mesh's vertices, its levels, the
// traced curves, and the detail base kept for surface detail.
#include <cmath>
#include <fmt/format.h>

#include "zunt/body/curves.hpp"
#include "zunt/body/mesher.hpp"
#include "zunt/body/voxel_grid.hpp"

namespace zunt::body {

// Gives one value per mesh vertex: signed pressure in nodal mode, energy otherwise, read from the
// grid, scaled by its size over the surface cells and smoothed along the mesh edges. The scale is
// not negative, so the pressure's sign changes stay where they are.
std::vector<float> crease_vertex_values(const BodyMesh& mesh, const CreaseField& field,
                                        bool nodal) {
    const std::span<const float> f = nodal ? field.pressure : field.energy;
    float sum = 0.0f;
    for (const std::uint32_t cell : field.surface_cells) {
        // A cell index past the field's end adds 0 but still counts in the divisor below.
        const float v = cell < f.size() ? f[cell] : 0.0f;
        // Signed pressure would cancel out in a plain sum, so nodal mode sums squares for a root
        // mean square.
        sum += nodal ? v * v : v;
    }
    const float count = static_cast<float>(std::max<std::size_t>(field.surface_cells.size(), 1));
    const float mean = sum / count;
    // Stays 0 for a field that is practically zero or has no surface cells, so the values become 0
    // instead of a division by almost nothing.
    float factor = 0.0f;
    if (nodal) {
        const float rms = std::sqrt(mean);
        if (rms > 1e-30f) factor = 1.0f / rms;
    } else if (mean > 1e-30f) {
        factor = 1.0f / mean;
    }

    const std::size_t verts = mesh.positions.size() / 3;
    const GridSpec& g = field.grid;
    std::vector<float> values(verts);
    for (std::size_t v = 0; v < verts; ++v) {
        const float* p = &mesh.positions[v * 3];
        // World position to grid units: with origin -0.2 and spacing 0.01, x = 0.05 becomes 25.
        values[v] = grid_sample(g, f, {(p[0] - g.ox) / g.h, (p[1] - g.oy) / g.h, (p[2] - g.oz) / g.h}) *
                    factor;
    }

    const VertexNeighbours nb = mesh_vertex_neighbours(verts, mesh.indices);
    for (int pass = 0; pass < 4; ++pass) {
        // Each pass reads a copy, so the result does not depend on the vertex order.
        const std::vector<float> prev = values;
        for (std::size_t v = 0; v < verts; ++v) {
            const std::uint64_t lo = nb.offsets[v], hi = nb.offsets[v + 1];
            // A vertex without neighbours keeps its value; averaging would divide by zero.
            if (lo == hi) continue;
            float s = 0.0f;
            for (std::uint64_t j = lo; j < hi; ++j) s += prev[nb.neighbours[j]];
            values[v] = 0.5f * (s / static_cast<float>(hi - lo)) + 0.5f * prev[v];
        }
    }
    return values;
}

// Both checks come before the first write to the state, so a failure leaves the former creases and
// detail base in place.
Result<std::string> crease_detect(BodyState& st, const CreaseField* field) {
    if (!field) return std::unexpected("simulate first: creases come from the pressure field");
    // The detail base wins over the current mesh, so a repeated run starts from the same surface
    // even if the mesh has changed since.
    const BodyMesh* smooth = st.detail_base ? &st.detail_base->mesh : st.mesh ? &*st.mesh : nullptr;
    if (!smooth) return std::unexpected("no mesh; simulate first");
    // A copy, because the pointer may lead into the detail base that is replaced at the end.
    BodyMesh mesh = *smooth;

    const BodyParams& params = st.recipe.params;
    // The same 0.5 limit as in crease_levels_of; the two must agree, or pressure values would be
    // cut at energy levels.
    const bool nodal = body_params_get(params, "crease_mode") >= 0.5;
    std::vector<float> values = crease_vertex_values(mesh, *field, nodal);
    const auto min_length = static_cast<float>(body_params_get(params, "crease_min") / 1000);
    const auto tol = static_cast<float>(body_params_get(params, "crease_tol") / 1000);

    std::vector<BodyCrease> creases;
    std::size_t segments = 0;
    for (const CreaseLevel& level : crease_levels_of(values, params))
        for (BodyCrease& c : crease_trace_level(mesh, values, level, min_length, tol)) {
            // Twelve floats make one segment: four control points of three coordinates.
            segments += c.controls.size() / 12;
            creases.push_back(std::move(c));
        }

    const std::size_t count = creases.size();
    st.creases = std::move(creases);
    st.detail_base = DetailBase{std::move(mesh), std::move(values),
                                std::vector<float>(field->phi.begin(), field->phi.end()),
                                field->phi_grid};
    return fmt::format("{} crease curves, {} Bezier segments", count, segments);
}

}  // namespace zunt::body
