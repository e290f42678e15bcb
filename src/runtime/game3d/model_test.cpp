// The ZTM1 reader on whole, cut and lying files, and the group search.
#include "runtime/game3d/model.hpp"

#include <gtest/gtest.h>

#include "runtime/game3d/testing/ztm1_builder.hpp"

namespace zunt::game3d {
namespace {

using testing::cube_group;
using testing::GroupSpec;
using testing::put_u32;
using testing::ztm1_bytes;

// Checks the ZTM1 reader on byte strings built in memory, and the group search on a model made by
// hand. Well-formed files come from ztm1_bytes, while damaged ones are cut short or put together
// field by field with put_u32. Both kinds go through parse, which lends the string's bytes to the
// reader under the name "m.ztm", the prefix expected in the bad-magic messages.
Result<MeshModel> parse(const std::string& bytes) {
    return ztm1_parse({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "m.ztm");
}

// Builds a file of one group with exactly three vertices, so 0 to 2 are the valid triangle
// indices.
std::string three_vertices(std::string name, std::vector<std::array<std::uint32_t, 3>> tris) {
    GroupSpec g{std::move(name), {}, std::move(tris)};
    for (int i = 0; i < 3; ++i) g.vertices.push_back({float(i), 0, 0, 0, 0, 0, 1, 0});
    return ztm1_bytes({g});
}

// The error is compared as a whole string, not searched for a part.
struct FileCase {
    const char* what;
    std::string bytes;
    std::string error;       // empty: loads
    std::size_t groups = 0;  // when it loads
};

TEST(Ztm1, FilesLoadOrFailWithTheirMessage) {
    std::string cut = ztm1_bytes({cube_group("wall")});
    // Magic and group count take 8 bytes, the name length 1, "wall" 4, the two counts 8, and each
    // vertex 32. The cut falls at 122 bytes, 5 into the fourth vertex.
    cut.resize(8 + 1 + 4 + 8 + 32 * 3 + 5);  // inside the fourth vertex
    std::string huge = "ZTM1";
    put_u32(huge, 1);
    huge += std::string("\x01g", 2);
    // No vertex bytes follow, so the claimed count must be refused against the bytes that remain.
    put_u32(huge, 0xffffffffu);  // vertices
    put_u32(huge, 0);
    std::string huge_tris = "ZTM1";
    put_u32(huge_tris, 1);
    huge_tris.push_back('\0');
    // Zero vertices let the reader get as far as the triangle count.
    put_u32(huge_tris, 0);
    put_u32(huge_tris, 0xffffffffu);  // triangles
    std::string long_name = "ZTM1";
    put_u32(long_name, 1);
    // The literal is split because "abc" are hex digits and would otherwise be read as part of the
    // escape.
    long_name += "\x09" "abc";  // a name of 9 bytes with 3 left
    std::string many_groups = "ZTM1";
    put_u32(many_groups, 0xffffffffu);
    // Empty groups of 9 bytes each, one more than a model may hold.
    std::string too_many_groups = "ZTM1";
    put_u32(too_many_groups, (1u << 20) + 1);
    // All the claimed bytes are present, so the group limit causes the error and not a shortage of
    // data.
    too_many_groups.append(std::size_t{9} * ((1u << 20) + 1), '\0');
    // Three empty groups claimed, bytes for two and a half: refused before the first is read.
    std::string short_groups = "ZTM1";
    put_u32(short_groups, 3);
    // One byte short of the 27 that three groups of 9 bytes need.
    short_groups.append(26, '\0');
    const FileCase cases[] = {
        {"eight bytes, no groups", ztm1_bytes({}), "", 0},
        {"another magic byte", std::string("ZTM2\0\0\0\0", 8), "m.ztm: not an ZTM1 mesh"},
        {"seven bytes", std::string("ZTM1\0\0\0", 7), "m.ztm: not an ZTM1 mesh"},
        {"cut inside the vertices", cut, "truncated"},
        {"2^32 - 1 vertices", huge, "truncated"},
        {"2^32 - 1 triangles", huge_tris, "truncated"},
        {"a name past the end", long_name, "truncated"},
        {"2^32 - 1 groups, none there", many_groups, "truncated"},
        {"three groups, 26 bytes", short_groups, "truncated"},
        {"2^20 + 1 empty groups", too_many_groups, "more than 1048576 groups"},
        {"a cube and trailing bytes", ztm1_bytes({cube_group("wall")}) + "xyz", "", 1},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = parse(c.bytes);
        // The ASSERT comes before the result is read, since a failed result holds no model. It
        // ends the whole test, so later cases do not run after it fails.
        if (c.error.empty()) {
            ASSERT_TRUE(m.has_value()) << m.error();
            EXPECT_EQ(m->groups.size(), c.groups);
        } else {
            ASSERT_FALSE(m.has_value());
            EXPECT_EQ(m.error(), c.error);
        }
    }
}

TEST(Ztm1, VerticesAndTrianglesArriveInOrder) {
    const auto m = parse(ztm1_bytes({cube_group("wall")}));
    ASSERT_TRUE(m.has_value());
    const MeshGroup& g = m->groups[0];
    EXPECT_EQ(g.name, "wall");
    // A fatal check, because the lines below index up to vertex 7.
    ASSERT_EQ(g.positions.size(), 8u);
    EXPECT_EQ(g.positions[7], (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(g.uvs[1], (std::array<float, 2>{1, 0}));
    EXPECT_EQ(g.normals[2], (std::array<float, 3>{-1, 1, -1}));
    ASSERT_EQ(g.triangles.size(), 12u);
    EXPECT_EQ(g.triangles[11], (std::array<std::uint32_t, 3>{1, 7, 5}));
}

TEST(Ztm1, TrianglesOutOfRangeAreDroppedAlone) {
    // Index 5 is past the three vertices. Only that triangle goes; its neighbours keep their order
    // and winding.
    const auto m = parse(three_vertices("g", {{0, 1, 2}, {0, 1, 5}, {2, 1, 0}}));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->groups[0].triangles,
              (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {2, 1, 0}}));
}

TEST(Ztm1, InvalidUtf8InANameIsReplaced) {
    // The byte 0xff cannot occur in UTF-8; the expected name has U+FFFD, three bytes long, in its
    // place.
    const auto m = parse(three_vertices("a\xff" "b", {}));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->groups[0].name, "a\xEF\xBF\xBD" "b");
}

TEST(Ztm1, GroupSearchPrefersTheExactName) {
    MeshModel m;
    m.groups.resize(3);
    m.groups[0].name = "stone wall";
    m.groups[1].name = "wall";
    m.groups[2].name = "";
    // Group 0 also contains "wall" and comes first, yet the exact match at 1 wins.
    EXPECT_EQ(model_find_group(m, "wall"), 1);
    EXPECT_EQ(model_find_group(m, "stone"), 0);
    EXPECT_EQ(model_find_group(m, ""), 2);
    EXPECT_EQ(model_find_group(m, "roof"), -1);
    m.groups.erase(m.groups.begin() + 1);
    // With the exact name gone, the search falls back to "stone wall", which contains it.
    EXPECT_EQ(model_find_group(m, "wall"), 0);
    m.groups.pop_back();
    EXPECT_EQ(model_find_group(m, ""), 0);
}

}  // namespace
}  // namespace zunt::game3d
