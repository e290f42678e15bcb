#pragma once
// Public interface: the body mesh written as Wavefront OBJ text, binary STL, or a skinned binary
// glTF (GLB) that other programs open and pose.
//
// Coordinates go out as the body holds them (metres, y up), never swapped or scaled; binary values
// are little-endian. Each format is built whole in memory, in one pass over each list, and written
// in one call through the body file writer, so a failed write leaves the former file in place.
// The GLB carries a humanoid skeleton fitted to the mesh's bounding box, four joint weights a
// vertex from the distance to the skeleton's bones, and a skin-coloured material.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zunt/body/humanoid.hpp"
#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// "# zunt-body", "o body", then v, vt (when there are two texture values a vertex), vn (when there
// are three normal values a vertex) and f lines; six decimals for v and vt, five for vn.
std::string mesh_to_obj(const BodyMesh& mesh);

// An 80-byte header beginning "zunt-body", the triangle count, then 50 bytes a triangle: its face
// normal (zero for a degenerate one), its three corners and an attribute word 0.
std::string mesh_to_stl(const BodyMesh& mesh);

// The four joints and weights of each vertex: the joints of the nearest bones (a bone belongs to
// its parent joint), each distinct joint taken once in order of distance, weighted by
// 1 / (d⁴ + 1e-6) and normalised; a slot without a candidate holds joint 0 and weight 0.
struct JointWeights {
    std::vector<std::uint8_t> joints;  // four a vertex
    std::vector<float> weights;        // four a vertex, summing to 1
};
JointWeights mesh_joint_weights(std::span<const float> positions,
                                std::span<const SkeletonJoint> skeleton);

// The skeleton the GLB carries: the humanoid fitted to the positions' bounds, or the 1.7 m figure
// for a mesh without vertices.
std::vector<SkeletonJoint> mesh_export_skeleton(std::span<const float> positions);

// A GLB: the JSON chunk (compact, keys in byte order, padded with spaces) and the binary chunk
// (always present, padded with zeros).
std::string mesh_to_glb(const BodyMesh& mesh, std::span<const SkeletonJoint> skeleton);

// Writes the body's current mesh to `path` in the format its lower-cased ending names (".obj",
// ".stl", ".glb"), making missing folders. Success reads "{triangles} triangles → {path}"; a
// mesh without a triangle is not written ("the mesh has no triangles; nothing to export").
Result<std::string> body_export_mesh(const BodyState& st, const std::string& path);

}  // namespace zunt::body
