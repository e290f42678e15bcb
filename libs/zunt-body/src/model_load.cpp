// Rest-body models: the loader that picks a reader by extension, the own mesh file's reader, the
// glTF document placed in the world (joints by name, one part per mesh node), and the model
// list's queries and switches.
#include "zunt/body/model_load.hpp"

#include <fmt/format.h>

#include "zunt/body/rest_body.hpp"
#include "zunt/common/zmsh.hpp"

namespace zunt::body {
namespace {

using Mat4 = std::array<float, 16>;  // column-major

constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Element (row, col) sits at col * 4 + row, so the product applies b to a point first and a
// second. The caller must therefore pass the parent's world matrix as a and the child's own as b;
// swapped, a child's offset would ignore its parent's rotation and scale.
Mat4 mat_mul(const Mat4& a, const Mat4& b) {
    Mat4 m{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
            m[col * 4 + row] = s;
        }
    return m;
}

// World matrices: each root placed by its own matrix, each node a root reaches by its parent's
// world matrix times its own; a node no root reaches keeps the identity. Iterative, so a deep
// hierarchy cannot exhaust the stack; each node is placed once, so cycles end.
std::vector<Mat4> world_matrices(const GltfDoc& doc) {
    const std::size_t n = doc.nodes.size();
    std::vector<Mat4> world(n, kIdentity);
    std::vector<bool> visited(n, false);
    std::vector<std::size_t> stack;
    for (const std::uint64_t r : doc.roots) {
        // The indices come from the document as 64-bit numbers, so the range test has to stand
        // before the cast and before visited is read. A root listed twice is placed once.
        if (r >= n || visited[static_cast<std::size_t>(r)]) continue;
        const auto i = static_cast<std::size_t>(r);
        world[i] = doc.nodes[i].local;
        visited[i] = true;
        stack.push_back(i);
    }
    while (!stack.empty()) {
        const std::size_t k = stack.back();
        stack.pop_back();
        for (const std::uint64_t c : doc.nodes[k].children) {
            if (c >= n || visited[static_cast<std::size_t>(c)]) continue;
            const auto i = static_cast<std::size_t>(c);
            // A node's world matrix is final before the node is pushed, so whatever order the
            // stack gives, the parent read here is ready. A parent moved by (0, 1, 0) and a child
            // by (0, 0.5, 0) put the child at y = 1.5.
            world[i] = mat_mul(world[k], doc.nodes[i].local);
            visited[i] = true;
            stack.push_back(i);
        }
    }
    return world;
}

// Disabled parts count too, so a model made only of props still loads, with its parts switched
// off.
bool has_triangles(const BodyModel& m) {
    for (const BodyPart& p : m.parts)
        if (!p.soup.empty()) return true;
    return false;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

Result<BodyModel> zmesh_model_read(std::span<const std::uint8_t> bytes, const std::string& path) {
    const auto file = zmsh_records(bytes);
    if (!file)
        return std::unexpected(file.error() == ZmshFault::bad_header
                                   ? fmt::format("{}: not an ZMSH file", path)
                                   : fmt::format("{}: truncated", path));
    BodyPart part{"body", {}, true};
    // Each triangle takes nine floats: three corners of x, y and z.
    part.soup.reserve(static_cast<std::size_t>(9 * file->count));
    for (std::uint64_t t = 0; t < file->count; ++t)
        for (int c = 0; c < 3; ++c) {
            const auto p = file->corner(t, c);
            part.soup.insert(part.soup.end(), {p[0], -p[1], p[2]});
        }
    BodyModel m;
    m.source = path;
    m.parts.push_back(std::move(part));
    return m;
}

Result<BodyModel> gltf_model_build(const GltfDoc& doc, const std::string& path) {
    const std::vector<Mat4> world = world_matrices(doc);
    BodyModel m;
    m.source = path;
    std::uint64_t values = 0;
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        const GltfNode& node = doc.nodes[i];
        const Mat4& w = world[i];
        // Elements 12 to 14 of a column-major matrix are its translation, here the joint's place
        // in the world. This runs before the mesh test, so a node without a usable mesh still
        // gives its joint, and one with a mesh gives both joint and part.
        if (body_name_is_joint(node.name)) m.joints.push_back({node.name, w[12], w[13], w[14]});
        if (!node.mesh || *node.mesh >= doc.meshes.size()) continue;
        const GltfMesh& mesh = doc.meshes[static_cast<std::size_t>(*node.mesh)];
        BodyPart part;
        part.name = node.name.empty() ? mesh.name : node.name;
        part.enabled = !body_name_is_prop(part.name) && !body_name_is_prop(mesh.name);
        // Many nodes may show one large mesh: the copies count against one budget.
        if (mesh.soup.size() >= 3) {
            // Counted before the copy is allocated, so a small file whose nodes repeat a big mesh
            // is refused early. Three nodes showing a mesh of 9 floats count as 27.
            values += mesh.soup.size();
            if (values > kModelValueLimit) return std::unexpected("model too large");
            part.soup.resize(mesh.soup.size());
            // Only whole points are transformed. With 10 floats k stops at 6, and the last value
            // keeps the zero that resize gave it.
            for (std::size_t k = 0; k + 2 < mesh.soup.size(); k += 3) {
                const float x = mesh.soup[k], y = mesh.soup[k + 1], z = mesh.soup[k + 2];
                for (int r = 0; r < 3; ++r)
                    part.soup[k + static_cast<std::size_t>(r)] =
                        w[r] * x + w[4 + r] * y + w[8 + r] * z + w[12 + r];
            }
        }
        m.parts.push_back(std::move(part));
    }
    return m;
}

// The lower-cased path only picks the reader; the file is opened, and errors are worded, with the
// path as given. Whatever the reader, the model then passes the same checks below.
Result<BodyModel> body_model_load_file(const std::string& path) {
    const std::string lower = body_text_lower(path);
    Result<BodyModel> model;
    if (ends_with(lower, ".glb") || ends_with(lower, ".gltf")) {
        auto doc = gltf_doc_load(path);
        if (!doc) return std::unexpected(doc.error());
        model = gltf_model_build(*doc, path);
    } else if (ends_with(lower, ".zmesh") || ends_with(lower, ".obj")) {
        auto bytes = body_file_read(path);
        if (!bytes) return std::unexpected(bytes.error());
        model =
            ends_with(lower, ".obj")
                ? obj_model_read(*bytes, path)
                : zmesh_model_read(
                      {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, path);
    } else {
        return std::unexpected(fmt::format("unsupported mesh format: {}", path));
    }
    if (!model) return model;
    // Tested before the filter below, so a file without faces gets a different message from one
    // whose triangles were all dropped.
    if (!has_triangles(*model)) return std::unexpected(fmt::format("{}: no triangles", path));
    // Triangles with corners that are not finite numbers are dropped; what remains must be able
    // to enclose a volume, or every rest body made of it would be empty.
    std::vector<float> all;
    // Each part keeps its place even if the filter empties it. The joined copy lets the parts be
    // judged as one body, disabled ones included, so a single flat part does not sink a model.
    for (BodyPart& p : model->parts) {
        p.soup = soup_finite_triangles(p.soup);
        all.insert(all.end(), p.soup.begin(), p.soup.end());
    }
    if (all.empty())
        return std::unexpected(
            fmt::format("{}: no triangle has corners that are finite numbers", path));
    if (auto fault = soup_solid_fault(all))
        return std::unexpected(fmt::format("{}: the model has {}", path, *fault));
    return model;
}

// Returns the new model's index in the list. A failed load leaves the list as it was, and the
// active model stays the same either way.
Result<std::size_t> body_model_add_file(BodyState& st, const std::string& path) {
    auto model = body_model_load_file(path);
    if (!model) return std::unexpected(model.error());
    st.models.push_back(std::move(*model));
    return st.models.size() - 1;
}

std::vector<ModelPartInfo> body_model_parts(std::span<const BodyModel> models, std::size_t index) {
    std::vector<ModelPartInfo> rows;
    if (index >= models.size()) return rows;
    for (const BodyPart& p : models[index].parts)
        rows.push_back({p.name, p.soup.size() / 9, p.enabled});
    return rows;
}

void body_model_part_enable(BodyState& st, std::size_t model, std::size_t part, bool enabled) {
    if (model >= st.models.size() || part >= st.models[model].parts.size()) return;
    st.models[model].parts[part].enabled = enabled;
    // An empty active_model equals no index, so with nothing selected only the flag changes. For
    // the active model the rest body and simulation are dropped even if the flag already had this
    // value.
    if (st.active_model == model) {
        st.rest.reset();
        st.sim.reset();
    }
}

void body_model_select(BodyState& st, std::optional<std::uint64_t> index) {
    st.active_model.reset();
    // The selection was cleared above, so an index past the end acts like none: with two models, 2
    // selects nothing. Comparing in 64 bits before the cast keeps a huge index from being cut down
    // to a valid one.
    if (index && *index < st.models.size()) st.active_model = static_cast<std::size_t>(*index);
    // All this state belongs to the former selection and goes even when the same model is chosen
    // again. The mesh itself is left in place; only its from-file mark is cleared.
    st.rest.reset();
    st.sim.reset();
    st.creases.clear();
    st.detail_base.reset();
    st.mesh_from_file = false;
}

}  // namespace zunt::body
