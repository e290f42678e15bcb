#pragma once
// The small operations of the glTF reader on the parsed document: indices, numbers with their
// defaults, an accessor's bytes, base64 buffers and the triangle corners. Private to the reader
// (it includes nlohmann-json); its tests use it directly.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zunt/common/result.hpp"

namespace zunt::body::gltf {

using json = nlohmann::json;

// A JSON number written as a non-negative integer (no fraction, no exponent); none for any other
// value, a missing one included.
std::optional<std::uint64_t> json_index(const json* v);

// The member `key` of an object, or null when `v` is not an object or lacks it.
const json* member(const json& v, std::string_view key);

// The array element `i` of `v`, or null.
const json* element(const json* v, std::uint64_t i);

// As many floats as `defaults`: when `key` holds an array of exactly that length, each number
// narrowed to a float and each other element replaced by its default; else the defaults.
std::vector<float> json_f32_array(const json& node, std::string_view key,
                                  std::span<const float> defaults);

// The elements of an array that are indices, in order; empty for anything else.
std::vector<std::uint64_t> json_index_list(const json* v);

// Base64 with both alphabets ("+" or "-" for 62, "/" or "_" for 63), ending at the first "=";
// leftover bits are dropped and any other byte fails ("invalid base64 in glTF buffer").
Result<std::string> base64_decode(std::string_view text);

// Where an accessor's data lies: the buffer, the offset of element 0 and the view's stride.
struct View {
    const std::string* buffer = nullptr;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> stride;
};
Result<View> gltf_accessor_view(const json& doc, std::span<const std::string> buffers,
                                const json& accessor);

// Appends the corners of vertices i0, i1, i2 (x, y, z each) to `out`; at the first vertex beyond
// `positions` fails with "index out of range" (earlier corners of the call stay appended).
Result<void> push_triangle_positions(std::span<const float> positions, std::vector<float>& out,
                                     std::uint64_t i0, std::uint64_t i1, std::uint64_t i2);

// The count of values one load may still read or write; each step takes its share first.
struct Budget {
    std::uint64_t left;
    Result<void> take(std::uint64_t n) {
        if (n > left) return std::unexpected("model too large");
        left -= n;
        return {};
    }
};

// An accessor's values as floats (count x components), or its failure.
Result<std::vector<float>> read_accessor_floats(const json& doc,
                                                std::span<const std::string> buffers,
                                                const json& accessor, Budget& budget);

// An accessor's values as vertex indices (unsigned 8, 16 or 32 bits, elements back to back).
Result<std::vector<std::uint32_t>> read_accessor_indices(const json& doc,
                                                         std::span<const std::string> buffers,
                                                         const json& accessor, Budget& budget);

// The node's local matrix: "matrix" when it holds exactly 16 numbers (other elements skipped),
// else translation x rotation (normalised) x scale.
std::array<float, 16> node_local_matrix(const json& node);

}  // namespace zunt::body::gltf
