// The ZTM1 reader and the group search.
#include "runtime/game3d/model.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "runtime/text_file.hpp"

namespace zunt::game3d {
namespace {

constexpr std::size_t kVertexBytes = 32;  // x y z u v nx ny nz, f32 each
constexpr std::size_t kTriangleBytes = 12;
constexpr std::size_t kEmptyGroupBytes = 9;  // a name length of 0 and two zero counts
// A group record costs about 130 bytes of memory however few bytes of the file it takes, so the
// count is bounded as well as weighed against the file: far more groups than any model has.
constexpr std::uint32_t kMaxGroups = 1u << 20;

// A little-endian cursor; every read past the end fails as "truncated".
struct Cursor {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;

    std::size_t left() const noexcept { return at < bytes.size() ? bytes.size() - at : 0; }

    // The next four bytes; the caller has checked that they are there.
    std::uint32_t u32_unchecked() noexcept {
        const std::uint32_t v = std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                                std::uint32_t{bytes[at + 2]} << 16 |
                                std::uint32_t{bytes[at + 3]} << 24;
        at += 4;
        return v;
    }
    float f32_unchecked() noexcept { return std::bit_cast<float>(u32_unchecked()); }
    Result<std::uint32_t> u32() {
        if (left() < 4) return fail("truncated");
        return u32_unchecked();
    }
};

Result<MeshGroup> read_group(Cursor& c) {
    MeshGroup g;
    if (c.left() < 1) return fail("truncated");
    const std::size_t len = c.bytes[c.at];
    const std::size_t name_from = c.at + 1;
    const std::size_t name_len = std::min(len, c.bytes.size() - name_from);
    g.name = utf8_lossy({reinterpret_cast<const char*>(c.bytes.data()) + name_from, name_len});
    c.at = name_from + len;  // past the end when the name was cut; the next read fails
    ZUNT_TRY(vr, c.u32());
    ZUNT_TRY(tr, c.u32());
    const std::uint32_t v = vr, t = tr;
    // The counts must fit in what is left before anything is reserved.
    if (std::uint64_t{v} * kVertexBytes > c.left()) return fail("truncated");
    if (std::uint64_t{t} * kTriangleBytes > c.left() - std::uint64_t{v} * kVertexBytes)
        return fail("truncated");
    g.positions.reserve(v);
    g.uvs.reserve(v);
    g.normals.reserve(v);
    g.triangles.reserve(t);
    for (std::uint32_t i = 0; i < v; ++i) {
        std::array<float, 8> f;
        for (float& x : f) x = c.f32_unchecked();
        g.positions.push_back({f[0], f[1], f[2]});
        g.uvs.push_back({f[3], f[4]});
        g.normals.push_back({f[5], f[6], f[7]});
    }
    for (std::uint32_t i = 0; i < t; ++i) {
        const std::uint32_t a = c.u32_unchecked(), b = c.u32_unchecked(), d = c.u32_unchecked();
        if (a < v && b < v && d < v) g.triangles.push_back({a, b, d});
    }
    return g;
}

}  // namespace

Result<MeshModel> ztm1_parse(std::span<const std::uint8_t> bytes, std::string_view path) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "ZTM1", 4) != 0)
        return fail(fmt::format("{}: not an ZTM1 mesh", path));
    Cursor c{bytes, 4};
    ZUNT_TRY(groups, c.u32());
    // Checked before the first group is read, so a file that claims more groups than its bytes
    // can hold fails at once instead of after building all it does hold.
    if (std::uint64_t{groups} * kEmptyGroupBytes > c.left()) return fail("truncated");
    if (groups > kMaxGroups) return fail(fmt::format("more than {} groups", kMaxGroups));
    MeshModel m;
    for (std::uint32_t i = 0; i < groups; ++i) {
        ZUNT_TRY(g, read_group(c));
        m.groups.push_back(std::move(g));
    }
    return m;
}

std::int64_t model_find_group(const MeshModel& m, std::string_view name) {
    for (std::size_t i = 0; i < m.groups.size(); ++i)
        if (m.groups[i].name == name) return static_cast<std::int64_t>(i);
    for (std::size_t i = 0; i < m.groups.size(); ++i)
        if (m.groups[i].name.find(name) != std::string::npos) return static_cast<std::int64_t>(i);
    return -1;
}

}  // namespace zunt::game3d
