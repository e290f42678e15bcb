/*
 * Runs the font check over small byte strings built in memory and compares the error kind it
 * returns. One table of cases spoils a single part of the file at a time, and a second test places
 * a good face behind a collection header. Since the check stops at the first fault, a case may
 * leave out tables that would be looked at later.
 */
#include "sfnt_check.hpp"

#include <gtest/gtest.h>

#include "zunt/fonts/test_font.hpp"

namespace zunt::fonts {
namespace {
using namespace test;

// Turns success into "ok", so that good and bad files fit in one table of expected texts.
std::string verdict(const std::string& bytes) {
    auto r = sfnt_check(bytes);
    return r ? "ok" : r.error();
}

// The header takes 12 bytes plus 4 for each face, so with a count of 1 the tail starts at byte 16.
// Offsets after the first are zero because the check reads only the first.
std::string collection(std::uint32_t count, std::uint32_t first_offset, const std::string& tail) {
    std::string s = "ttcf";
    put32(s, 0x00010000);
    put32(s, count);
    if (count > 0) put32(s, first_offset);
    for (std::uint32_t i = 1; i < count; ++i) put32(s, 0);
    return s + tail;
}

TEST(SfntCheck, ErrorKinds) {
    const std::string face = variable_test_font();
    std::string short_maxp =
        sfnt(0x00010000,
             {{"head", head_table()}, {"hhea", hhea_table()}, {"maxp", maxp_table().substr(0, 5)}});
    // maxp is left out on purpose: if the bad head table were accepted, the verdict would change
    // to "NoMaxpTable" and the case would fail.
    std::string bad_upem = sfnt(0x00010000, {{"head", head_table(8)}, {"hhea", hhea_table()}});
    // A table record pointing past the end of the file counts as missing.
    std::string head_outside = sfnt(0x4F54544F, {{"head", head_table()}});
    head_outside.resize(head_outside.size() - 10);
    // The face cut at 40 bytes has room for (40 - 12) / 16 = 1 whole record, fewer than its
    // directory announces, so it fails before any table is looked up.
    const struct {
        const char* what;
        std::string bytes;
        const char* want;
    } cases[] = {
        {"a usable face", face, "ok"},
        {"the CFF flavour",
         sfnt(0x4F54544F, {{"head", head_table()}, {"hhea", hhea_table()}, {"maxp", maxp_table()}}),
         "ok"},
        {"empty", "", "MalformedFont"},
        {"three bytes", std::string("\0\1\0", 3), "MalformedFont"},
        {"a text file", "hello, this is no font\n", "UnknownMagic"},
        {"magic only", face.substr(0, 4), "MalformedFont"},
        {"directory cut short", face.substr(0, 40), "MalformedFont"},
        {"no tables", sfnt(0x00010000, {}), "NoHeadTable"},
        {"head too short", sfnt(0x74727565, {{"head", head_table().substr(0, 53)}}), "NoHeadTable"},
        {"units per em below 16", bad_upem, "NoHeadTable"},
        {"head outside the file", head_outside, "NoHeadTable"},
        {"no hhea", sfnt(0x00010000, {{"head", head_table()}, {"maxp", maxp_table()}}),
         "NoHheaTable"},
        {"no maxp", sfnt(0x00010000, {{"head", head_table()}, {"hhea", hhea_table()}}),
         "NoMaxpTable"},
        {"maxp too short", short_maxp, "NoMaxpTable"},
        {"empty collection", collection(0, 0, ""), "FaceIndexOutOfBounds"},
        {"collection offset inside its header", collection(1, 8, face), "MalformedFont"},
        {"collection of a text", collection(1, 16, "plain text here"), "MalformedFont"},
        {"collection offset past the end", collection(1, 0xffffff, ""), "MalformedFont"},
        {"collection count past the end", collection(1, 16, "").substr(0, 8) + "\xff\xff\xff\xff",
         "MalformedFont"},
    };
    for (const auto& c : cases) EXPECT_EQ(verdict(c.bytes), c.want) << c.what;
}

TEST(SfntCheck, CollectionFaceAtItsOffset) {
    // The directory's offsets are relative to the file, so a face placed after the collection
    // header must have its table offsets moved by that header's size.
    const std::string face =
        sfnt(0x00010000, {{"head", head_table()}, {"hhea", hhea_table()}, {"maxp", maxp_table()}});
    std::string moved = face;
    const std::uint32_t shift = 16;
    // The records start after the 12-byte face header, at 12, 28 and 44, and each holds its table
    // offset at byte 8.
    for (std::size_t r = 12; r + 16 <= 12 + 16 * 3; r += 16) {
        std::uint32_t off = 0;
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise extend its
        // sign over the higher bits.
        for (int i = 0; i < 4; ++i) off = off << 8 | static_cast<std::uint8_t>(moved[r + 8 + i]);
        std::string b;
        put32(b, off + shift);
        moved.replace(r + 8, 4, b);
    }
    EXPECT_EQ(verdict(collection(1, shift, moved)), "ok");
}

}  // namespace
}  // namespace zunt::fonts
