#pragma once
// The checked accessor reader of the glTF model reader: an accessor's elements as f32 values or
// unsigned 32-bit indices, from any component type the format allows, with sparse substitutions
// applied. The parsed document's numbers come straight from the file, so every element read is
// first checked to lie inside its buffer view and the view inside its buffer; a failure names the
// accessor. Kept apart from the parser so the parser's heavy header stays in few files.

#include <cstdint>
#include <vector>

#include "zunt/common/result.hpp"

namespace tinygltf {
class Model;
}

namespace zunt::physics {

// Accessor `index` as `components` f32 values per element (2 for VEC2, 3 for VEC3), integer
// components normalised when the accessor says so. Fails when the accessor's type has another
// number of components.
Result<std::vector<float>> gltf_read_floats(const tinygltf::Model& doc, int index, int components);

// Scalar accessor `index` of unsigned 8-, 16- or 32-bit integers, widened to 32 bits.
Result<std::vector<std::uint32_t>> gltf_read_indices(const tinygltf::Model& doc, int index);

// The number of elements of accessor `index`, or a failure when there is no such accessor.
Result<std::size_t> gltf_accessor_count(const tinygltf::Model& doc, int index);

}  // namespace zunt::physics
