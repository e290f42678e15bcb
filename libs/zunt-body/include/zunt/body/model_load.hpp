#pragma once
// Public interface: rest-body models from files, and the model list's queries and switches.
//
// Three kinds of file are read, chosen by the path's extension (Unicode lower-cased): glTF 2.0
// (".gltf", ".glb"), Wavefront OBJ (".obj", vertices and faces only) and the system's own mesh
// file (".zmesh", whose y axis points the other way from the body's). Files are read only when
// they are regular files: a FIFO or a device would hang the run or exhaust the memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/body/gltf.hpp"
#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// A whole regular file; "{path}: not a regular file" for anything else, else "{path}: {system
// text}" when it cannot be read.
Result<std::string> body_file_read(const std::string& path);

// Unicode lower-casing (the root locale's rules) of UTF-8 text; invalid bytes become U+FFFD.
std::string body_text_lower(std::string_view text);

// Whether a part name marks scenery rather than body: its lower-cased form contains one of the
// prop words ("cube", "rose", "flower", "circle", "star", "wing", "ribbon", "plane", "ground",
// "shadow", "arena", "light", "camera").
bool body_name_is_prop(std::string_view name);

// Whether a node name marks a skeleton joint: longer than four bytes and beginning "J_Bip", or
// holding "bip01" once lower-cased.
bool body_name_is_joint(std::string_view name);

// A model from the file at `path`: its kind by extension, then its reader. Triangles with a corner
// that is not a finite number are dropped. Fails with "unsupported mesh format: {path}", the
// reader's message, "{path}: no triangles" when no part holds a triangle, "{path}: no triangle
// has corners that are finite numbers", or "{path}: the model has no volume (...)" / "no height
// (...)" when its corners are one point, lie on one line or lie at one height. The model's source is `path` unchanged.
Result<BodyModel> body_model_load_file(const std::string& path);

// Loads a model and appends it to the state's list; its index. The active model stays; on failure
// the list is unchanged.
Result<std::size_t> body_model_add_file(BodyState& st, const std::string& path);

// The readers on bytes already in memory (no "no triangles" check): the own mesh file's one part
// "body", the OBJ text's one part "obj", the glTF document placed in the world.
Result<BodyModel> zmesh_model_read(std::span<const std::uint8_t> bytes, const std::string& path);
Result<BodyModel> obj_model_read(std::string_view text, const std::string& path);
Result<BodyModel> gltf_model_build(const GltfDoc& doc, const std::string& path);

// One row of a model's part listing.
struct ModelPartInfo {
    std::string name;
    std::uint64_t triangles = 0;  // soup floats / 9, rounded down
    bool enabled = false;
};

// The parts of model `index` in order; empty for an index out of range.
std::vector<ModelPartInfo> body_model_parts(std::span<const BodyModel> models, std::size_t index);

// Sets a part's switch when both indices are valid; when the model is the active one, the rest
// body and the simulation are dropped too.
void body_model_part_enable(BodyState& st, std::size_t model, std::size_t part, bool enabled);

// The active model becomes `index` when it names a loaded model, else none. Drops the rest body,
// the simulation, the creases and the detail base and clears the mesh-from-file flag; the mesh
// stays until something builds a new one.
void body_model_select(BodyState& st, std::optional<std::uint64_t> index);

}  // namespace zunt::body
