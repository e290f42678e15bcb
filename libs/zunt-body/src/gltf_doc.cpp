// The glTF document reader: the GLB container or JSON text, the buffers (external files, data URIs,
// the binary chunk), every mesh flattened to a triangle soup, the nodes and the scene's roots.
#include <filesystem>

#include <fmt/format.h>

#include "gltf_ops.hpp"
#include "json_text.hpp"
#include "zunt/body/gltf.hpp"
#include "zunt/body/model_load.hpp"
#include "zunt/common/folder_file.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::body {
namespace {

using namespace gltf;

// json_text points into the bytes given to open_container, so those must outlive the container.
struct Container {
    std::string_view json_text;
    std::optional<std::string> bin;  // the last binary chunk, until a buffer takes it
};

// The copy allows any alignment. The caller makes sure four bytes are there.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// A GLB needs its magic and more than 20 bytes, the 12-byte file header plus one 8-byte chunk
// header. Anything else is taken whole as JSON text, and a parse error then reports it.
Result<Container> open_container(const std::string& bytes) {
    if (bytes.size() <= 20 || bytes.compare(0, 4, "glTF") != 0) return Container{bytes, {}};
    Container c;
    bool has_json = false;
    std::uint64_t at = 12;
    while (true) {
        // The eight header bytes are present on each pass: the size test at the top covers the
        // first, the check at the loop's end the later ones.
        const std::uint64_t len = u32_at(bytes, at);
        const std::string_view type(bytes.data() + at + 4, 4);
        // The sum is done in 64 bits, so a huge 32-bit length cannot wrap past the test. In a
        // 30-byte file a first chunk of 11 bytes fails, as 12 + 8 + 11 = 31.
        if (at + 8 + len > bytes.size()) return std::unexpected("truncated GLB chunk");
        const std::string_view data(bytes.data() + at + 8, len);
        // The explicit length keeps the type's trailing zero byte in the comparison.
        if (type == std::string_view("BIN\0", 4)) c.bin.emplace(data);
        if (type == "JSON") {
            c.json_text = data;
            has_json = true;
        }
        at += 8 + len;
        // The truncation test keeps at within the size, so the subtraction cannot wrap. Up to
        // seven leftover bytes are ignored.
        if (bytes.size() - at < 8) break;
    }
    if (!has_json) return std::unexpected("GLB without JSON chunk");
    return c;
}

// Returns the buffers in document order, because the rest of the document refers to them by index.
// One that fails to load fails the whole model.
Result<std::vector<std::string>> load_buffers(const json& doc, Container& c,
                                              const std::string& path) {
    std::vector<std::string> buffers;
    const json* list = member(doc, "buffers");
    if (!list || !list->is_array()) return buffers;
    // A bare file name has an empty parent path, which becomes the current folder.
    const std::filesystem::path base = [&] {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        return folder.empty() ? std::filesystem::path(".") : folder;
    }();
    std::uint64_t total = 0;
    for (const json& b : *list) {
        const json* uri = member(b, "uri");
        if (uri && uri->is_string()) {
            const std::string& text = uri->get_ref<const std::string&>();
            if (text.starts_with("data:")) {
                const std::size_t comma = text.find(',');
                if (comma == std::string::npos) return std::unexpected("bad data URI");
                auto bytes = base64_decode(std::string_view(text).substr(comma + 1));
                if (!bytes) return std::unexpected(bytes.error());
                buffers.push_back(std::move(*bytes));
            } else {
                std::string name;
                // Turns "a%20b" into "a b"; other percent escapes stay as written. Near the end
                // compare looks at fewer than three characters and simply finds no match.
                for (std::size_t at = 0; at < text.size();) {
                    const bool space = text.compare(at, 3, "%20") == 0;
                    name += space ? ' ' : text[at];
                    at += space ? 3 : 1;
                }
                auto file = resolve_in_folder(base.string(), name);
                if (!file)
                    return std::unexpected(
                        fmt::format("{}: {}", (base / name).string(), file.error()));
                auto bytes = body_file_read(*file);
                if (!bytes) return std::unexpected(bytes.error());
                buffers.push_back(std::move(*bytes));
            }
        } else {
            if (!c.bin) return std::unexpected("buffer without data");
            // The binary chunk is moved out and then cleared, so a second buffer without a URI
            // gets the error above instead of an empty string.
            buffers.push_back(std::move(*c.bin));
            c.bin.reset();
        }
        // Each buffer may be a whole file: many names of one large file must not add up.
        total += buffers.back().size();
        if (total > kWholeFileLimit) return std::unexpected("model too large");
    }
    return buffers;
}

// Appends the triangles that `mode` makes of `n` index entries; `index(k)` is entry k.
template <class Index>
Result<void> push_primitive(std::vector<float>& soup, std::span<const float> positions,
                            std::uint64_t mode, std::uint64_t n, Index index, Budget& budget) {
    // Seven entries make two triangles as a list (mode 4) but five as a strip (5) or fan (6).
    // Testing n >= 3 keeps n - 2 from wrapping, and points and lines give none.
    const std::uint64_t tris = mode == 4 ? n / 3 : (mode == 5 || mode == 6) && n >= 3 ? n - 2 : 0;
    // Nine values are three corners of three coordinates. They are charged before the reserve, so
    // a model over budget is refused before the memory is asked for.
    if (auto ok = budget.take(9 * tris); !ok) return ok;
    soup.reserve(soup.size() + static_cast<std::size_t>(9 * tris));
    for (std::uint64_t t = 0; t < tris; ++t) {
        std::uint64_t a, b, c;
        if (mode == 4) {
            a = 3 * t, b = 3 * t + 1, c = 3 * t + 2;
        } else if (mode == 5) {
            // Every second strip triangle swaps its first two corners to keep one winding: i = 2
            // gives 0, 1, 2 and i = 3 gives 2, 1, 3.
            const std::uint64_t i = t + 2;
            a = i % 2 == 0 ? i - 2 : i - 1, b = i % 2 == 0 ? i - 1 : i - 2, c = i;
        } else {
            // All fan triangles share entry 0: t = 1 gives 0, 2, 3.
            a = 0, b = t + 1, c = t + 2;
        }
        if (auto ok = push_triangle_positions(positions, soup, index(a), index(b), index(c)); !ok)
            return ok;
    }
    return {};
}

// Joins the triangles of all the mesh's primitives into one soup. A mesh without primitives comes
// back empty rather than as an error, so it still takes its place in the list that nodes index.
Result<GltfMesh> read_mesh(const json& doc, std::span<const std::string> buffers, const json& mesh,
                           const std::string& path, Budget& budget) {
    static const json kEmpty = json::object();
    GltfMesh out;
    if (const json* name = member(mesh, "name"); name && name->is_string())
        out.name = name->get<std::string>();
    const json* prims = member(mesh, "primitives");
    if (!prims || !prims->is_array()) return out;
    const json* accessors = member(doc, "accessors");
    // A missing accessor is passed on as an empty object. The lambda returns a reference, so that
    // object is static.
    auto accessor = [&](std::uint64_t i) -> const json& {
        const json* a = element(accessors, i);
        return a ? *a : kEmpty;
    };
    for (const json& prim : *prims) {
        // Compressed geometry fails the whole model with a clear message rather than loading with
        // parts absent.
        if (const json* ext = member(prim, "extensions")) {
            const json* draco = member(*ext, "KHR_draco_mesh_compression");
            if (draco && draco->is_object())
                return std::unexpected(
                    fmt::format("{}: Draco-compressed meshes are not supported", path));
        }
        const json* attrs = member(prim, "attributes");
        const auto p = attrs ? json_index(member(*attrs, "POSITION")) : std::nullopt;
        // A primitive without positions has nothing to draw and is skipped.
        if (!p) continue;
        auto positions = read_accessor_floats(doc, buffers, accessor(*p), budget);
        if (!positions) return std::unexpected(positions.error());
        // glTF's default mode is 4, a triangle list.
        const std::uint64_t mode = json_index(member(prim, "mode")).value_or(4);
        Result<void> pushed;
        if (const auto i = json_index(member(prim, "indices"))) {
            auto list = read_accessor_indices(doc, buffers, accessor(*i), budget);
            if (!list) return std::unexpected(list.error());
            pushed = push_primitive(
                out.soup, *positions, mode, list->size(),
                [&](std::uint64_t k) { return (*list)[k]; }, budget);
        } else {
            // Without indices the vertices are used in stored order, so the entry count is the
            // number of float triples and entry k is vertex k.
            pushed = push_primitive(
                out.soup, *positions, mode, positions->size() / 3,
                [](std::uint64_t k) { return k; }, budget);
        }
        if (!pushed) return std::unexpected(pushed.error());
    }
    return out;
}

// The mesh and child indices are stored as read, with no range check here; scene_roots tests each
// child index before using it.
GltfNode read_node(const json& node) {
    GltfNode out;
    if (const json* name = member(node, "name"); name && name->is_string())
        out.name = name->get<std::string>();
    out.local = node_local_matrix(node);
    out.mesh = json_index(member(node, "mesh"));
    out.children = json_index_list(member(node, "children"));
    return out;
}

// Takes the roots from the chosen scene, or scene 0 if none is named. When that gives no nodes,
// the roots are those that no node lists as a child: with 0 the parent of 1 and 2 alone, they are
// 0 and 2.
std::vector<std::uint64_t> scene_roots(const json& doc, const std::vector<GltfNode>& nodes) {
    const std::uint64_t scene = json_index(member(doc, "scene")).value_or(0);
    const json* chosen = element(member(doc, "scenes"), scene);
    std::vector<std::uint64_t> roots = json_index_list(chosen ? member(*chosen, "nodes") : nullptr);
    if (!roots.empty()) return roots;
    std::vector<bool> child(nodes.size(), false);
    for (const GltfNode& n : nodes)
        for (const std::uint64_t c : n.children)
            if (c < nodes.size()) child[static_cast<std::size_t>(c)] = true;
    // If every node is some node's child, as in a cycle, this leaves the roots empty.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!child[i]) roots.push_back(i);
    return roots;
}

}  // namespace

// Runs the stages in the order they depend on each other: container, JSON, buffers, meshes, nodes,
// roots. The path serves error messages and is the base for buffer files. The first error ends the
// read, so no partly filled document is returned.
Result<GltfDoc> gltf_doc_read(const std::string& bytes, const std::string& path) {
    auto container = open_container(bytes);
    if (!container) return std::unexpected(container.error());
    auto parsed = json_text_parse(container->json_text);
    if (!parsed) return std::unexpected(fmt::format("{}: {}", path, parsed.error()));
    const json& doc = *parsed;
    auto buffers = load_buffers(doc, *container, path);
    if (!buffers) return std::unexpected(buffers.error());

    GltfDoc out;
    // One budget serves all the meshes, so many small ones count together against the limit.
    Budget budget{kModelValueLimit};
    if (const json* meshes = member(doc, "meshes"); meshes && meshes->is_array())
        for (const json& m : *meshes) {
            auto mesh = read_mesh(doc, *buffers, m, path, budget);
            if (!mesh) return std::unexpected(mesh.error());
            // Meshes and nodes keep their document order, as they refer to each other by position.
            out.meshes.push_back(std::move(*mesh));
        }
    if (const json* nodes = member(doc, "nodes"); nodes && nodes->is_array())
        for (const json& n : *nodes) out.nodes.push_back(read_node(n));
    // This comes after the nodes are read, because the fallback needs their child lists.
    out.roots = scene_roots(doc, out.nodes);
    return out;
}

// The same path is handed on, so relative buffer names resolve against the model's own folder.
Result<GltfDoc> gltf_doc_load(const std::string& path) {
    auto bytes = body_file_read(path);
    if (!bytes) return std::unexpected(bytes.error());
    return gltf_doc_read(*bytes, path);
}

}  // namespace zunt::body
