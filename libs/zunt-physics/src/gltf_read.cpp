// The glTF model reader: the parser's document turned into the game world's model record, with
// the parser's file access narrowed to the model's own folder.

// The parser's own code is compiled here, the one file that defines this.
#define TINYGLTF_IMPLEMENTATION
#include "gltf_tinygltf.hpp"

#include <fmt/format.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <numeric>

#include "gltf_accessor.hpp"
#include "zunt/common/folder_file.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/physics/gltf.hpp"

namespace zunt::physics {
namespace {

// What the parser's file callbacks may read: paths under `prefix` (the model's folder with a
// trailing '/'), none when `allowed` is false. The parser only warns about an image it could not
// read, so the first refused read is kept here and fails the load afterwards.
struct FileScope {
    std::string prefix;
    bool allowed = false;
    std::string refused;  // "name: reason" of the first file that could not be read
};

// A regular file of at most the whole-file limit, read whole. Checked before opening, so a FIFO
// never blocks the open and /dev/zero is never read.
Result<std::vector<unsigned char>> read_regular_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > kWholeFileLimit) return fail("file too large");
    auto bytes = read_whole_file(path);
    if (!bytes) return fail(os_error_text(bytes.error()));
    return std::vector<unsigned char>(bytes->begin(), bytes->end());
}

// The file a reference names, or a failure when the model may not read it: the parser hands the
// folder joined with the reference (percent-decoded), which must stay inside the folder (data URIs
// never reach the file callbacks).
Result<std::string> check_reference(const std::string& path, const FileScope& scope) {
    if (!scope.allowed || !path.starts_with(scope.prefix))
        return fail("outside files are not allowed here");
    return resolve_in_folder(scope.prefix, std::string_view(path).substr(scope.prefix.size()));
}

bool file_exists(const std::string&, void*) {
    // Every name "exists": the read below refuses it with the reason, which the parser passes on.
    return true;
}

std::string expand_file_path(const std::string& path, void*) {
    return path;
}

bool read_file(std::vector<unsigned char>* out, std::string* err, const std::string& path,
               void* user) {
    auto& scope = *static_cast<FileScope*>(user);
    auto checked = check_reference(path, scope);
    auto bytes = checked ? read_regular_file(*checked) : fail(checked.error());
    if (bytes && bytes->empty()) bytes = fail("empty file");
    if (!bytes) {
        if (scope.refused.empty()) {
            std::string_view name = path;
            if (name.starts_with(scope.prefix)) name.remove_prefix(scope.prefix.size());
            scope.refused = fmt::format("{}: {}", name, bytes.error());
        }
        if (err) *err = bytes.error();
        return false;
    }
    *out = std::move(*bytes);
    return true;
}

// Images are read with the file (so a missing one is noticed) and their headers checked (so one
// that no decoder could read fails the load), but they are not decoded: the model keeps none.
bool check_image(tinygltf::Image*, const int index, std::string* err, std::string*, int, int,
                 const unsigned char* bytes, int size, void*) {
    int width = 0, height = 0, channels = 0;
    if (bytes && size > 0 && stbi_info_from_memory(bytes, size, &width, &height, &channels) == 1 &&
        width > 0 && height > 0)
        return true;
    if (err) *err = fmt::format("image {} is not a picture this program can read", index);
    return false;
}

// The parser's first error line, without its trailing line break.
std::string first_line(const std::string& err) {
    std::string line = err.substr(0, err.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line.empty() ? "invalid glTF file" : line;
}

// Appends the triangles of `list` (indices already checked to be in range) by the primitive's
// topology: triangle lists as they are, strips and fans unrolled into lists; points and lines
// draw no triangles.
Result<void> append_triangles(std::vector<std::uint32_t>& out,
                              const std::vector<std::uint32_t>& list, int mode,
                              std::uint32_t base) {
    std::size_t n = list.size();
    switch (mode) {
        case -1:
        case TINYGLTF_MODE_TRIANGLES:
            for (auto i : list) out.push_back(base + i);
            return {};
        case TINYGLTF_MODE_TRIANGLE_STRIP:
            for (std::size_t i = 0; i + 2 < n; ++i) {
                out.push_back(base + list[i]);
                out.push_back(base + list[i + 1 + i % 2]);
                out.push_back(base + list[i + 2 - i % 2]);
            }
            return {};
        case TINYGLTF_MODE_TRIANGLE_FAN:
            for (std::size_t i = 0; i + 2 < n; ++i) {
                out.push_back(base + list[i + 1]);
                out.push_back(base + list[i + 2]);
                out.push_back(base + list[0]);
            }
            return {};
        case TINYGLTF_MODE_POINTS:
        case TINYGLTF_MODE_LINE:
        case TINYGLTF_MODE_LINE_LOOP:
        case TINYGLTF_MODE_LINE_STRIP: return {};
        default: return fail(fmt::format("unknown primitive mode {}", mode));
    }
}

Result<void> append_primitive(GltfMesh& mesh, const tinygltf::Model& doc,
                              const tinygltf::Primitive& prim) {
    auto attribute = [&](const char* name) {
        auto it = prim.attributes.find(name);
        return it == prim.attributes.end() ? -1 : it->second;
    };
    int pos_index = attribute("POSITION");
    if (pos_index < 0) return {};
    ZUNT_TRY(positions, gltf_read_floats(doc, pos_index, 3));
    std::vector<float> normals, uvs;
    if (int i = attribute("NORMAL"); i >= 0) {
        ZUNT_TRY(read, gltf_read_floats(doc, i, 3));
        normals = std::move(read);
    }
    if (int i = attribute("TEXCOORD_0"); i >= 0) {
        ZUNT_TRY(read, gltf_read_floats(doc, i, 2));
        uvs = std::move(read);
    }
    std::size_t count = positions.size() / 3;
    std::size_t base = mesh.vertices.size();
    if (count > std::numeric_limits<std::uint32_t>::max() - base)
        return fail("a mesh has too many vertices");
    mesh.vertices.reserve(base + count);
    for (std::size_t i = 0; i < count; ++i) {
        GltfVertex v;
        std::memcpy(v.position.data(), &positions[i * 3], sizeof v.position);
        if (i < normals.size() / 3) std::memcpy(v.normal.data(), &normals[i * 3], sizeof v.normal);
        if (i < uvs.size() / 2) std::memcpy(v.uv.data(), &uvs[i * 2], sizeof v.uv);
        mesh.vertices.push_back(v);
    }
    std::vector<std::uint32_t> list;
    if (prim.indices >= 0) {
        ZUNT_TRY(read, gltf_read_indices(doc, prim.indices));
        for (auto i : read)
            if (i >= count)
                return fail(fmt::format("accessor {} has an index out of range", prim.indices));
        list = std::move(read);
    } else {
        list.resize(count);
        std::iota(list.begin(), list.end(), std::uint32_t{0});
    }
    return append_triangles(mesh.indices, list, prim.mode, static_cast<std::uint32_t>(base));
}

// The node's local transform: its matrix, else T * R * S, column-major.
Result<std::array<float, 16>> local_transform(const tinygltf::Node& node) {
    std::array<float, 16> m{};
    if (!node.matrix.empty()) {
        if (node.matrix.size() != 16) return fail("a node's matrix does not have 16 numbers");
        for (std::size_t i = 0; i < 16; ++i) m[i] = static_cast<float>(node.matrix[i]);
        return m;
    }
    auto pick = [](const std::vector<double>& v,
                   std::vector<double> fallback) -> Result<std::vector<double>> {
        if (v.empty()) return fallback;
        if (v.size() != fallback.size()) return fail("a node's transform has the wrong length");
        return v;
    };
    ZUNT_TRY(t, pick(node.translation, {0, 0, 0}));
    ZUNT_TRY(q, pick(node.rotation, {0, 0, 0, 1}));
    ZUNT_TRY(s, pick(node.scale, {1, 1, 1}));
    double x = q[0], y = q[1], z = q[2], w = q[3];
    double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            m[static_cast<std::size_t>(c * 4 + row)] =
                static_cast<float>(r[row][c] * s[static_cast<std::size_t>(c)]);
    for (std::size_t row = 0; row < 3; ++row) m[12 + row] = static_cast<float>(t[row]);
    m[15] = 1.0f;
    return m;
}

// Node indices copied after checking each names a node.
Result<std::vector<std::uint64_t>> node_list(const std::vector<int>& list, std::size_t nodes) {
    std::vector<std::uint64_t> out;
    out.reserve(list.size());
    for (int i : list) {
        if (i < 0 || static_cast<std::size_t>(i) >= nodes)
            return fail(fmt::format("missing node {}", i));
        out.push_back(static_cast<std::uint64_t>(i));
    }
    return out;
}

Result<GltfModel> build_model(const tinygltf::Model& doc) {
    GltfModel model;
    model.meshes.reserve(doc.meshes.size());
    for (const auto& src : doc.meshes) {
        GltfMesh mesh;
        mesh.name = src.name;
        for (const auto& prim : src.primitives) ZUNT_CHECK(append_primitive(mesh, doc, prim));
        model.meshes.push_back(std::move(mesh));
    }
    for (const auto& src : doc.nodes) {
        GltfNode node;
        if (src.mesh >= 0) {
            if (static_cast<std::size_t>(src.mesh) >= doc.meshes.size())
                return fail(fmt::format("missing mesh {}", src.mesh));
            node.mesh = static_cast<std::size_t>(src.mesh);
        }
        ZUNT_TRY(local, local_transform(src));
        node.local = local;
        node.name = src.name;
        ZUNT_TRY(children, node_list(src.children, doc.nodes.size()));
        node.children = std::move(children);
        model.nodes.push_back(std::move(node));
    }
    int scene = doc.defaultScene >= 0 ? doc.defaultScene : (doc.scenes.empty() ? -1 : 0);
    if (scene >= 0) {
        if (static_cast<std::size_t>(scene) >= doc.scenes.size())
            return fail(fmt::format("missing scene {}", scene));
        ZUNT_TRY(roots,
                 node_list(doc.scenes[static_cast<std::size_t>(scene)].nodes, doc.nodes.size()));
        model.roots = std::move(roots);
    }
    return model;
}

Result<GltfModel> read_bytes(std::span<const std::uint8_t> bytes, FileScope scope) {
    if (bytes.size() > kWholeFileLimit) return fail("file too large");
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({file_exists, expand_file_path, read_file, nullptr, &scope});
    loader.SetImageLoader(check_image, nullptr);
    tinygltf::Model doc;
    std::string err, warn;
    auto size = static_cast<unsigned>(bytes.size());
    bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    bool ok = binary
                  ? loader.LoadBinaryFromMemory(&doc, &err, &warn, bytes.data(), size, scope.prefix)
                  : loader.LoadASCIIFromString(&doc, &err, &warn,
                                               reinterpret_cast<const char*>(bytes.data()), size,
                                               scope.prefix);
    if (!ok) return fail(first_line(err));
    if (!scope.refused.empty()) return fail(scope.refused);
    return build_model(doc);
}

}  // namespace

std::size_t gltf_triangle_count(const GltfModel& model) {
    std::size_t total = 0;
    for (const auto& mesh : model.meshes) total += mesh.indices.size();
    return total / 3;
}

Result<GltfModel> gltf_read_file(const std::string& path) {
    ZUNT_TRY(bytes, read_regular_file(path));
    auto slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    return read_bytes(bytes, FileScope{folder, true, {}});
}

Result<GltfModel> gltf_read_memory(std::span<const std::uint8_t> bytes, const std::string& folder) {
    if (folder.empty()) return read_bytes(bytes, FileScope{});
    return read_bytes(bytes, FileScope{folder.ends_with('/') ? folder : folder + "/", true, {}});
}

}  // namespace zunt::physics
