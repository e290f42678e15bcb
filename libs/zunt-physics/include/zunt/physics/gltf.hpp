#pragma once
// Public interface: glTF 2.0 models as the game world keeps them, and the reader that builds one
// from a ".gltf" file (with its base64 data URIs and the files beside it) or a ".glb". Only what
// drawing and rigging use is kept: each mesh's vertices and triangle indices in the mesh's own
// space, the node tree and the default scene's roots. A model file is outside input, so the
// reader trusts none of it: every read is checked against its buffer view and buffer, the files a
// model names are read only from its own folder and only when they are regular files of at most
// 1 GiB, and every failure is one short message instead of a crash or an endless read.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::physics {

struct GltfVertex {
    std::array<float, 4> weights{1.0f, 0.0f, 0.0f, 0.0f};  // skinning weights of `joints`
    std::array<float, 2> uv{0.0f, 0.0f};                   // texture coordinate
    std::array<std::uint16_t, 4> joints{0, 0, 0, 0};       // rig bones this vertex follows
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    std::array<float, 3> normal{0.0f, 1.0f, 0.0f};
    bool operator==(const GltfVertex&) const = default;
};

struct GltfMesh {
    std::string name;                    // picks the drawing colour; empty when the file has none
    std::vector<GltfVertex> vertices;    // every primitive's vertices, one after another
    std::vector<std::uint32_t> indices;  // three per triangle, into `vertices`, all in range
};

struct GltfNode {
    std::optional<std::size_t> mesh;  // index into the model's meshes
    std::array<float, 16> local{};    // local transform, column-major
    std::string name;
    std::vector<std::uint64_t> children;  // indices into the model's nodes, all in range
};

// A skin's joints, each naming a node. The reader leaves the model's skins empty.
struct GltfSkin {
    std::vector<std::uint64_t> joints;
};

// The reader leaves the model's animations empty.
struct GltfAnimation {
    std::string name;
    float duration = 0.0f;  // seconds
};

// One bone of the automatic biped rig, in the model's space.
struct RigBone {
    std::string name;
    std::array<float, 3> head{};
    std::array<float, 3> tail{};
    std::int32_t parent = -1;  // index into the rig; -1 for the root
};

struct GltfModel {
    std::vector<GltfMesh> meshes;           // one per mesh of the file, in file order
    std::vector<GltfNode> nodes;            // one per node of the file, in file order
    std::vector<GltfSkin> skins;            // empty: the reader keeps no skins
    std::vector<GltfAnimation> animations;  // empty: the reader keeps no animations
    std::vector<std::uint64_t> roots;       // the default scene's nodes (else the first scene's)
    std::vector<RigBone> rig;               // empty until a rig is made
};

// Triangles drawn for the model: all index lists' total length divided by 3, rounded down.
std::size_t gltf_triangle_count(const GltfModel& model);

// Reads the model file at `path`: a ".glb" when it starts with the binary container's magic,
// otherwise glTF JSON. The files it names are resolved against its folder.
Result<GltfModel> gltf_read_file(const std::string& path);

// Reads a model from bytes in memory. The files it names are resolved against `folder`; an empty
// folder refuses every file, leaving only data URIs and a binary container's own chunk.
Result<GltfModel> gltf_read_memory(std::span<const std::uint8_t> bytes, const std::string& folder);

}  // namespace zunt::physics
