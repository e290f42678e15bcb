// Mesh export: the OBJ and STL writers and the choice of format by the path's ending.
#include "zunt/body/mesh_export.hpp"

#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "zunt/common/format_to.hpp"
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "bytes_le.hpp"
#include "zunt/body/body_file.hpp"
#include "zunt/common/icu_utf8.hpp"

namespace zunt::body {
namespace {

// The path lower-cased by the full Unicode rules (root locale).
std::string lower_path(const std::string& path) {
    // The result serves only to compare the ending; the file is written under the path as given.
    // Lower-casing can change the length in bytes, so the ending is cut from this string and not
    // from the original.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(path.data(), static_cast<std::int32_t>(path.size())));
    u.toLower(icu::Locale::getRoot());
    return icu_utf8(u);
}

void check_indices(const BodyMesh& mesh) {
    // Both writers here call this first, since they go on to use the indices without further
    // checks.
    const std::size_t count = mesh.positions.size() / 3;
    for (const std::uint32_t i : mesh.indices)
        if (i >= count) throw std::logic_error("mesh export: index beyond the vertices");
}

}  // namespace

std::string mesh_to_obj(const BodyMesh& mesh) {
    check_indices(mesh);
    const std::size_t count = mesh.positions.size() / 3;
    // Texture coordinates are written only if there is one pair for each vertex, and normals only
    // if they match the positions in length; a list of another length is left out without an
    // error.
    const bool uvs = mesh.uvs.size() == count * 2;
    const bool normals = mesh.normals.size() == mesh.positions.size();
    std::string out = "# zunt-body\no body\n";
    // Only an estimate to spare reallocations; the string still grows if the numbers print longer.
    out.reserve(out.size() + count * (uvs ? 70 : 40) + count * (normals ? 30 : 0) +
                mesh.indices.size() * 12);
    auto it = std::back_inserter(out);
    const float* p = mesh.positions.data();
    for (std::size_t v = 0; v < count; ++v)
        fmt::format_to(it, "v {:.6f} {:.6f} {:.6f}\n", p[3 * v], p[3 * v + 1], p[3 * v + 2]);
    if (uvs)
        for (std::size_t v = 0; v < count; ++v)
            fmt::format_to(it, "vt {:.6f} {:.6f}\n", mesh.uvs[2 * v], mesh.uvs[2 * v + 1]);
    if (normals) {
        const float* n = mesh.normals.data();
        for (std::size_t v = 0; v < count; ++v)
            fmt::format_to(it, "vn {:.5f} {:.5f} {:.5f}\n", n[3 * v], n[3 * v + 1], n[3 * v + 2]);
    }
    // Corners i/i/i, i/i, i//i or i, by what was written above.
    const auto corner = [&](std::uint64_t i) {
        // One number serves all three fields because positions, texture coordinates and normals
        // are written in the same vertex order.
        fmt::format_to(it, "{}", i);
        if (!uvs && !normals) return;
        out += '/';
        if (uvs) fmt::format_to(it, "{}", i);
        if (!normals) return;
        out += '/';
        fmt::format_to(it, "{}", i);
    };
    for (std::size_t t = 0; t + 3 <= mesh.indices.size(); t += 3) {
        out += 'f';
        for (int k = 0; k < 3; ++k) {
            out += ' ';
            // OBJ counts from 1. Widening to 64 bits before adding keeps the largest 32-bit index
            // from wrapping to 0.
            corner(std::uint64_t{mesh.indices[t + k]} + 1);
        }
        out += '\n';
    }
    return out;
}

std::string mesh_to_stl(const BodyMesh& mesh) {
    check_indices(mesh);
    const std::size_t triangles = mesh.indices.size() / 3;
    // Binary STL opens with 80 free bytes, here the name padded with zeros. It must not begin with
    // "solid", which marks the text form.
    std::string out(80, '\0');
    out.replace(0, 9, "zunt-body");
    // 80 header bytes, a 4-byte count, then 50 bytes a triangle: twelve floats and a 2-byte
    // attribute field.
    out.reserve(84 + 50 * triangles);
    put_u32(out, static_cast<std::uint32_t>(triangles));
    const float* p = mesh.positions.data();
    for (std::size_t t = 0; t < triangles; ++t) {
        const float* a = p + 3 * std::size_t{mesh.indices[3 * t]};
        const float* b = p + 3 * std::size_t{mesh.indices[3 * t + 1]};
        const float* c = p + 3 * std::size_t{mesh.indices[3 * t + 2]};
        const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // A triangle without area has a zero cross product; the floor turns 0 / 0 into 0, so its
        // normal is written as zeros and not NaN.
        const float len = std::max(std::sqrt(nx * nx + ny * ny + nz * nz), 1e-20f);
        for (const float f : {nx / len, ny / len, nz / len}) put_f32(out, f);
        for (const float* q : {a, b, c})
            for (int k = 0; k < 3; ++k) put_f32(out, q[k]);
        out.append(2, '\0');
    }
    return out;
}

// Checks the mesh, then the triangles, then the ending, and builds all the bytes in memory before
// writing, so a refused export creates no file.
Result<std::string> body_export_mesh(const BodyState& st, const std::string& path) {
    if (!st.mesh) return fail("no mesh to export; simulate or preview first");
    // A file of no triangles would read back as a broken or empty model, not as a body.
    if (st.mesh->indices.size() < 3) return fail("the mesh has no triangles; nothing to export");
    const std::string lower = lower_path(path);
    // A name shorter than four bytes gets an empty ending and falls through to the format error;
    // without the test the subtraction would wrap and substr would throw.
    const std::string_view ending =
        lower.size() < 4 ? std::string_view() : std::string_view(lower).substr(lower.size() - 4);
    std::string bytes;
    if (ending == ".obj") bytes = mesh_to_obj(*st.mesh);
    else if (ending == ".stl") bytes = mesh_to_stl(*st.mesh);
    else if (ending == ".glb")
        bytes = mesh_to_glb(*st.mesh, mesh_export_skeleton(st.mesh->positions));
    else return fail("export format must be .obj, .stl or .glb");
    ZUNT_CHECK(write_file_with_context(path, bytes));
    // Reports the path with its original letter case, not the lowered one.
    return fmt::format("{} triangles → {}", st.mesh->indices.size() / 3, path);
}

}  // namespace zunt::body
