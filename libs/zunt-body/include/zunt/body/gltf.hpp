#pragma once
// Public interface: the glTF 2.0 document reader of the rest-body models.
//
// It reads only what a rest body needs, from JSON text with its buffers or from the GLB container:
// every mesh flattened to one triangle soup in its own coordinates, every node with its local
// matrix, name, mesh and children, and the scene's roots. Materials, normals, skins, animations and
// cameras are ignored. The reader is lenient where a file is merely odd (a value of the wrong kind
// takes its default) and strict where it would otherwise read past its data: every count a file
// gives is checked against the bytes behind it before anything is allocated, and one budget bounds
// all the values a load reads and writes, so a small hostile file cannot demand gigabytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::body {

// The most values (floats read, indices read, soup floats written) one model load may handle:
// 2^26, a quarter gigabyte of floats, some seven million triangles, seven times the largest model
// we bench with and far more than the rest grid can show.
inline constexpr std::uint64_t kModelValueLimit = std::uint64_t{1} << 26;

struct GltfMesh {
    std::string name;         // empty when the file has none
    std::vector<float> soup;  // nine floats a triangle, the mesh's own coordinates
};

struct GltfNode {
    std::optional<std::uint64_t> mesh;  // an index into the meshes, not yet checked
    std::array<float, 16> local{};      // column-major, as glTF stores it
    std::string name;
    std::vector<std::uint64_t> children;  // indices into the nodes, not yet checked
};

struct GltfDoc {
    std::vector<GltfMesh> meshes;
    std::vector<GltfNode> nodes;
    std::vector<std::uint64_t> roots;  // node indices, not yet checked
};

// Reads the file at `path` (regular files only) and the external buffers it names, relative to
// its folder.
Result<GltfDoc> gltf_doc_load(const std::string& path);

// The same for a file already in memory; `path` names it in messages and places its buffers.
Result<GltfDoc> gltf_doc_read(const std::string& bytes, const std::string& path);

}  // namespace zunt::body
