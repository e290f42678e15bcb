// Reads only what the check needs: the magic, the collection's first offset, and the records of
// the three tables that every face must have. Multi-byte values are big-endian.
#include "sfnt_check.hpp"

#include <cstdint>
#include <optional>

namespace zunt::fonts {
namespace {

// The shift-and-or readers build each value with the first byte highest, so these constants read
// as the file's bytes from left to right.
constexpr std::uint32_t kTrueType = 0x00010000;
constexpr std::uint32_t kOpenTypeCff = 0x4F54544F;    // "OTTO"
constexpr std::uint32_t kAppleTrueType = 0x74727565;  // "true"
constexpr std::uint32_t kCollection = 0x74746366;     // "ttcf"

// A cursor over the bytes that keeps pos_ at or below the size. seek refuses to go further, and
// read relies on that: the subtraction in its length test cannot wrap. A failed read or seek
// leaves the position where it was.
class Reader {
  public:
    explicit Reader(std::string_view d) : d_(d) {}
    std::size_t pos() const { return pos_; }
    bool seek(std::size_t p) {
        if (p > d_.size()) return false;
        pos_ = p;
        return true;
    }
    std::optional<std::uint32_t> u32() { return read(4); }
    std::optional<std::uint32_t> u16() { return read(2); }
    bool skip(std::size_t n) { return seek(pos_ + n); }

  private:
    std::optional<std::uint32_t> read(std::size_t n) {
        if (d_.size() - pos_ < n) return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<std::uint8_t>(d_[pos_ + i]);
        pos_ += n;
        return v;
    }
    std::string_view d_;
    std::size_t pos_ = 0;
};

bool is_face_magic(std::uint32_t m) {
    return m == kTrueType || m == kOpenTypeCff || m == kAppleTrueType;
}

// Reads n bytes without a bounds test, so the caller must already have shown that at + n lies
// within d. More than four bytes would shift the first ones out.
std::uint32_t be(std::string_view d, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<std::uint8_t>(d[at + i]);
    return v;
}

// Checks the parts of each required table that the outline code relies on.
bool head_usable(std::string_view t) {
    // This length covers the fixed offsets 18 and 50 read below.
    if (t.size() < 54) return false;
    const std::uint32_t upem = be(t, 18, 2);
    const std::uint32_t loca_format = be(t, 50, 2);
    return upem >= 16 && upem <= 16384 && loca_format <= 1;
}
bool hhea_usable(std::string_view t) {
    return t.size() >= 36;
}
bool maxp_usable(std::string_view t) {
    if (t.size() < 6) return false;
    const std::uint32_t version = be(t, 0, 4);
    // The version decides the length: 0x00005000 ends after the glyph count at byte 6, while
    // 0x00010000 needs 32 bytes.
    if (version != 0x00005000 && !(version == 0x00010000 && t.size() >= 32)) return false;
    return be(t, 4, 2) != 0;
}

}  // namespace

Result<void> sfnt_check(std::string_view data) {
    Reader s(data);
    auto magic = s.u32();
    if (!magic) return fail("MalformedFont");
    if (*magic == kCollection) {
        if (!s.skip(4)) return fail("MalformedFont");  // version
        auto count = s.u32();
        // Dividing the remaining bytes avoids a product that could overflow. With 20 bytes in all
        // and 12 read, (20 - 12) / 4 allows a count of at most 2.
        if (!count || (data.size() - s.pos()) / 4 < *count) return fail("MalformedFont");
        // Testing for zero here, after the bound above, means that the first offset exists, so it
        // is dereferenced below without a test.
        if (*count == 0) return fail("FaceIndexOutOfBounds");
        auto offset = s.u32();
        // The first offset has been read already, hence count - 1: one face gives 16, three give
        // 24. A face may not start inside this list.
        const std::size_t directory_end = s.pos() + (std::size_t{*count} - 1) * 4;
        if (*offset < directory_end || !s.seek(*offset)) return fail("MalformedFont");
        auto face_magic = s.u32();
        if (!face_magic || !is_face_magic(*face_magic)) return fail("MalformedFont");
    } else if (!is_face_magic(*magic)) {
        return fail("UnknownMagic");
    }
    // Both branches arrive here just past a face's magic, so single fonts and collections share
    // the rest.
    auto num_tables = s.u16();
    if (!num_tables || !s.skip(6)) return fail("MalformedFont");
    const std::size_t records = s.pos();
    // This bound keeps the unchecked reads in the lambda below inside data. A count of zero passes
    // and ends as a missing head table.
    if ((data.size() - records) / 16 < *num_tables) return fail("MalformedFont");

    // A record whose range leaves the file counts as missing.
    auto table = [&](std::uint32_t tag) -> std::optional<std::string_view> {
        for (std::size_t i = 0; i < *num_tables; ++i) {
            const std::size_t r = records + i * 16;
            // The first record with the tag decides; a later duplicate is not tried.
            if (be(data, r, 4) != tag) continue;
            const std::size_t off = be(data, r + 8, 4), len = be(data, r + 12, 4);
            // Testing off first keeps the subtraction from wrapping. In a 100-byte file, off 90
            // with len 20 fails because 20 > 10.
            if (off > data.size() || len > data.size() - off) return std::nullopt;
            return data.substr(off, len);
        }
        return std::nullopt;
    };
    auto head = table(0x68656164);  // "head"
    if (!head || !head_usable(*head)) return fail("NoHeadTable");
    auto hhea = table(0x68686561);  // "hhea"
    if (!hhea || !hhea_usable(*hhea)) return fail("NoHheaTable");
    auto maxp = table(0x6D617870);  // "maxp"
    if (!maxp || !maxp_usable(*maxp)) return fail("NoMaxpTable");
    return {};
}

}  // namespace zunt::fonts
