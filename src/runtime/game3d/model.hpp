#pragma once
// The game layer's models and their file, ZTM1: named groups of textured, normal-carrying
// triangles, read whole and never changed afterwards.
//
// The file is outside input, so the reader weighs every count it declares against the bytes
// that are left before it reserves anything: a file that claims four billion vertices fails as
// "truncated" at once instead of asking for the memory. Triangles naming a vertex the group does
// not have are dropped, so every index a drawing call meets is in range.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::game3d {

// One named part of a model; the three vertex lists have the same length and every triangle's
// indices are below it.
struct MeshGroup {
    std::string name;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

struct MeshModel {
    std::vector<MeshGroup> groups;
};

// Parses the bytes of a ZTM1 file. Errors: "{path}: not an ZTM1 mesh" for a file shorter than 8
// bytes or with another magic, "truncated" for a read past the end or a count the remaining
// bytes cannot hold (a group takes at least 9), "more than 1048576 groups".
Result<MeshModel> ztm1_parse(std::span<const std::uint8_t> bytes, std::string_view path);

// The index of the group named `name`, else of the first whose name contains it, else -1.
std::int64_t model_find_group(const MeshModel& m, std::string_view name);

}  // namespace zunt::game3d
