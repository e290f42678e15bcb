// The mesh chunk: round trips within the quantisation step, exact flat axes and indices, NaN, and
// each failure from a small crafted chunk.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <random>

#include "le_bytes.hpp"
#include "zunt/body/codec.hpp"

namespace zunt::body {
namespace {

// A chunk with the given header fields around `payload` deflated (cut to `keep` stream bytes).
Bytes crafted(std::uint32_t version, std::uint32_t v, std::uint32_t t, const Bytes& payload,
              std::size_t keep = SIZE_MAX) {
    Bytes out;
    put_u32(out, version);
    put_u32(out, v);
    put_u32(out, t);
    for (float c : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f}) put_f32(out, c);
    uLongf len = compressBound(payload.size());
    Bytes z(len);
    EXPECT_EQ(compress2(z.data(), &len, payload.data(), payload.size(), 9), Z_OK);
    z.resize(std::min<std::size_t>(len, keep));
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

std::string error_of(const Bytes& chunk) {
    auto r = mesh_chunk_decode(chunk);
    return r ? "ok" : r.error();
}

TEST(BodyMeshChunk, RoundTripWithinTheStep) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-0.8f, 1.9f);
    std::vector<float> pos(3 * 500);
    for (float& c : pos) c = coord(rng);
    pos[3 * 17 + 2] = NAN;  // comes back as the z minimum, without widening the bounds
    for (std::size_t i = 0; i < 500; ++i) pos[3 * i + 1] = 0.25f;  // a flat axis
    std::vector<std::uint32_t> idx;
    std::uniform_int_distribution<std::uint32_t> vert(0, 499);
    for (int i = 0; i < 900; ++i) idx.push_back(vert(rng));
    idx.push_back(499);  // one index beyond whole triangles: written, never read

    const Bytes chunk = mesh_chunk_encode(pos, idx);
    EXPECT_EQ(get_u32(chunk, 4), 500u);
    EXPECT_EQ(get_u32(chunk, 8), 300u);
    auto mesh = mesh_chunk_decode(chunk);
    ASSERT_TRUE(mesh) << mesh.error();
    EXPECT_EQ(mesh->indices, std::vector<std::uint32_t>(idx.begin(), idx.begin() + 900));
    ASSERT_EQ(mesh->positions.size(), pos.size());
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i < pos.size(); ++i)
        if (!std::isnan(pos[i])) lo[i % 3] = std::min(lo[i % 3], pos[i]), hi[i % 3] = std::max(hi[i % 3], pos[i]);
    EXPECT_EQ(get_f32(chunk, 12 + 8), lo[2]);
    for (std::size_t i = 0; i < pos.size(); ++i) {
        const std::size_t a = i % 3;
        if (std::isnan(pos[i])) {
            EXPECT_EQ(mesh->positions[i], lo[a]);
        } else if (a == 1) {
            EXPECT_EQ(mesh->positions[i], 0.25f);
        } else {
            EXPECT_NEAR(mesh->positions[i], pos[i], (hi[a] - lo[a]) / 131070.0f * 1.01f) << i;
        }
    }
}

// A payload of several compression pieces is still one zlib stream with the right checksum.
TEST(BodyMeshChunk, LargeMeshIsOneStream) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(0, 1);
    std::vector<float> pos(3 * 200'000);
    for (float& c : pos) c = coord(rng);
    std::vector<std::uint32_t> idx(3 * 100'000);
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint32_t>(i * 7 % 200'000);
    const Bytes chunk = mesh_chunk_encode(pos, idx);
    uLongf len = 8 << 20;
    Bytes payload(len);
    ASSERT_EQ(uncompress(payload.data(), &len, chunk.data() + 36, chunk.size() - 36), Z_OK);
    EXPECT_GT(len, uLongf{1} << 20);  // more than one piece
    auto mesh = mesh_chunk_decode(chunk);
    ASSERT_TRUE(mesh) << mesh.error();
    EXPECT_EQ(mesh->indices, idx);
    for (std::size_t i = 0; i < pos.size(); i += 997) EXPECT_NEAR(mesh->positions[i], pos[i], 1e-5f);
}

TEST(BodyMeshChunk, EmptyMeshReadsBack) {
    const Bytes chunk = mesh_chunk_encode({}, {});
    EXPECT_EQ(get_f32(chunk, 24), 1.0f);
    auto mesh = mesh_chunk_decode(chunk);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->positions.empty() && mesh->indices.empty());
    // Without vertices every index is out of range.
    EXPECT_EQ(error_of(mesh_chunk_encode(std::vector<float>{1, 2}, std::vector<std::uint32_t>{0, 0, 0})),
              "mesh index out of range");
}

TEST(BodyMeshChunk, Failures) {
    const Bytes one_vertex = {0, 2, 4, 0, 0, 0};  // vertex (0, 1, 2) in q, then indices 0, 0, 0
    Bytes good = crafted(1, 1, 1, one_vertex);
    ASSERT_EQ(error_of(good), "ok");
    Bytes corrupt(good.begin(), good.begin() + 36);
    corrupt.insert(corrupt.end(), {0x78, 0xda, 0x07, 0, 0});  // a block of the reserved type
    Bytes bad_header = good;
    bad_header[36] = 0x79;  // not a zlib header
    const struct {
        const char* name;
        Bytes chunk;
        const char* error;
    } cases[] = {
        {"short", Bytes(35, 0), "mesh chunk too short"},
        {"version 2", crafted(2, 1, 1, one_vertex), "unsupported mesh chunk version 2"},
        {"corrupt stream", corrupt, "mesh inflate: corrupt deflate stream"},
        {"not zlib", bad_header, "mesh inflate: corrupt deflate stream"},
        {"cut stream", crafted(1, 1, 1, one_vertex, 4), "mesh inflate: incomplete deflate stream"},
        {"no stream", Bytes(good.begin(), good.begin() + 36), "mesh inflate: incomplete deflate stream"},
        {"payload short", crafted(1, 1, 1, {0, 2, 4, 0, 0}), "truncated mesh chunk"},
        {"varint cut", crafted(1, 1, 1, {0, 2, 4, 0, 0, 0x80}), "truncated mesh chunk"},
        {"five bytes, high bit", crafted(1, 1, 0, {0x80, 0x80, 0x80, 0x80, 0x81, 0, 0}), "bad varint"},
        {"index out of range", crafted(1, 1, 1, {0, 2, 4, 0, 2, 0x7f}), "mesh index out of range"},
        {"negative index", crafted(1, 1, 1, {0, 2, 4, 1, 0, 0}), "mesh index out of range"},
        // Counts in the header reserve nothing: billions claimed, a few bytes delivered.
        {"huge claim", crafted(1, 80'000'000, 0, one_vertex), "truncated mesh chunk"},
        {"beyond the limit", crafted(1, 0xffffffff, 0xffffffff, one_vertex), "mesh chunk too large"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.chunk), c.error) << c.name;
    // Bytes behind the last index, even a damaged rest of the stream, are never read.
    Bytes trailing = crafted(1, 1, 1, {0, 2, 4, 0, 0, 0, 9, 9, 9});
    trailing.resize(trailing.size() - 4);  // the checksum
    EXPECT_EQ(error_of(trailing), "ok");
}

TEST(BodyMeshChunk, Varints) {
    const struct {
        Bytes bytes;
        std::int32_t value;  // when the read succeeds
        std::size_t end;
        const char* error;
    } cases[] = {
        {{0x00}, 0, 1, nullptr},
        {{0x01}, -1, 1, nullptr},
        {{0x02}, 1, 1, nullptr},
        {{0x03}, -2, 1, nullptr},
        {{0x80, 0x01}, 64, 2, nullptr},
        {{0xfe, 0xff, 0xff, 0xff, 0x0f}, INT32_MAX, 5, nullptr},
        {{0xff, 0xff, 0xff, 0xff, 0x0f}, INT32_MIN, 5, nullptr},
        {{0xff, 0xff, 0xff, 0xff, 0x7f}, INT32_MIN, 5, nullptr},  // bits past 31 are dropped
        {{0xff, 0xff, 0xff, 0xff, 0x80}, 0, 0, "bad varint"},
        {{0x80, 0x80}, 0, 0, "truncated mesh chunk"},
        {{}, 0, 0, "truncated mesh chunk"},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        auto r = varint_read_zigzag(c.bytes, pos);
        if (c.error) {
            EXPECT_EQ(r ? "ok" : r.error(), c.error);
        } else {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, c.value);
            EXPECT_EQ(pos, c.end);
        }
    }
}

}  // namespace
}  // namespace zunt::body
