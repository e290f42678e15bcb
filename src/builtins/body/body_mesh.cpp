// The body mesh builtins: preview, the mesh read back as number lists, the grid text and export.
#include <fmt/format.h>

#include "builtins/body/body_bodies.hpp"
#include "zunt/body/mesh_export.hpp"
#include "zunt/body/mesher.hpp"

namespace zunt::body_builtins {

Value preview(body::BodyState& st, Args&) {
    // The success text is set first and replaced if meshing fails, so body_store_message gets one
    // result for both ways out: after a good preview the builtin answers 1 and body_message()
    // reads "rest shape ready".
    Result<std::string> outcome = "rest shape ready";
    if (auto r = body::body_preview_mesh(st); !r) outcome = fail(r.error());
    return body_store_message(st, outcome);
}

Value mesh_counts(body::BodyState& st, Args&) {
    // Read before the mesh check because the fourth entry is reported even when there is no mesh
    // and the three counts are 0.
    const double restored = st.mesh_from_file ? 1 : 0;
    if (!st.mesh) return body_list_numbers({0, 0, 0, restored});
    const body::BodyMesh& m = *st.mesh;
    // Positions hold three floats a vertex and indices three entries a triangle, so 24 floats
    // count as 8 vertices.
    return body_list_numbers({static_cast<double>(m.positions.size() / 3),
                              static_cast<double>(m.indices.size() / 3),
                              body::mesh_is_closed(m.indices) ? 1.0 : 0.0, restored});
}

Value mesh_bounds(body::BodyState& st, Args&) {
    const auto b = body::mesh_bounds(st);
    // Six zeros keep the list length the same, so a script can index the bounds without a mesh.
    if (!b) return body_list_numbers({0, 0, 0, 0, 0, 0});
    return body_list_f32(*b);
}

Value mesh_positions(body::BodyState& st, Args&) {
    return st.mesh ? body_list_f32(st.mesh->positions) : body_list_f32({});
}

Value mesh_normals(body::BodyState& st, Args&) {
    return st.mesh ? body_list_f32(st.mesh->normals) : body_list_f32({});
}

Value mesh_indices(body::BodyState& st, Args&) {
    return st.mesh ? body_list_u32(st.mesh->indices) : body_list_u32({});
}

Value grid_info(body::BodyState& st, Args&) {
    if (!st.rest) return Value::str("");
    const body::GridSpec& g = st.rest->grid;
    // The cell size is held in metres: 0.05 prints as 50.0 mm.
    return Value::str(fmt::format("{}x{}x{} @ {:.1f} mm", g.nx, g.ny, g.nz, g.h * 1000.0f));
}

Value export_mesh(body::BodyState& st, Args& args) {
    return body_store_message(st, body::body_export_mesh(st, value_text_opt(args)));
}

}  // namespace zunt::body_builtins
