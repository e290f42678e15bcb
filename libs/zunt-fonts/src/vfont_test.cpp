#include "zunt/fonts/vfont.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "glyph_cache_file.hpp"
#include "zunt/fonts/test_font.hpp"

namespace zunt::fonts {
namespace {
using namespace test;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

VFont load(const std::string& path, std::optional<float> weight = std::nullopt) {
    auto f = vfont_load(path, weight);
    if (!f) ADD_FAILURE() << path << ": " << f.error();
    return f ? std::move(*f) : VFont{};
}

// The outline's points in order, for comparing shapes.
std::vector<EmPoint> points_of(const GlyphOutline& g) {
    std::vector<EmPoint> out;
    for (const auto& c : g.contours) {
        out.push_back(c.start);
        for (const auto& s : c.segments)
            for (std::size_t k = 0; k < s.point_count(); ++k) out.push_back(s.pts[k]);
    }
    return out;
}

TEST(FontName, FromPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sans.ttf", "Sans"},   {"fonts/Sans-Bold.ttf", "Sans-Bold"},
        {"a.b.ttf", "a.b"},     {"dir/.hidden", ".hidden"},
        {"dir/noext", "noext"}, {"x/", "x"},
        {"x/.", "x"},           {"foo.", "foo"},
        {"", "font"},           {"/", "font"},
        {"..", "font"},         {"a/..", "font"},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(font_name_of_path(path), want) << path;
}

TEST(VFontLoad, Errors) {
    ScratchDir dir;
    write_file("notes.ttf", "just some text\n");
    fs::create_directory("folder.ttf");
    // A directory FreeType cannot make a face of: the three required tables and nothing else.
    write_file(
        "bare.ttf",
        sfnt(0x00010000, {{"head", head_table()}, {"hhea", hhea_table()}, {"maxp", maxp_table()}}));
    const std::pair<const char*, const char*> cases[] = {
        {"nope.ttf", "nope.ttf: No such file or directory (os error 2)"},
        {"folder.ttf", "folder.ttf: Is a directory (os error 21)"},
        {"notes.ttf", "UnknownMagic"},
        {"bare.ttf", "MalformedFont"},
    };
    for (const auto& [path, want] : cases) {
        auto f = vfont_load(path);
        ASSERT_FALSE(f.has_value()) << path;
        EXPECT_EQ(f.error(), want);
    }
    EXPECT_FALSE(fs::exists("cache"));
}

TEST(VFontLoad, MetricsAndFolder) {
    ScratchDir dir;
    const VFont f = load(kDejaVuSans);
    EXPECT_EQ(f.name, "DejaVuSans");
    EXPECT_EQ(f.units_per_em, 2048.0f);
    EXPECT_EQ(f.ascender, 1901.0f / 2048.0f);
    EXPECT_EQ(f.descender, -483.0f / 2048.0f);
    EXPECT_EQ(f.cache_dir, font_cache_dir("DejaVuSans", std::nullopt, f.data));
    EXPECT_TRUE(f.outlines.empty());
    EXPECT_FALSE(fs::exists("cache"));  // nothing is written at load time
    EXPECT_EQ(load(kDejaVuSans, 700.6f).cache_dir, font_cache_dir("DejaVuSans", 700.6f, f.data));
}

// A font made from bytes is the file's font without its cache folder: the same outlines, and
// neither a read of an existing cache file nor a write of a new one.
TEST(VFontFromBytes, SameOutlinesNoCacheFiles) {
    ScratchDir dir;
    VFont loaded = load(write_file("var.ttf", variable_test_font()));
    vfont_build_glyph(loaded, U'I');
    write_file(fs::path(loaded.cache_dir) / "73.zunt", "# adv=0.25\n");
    auto made = vfont_from_bytes(variable_test_font(), "var");
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(made->cache_dir.empty());
    EXPECT_EQ(made->ascender, loaded.ascender);
    vfont_build_glyph(*made, U'I');
    vfont_build_glyph(*made, U'J');
    EXPECT_EQ(made->outlines.at(U'I'), loaded.outlines.at(U'I'));
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator("cache"), {}), 3);  // folders and 73
    EXPECT_EQ(vfont_from_bytes("just text", "t").error(), "UnknownMagic");
}

TEST(VFontGlyph, BuildsFromTheFontAndWritesTheCacheFile) {
    ScratchDir dir;
    VFont f = load(kDejaVuSans);
    const GlyphOutline& a = (vfont_build_glyph(f, U'A'), f.outlines.at(U'A'));
    EXPECT_EQ(a.advance, 1401.0f / 2048.0f);
    ASSERT_EQ(a.contours.size(), 2u);  // outside and the counter
    for (const auto& c : a.contours) EXPECT_EQ(c.segments.back().end(), c.start);
    // Already the first time, every coordinate is the font's whole units over 2048, not rounded.
    for (const EmPoint& p : points_of(a))
        for (const float v : p) EXPECT_EQ(v * 2048.0f, std::round(v * 2048.0f)) << v;
    // The file holds the outline exactly, so a later run reads the same outline.
    const std::string text = slurp(fs::path(f.cache_dir) / "65.zunt");
    EXPECT_EQ(
        text.rfind("# zunt glyph \xE2\x80\x94 font=DejaVuSans cp=65 char=A adv=0.68408203\n", 0),
        0u);
    EXPECT_EQ(text, glyph_cache_text("DejaVuSans", U'A', a));
    VFont later = load(kDejaVuSans);
    vfont_build_glyph(later, U'A');
    EXPECT_EQ(later.outlines.at(U'A'), a);

    // A space has no contours and the font's advance; a character the font lacks has none and
    // half an em, and its file holds only the header.
    EXPECT_EQ(vfont_glyph_advance(f, U' '), 651.0f / 2048.0f);
    EXPECT_TRUE(f.outlines.at(U' ').contours.empty());
    EXPECT_EQ(vfont_glyph_advance(f, U'\U000F0000'), 0.5f);
    EXPECT_TRUE(f.outlines.at(U'\U000F0000').contours.empty());
    const std::string missing = slurp(fs::path(f.cache_dir) / "983040.zunt");
    EXPECT_EQ(missing.substr(missing.size() - 12), " adv=0.5000\n");
    EXPECT_EQ(std::count(missing.begin(), missing.end(), '\n'), 1);
    // The line feed's header stays on one line and keeps the font's advance.
    vfont_build_glyph(f, U'\n');
    VFont again = load(kDejaVuSans);
    EXPECT_EQ(vfont_glyph_advance(again, U'\n'), f.outlines.at(U'\n').advance);
}

TEST(VFontGlyph, ALaterLoadReadsTheCacheFile) {
    ScratchDir dir;
    VFont first = load(kDejaVuSans);
    vfont_build_glyph(first, U'A');
    const fs::path file = fs::path(first.cache_dir) / "65.zunt";
    write_file(file, "# adv=0.25\nM 0 0\nL 1 0\nL 1 1\nZ\n");
    VFont second = load(kDejaVuSans);
    const GlyphOutline& g = (vfont_build_glyph(second, U'A'), second.outlines.at(U'A'));
    EXPECT_EQ(g.advance, 0.25f);
    EXPECT_EQ(points_of(g), (std::vector<EmPoint>{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(first.outlines.at(U'A').contours.size(), 2u);          // memory is not re-read
    EXPECT_EQ(slurp(file), "# adv=0.25\nM 0 0\nL 1 0\nL 1 1\nZ\n");  // nor the file rewritten

    // A rejected file is replaced by a fresh one; an empty file is accepted as it is.
    write_file(file, "M 0 0\nQ 1 2 3\n");
    write_file(fs::path(first.cache_dir) / "66.zunt", "");
    VFont third = load(kDejaVuSans);
    vfont_build_glyph(third, U'A');
    vfont_build_glyph(third, U'B');
    EXPECT_EQ(third.outlines.at(U'A'), first.outlines.at(U'A'));
    EXPECT_EQ(slurp(file), glyph_cache_text("DejaVuSans", U'A', first.outlines.at(U'A')));
    EXPECT_TRUE(third.outlines.at(U'B').contours.empty());
    EXPECT_EQ(third.outlines.at(U'B').advance, 0.5f);
    EXPECT_EQ(slurp(fs::path(first.cache_dir) / "66.zunt"), "");

    // A curve a billion em across is no glyph: the font's own outline is built and stored.
    const fs::path planted = fs::path(first.cache_dir) / "79.zunt";
    write_file(planted, "M 0 0\nQ 1e9 1e9 1 0\nZ\n");
    VFont fourth = load(kDejaVuSans);
    const GlyphContours o = vfont_glyph_sized(fourth, U'O', 0.00001f);
    ASSERT_EQ(o.polygons.size(), 2u);
    EXPECT_LT(o.polygons[0].size(), 10000u);
    EXPECT_EQ(slurp(planted), glyph_cache_text("DejaVuSans", U'O', fourth.outlines.at(U'O')));
}

TEST(VFontGlyph, FontsSharingAStemKeepTheirOwnGlyphs) {
    ScratchDir dir;
    fs::create_directories("a");
    fs::create_directories("b");
    fs::copy_file(kDejaVuSans, "a/Same.ttf");
    fs::copy_file(kDejaVuSansBold, "b/Same.ttf");
    VFont regular = load("a/Same.ttf"), bold = load("b/Same.ttf");
    EXPECT_NE(regular.cache_dir, bold.cache_dir);
    EXPECT_NE(vfont_glyph_advance(regular, U'A'), vfont_glyph_advance(bold, U'A'));
    VFont bold_again = load("b/Same.ttf");
    EXPECT_EQ(vfont_glyph_advance(bold_again, U'A'), vfont_glyph_advance(bold, U'A'));
}

TEST(VFontGlyph, WeightAxis) {
    ScratchDir dir;
    const std::string path = write_file("Var.ttf", variable_test_font());
    const struct {
        std::optional<float> weight;
        float right;    // x of the rectangle's right side, em
        float advance;  // em
    } cases[] = {
        {std::nullopt, 0.5f, 0.6f}, {400.0f, 0.5f, 0.6f},  {900.0f, 0.7f, 0.8f},
        {650.0f, 0.6f, 0.7f},       {2000.0f, 0.7f, 0.8f}, {100.0f, 0.5f, 0.6f},
    };
    for (const auto& c : cases) {
        VFont f = load(path, c.weight);
        const GlyphOutline& g = (vfont_build_glyph(f, U'I'), f.outlines.at(U'I'));
        const std::vector<EmPoint> want = {
            {0, 0}, {c.right, 0}, {c.right, 0.7f}, {0, 0.7f}, {0, 0}};
        EXPECT_EQ(points_of(g), want) << (c.weight ? *c.weight : -1);
        EXPECT_EQ(g.advance, c.advance) << (c.weight ? *c.weight : -1);
    }
    // A font without the axis keeps its default outlines.
    VFont plain = load(kCantarell), heavy = load(kCantarell, 700.0f);
    vfont_build_glyph(plain, U'o');
    vfont_build_glyph(heavy, U'o');
    EXPECT_EQ(plain.outlines.at(U'o'), heavy.outlines.at(U'o'));
}

TEST(VFontGlyph, CffOutlinesKeepTheirCubics) {
    ScratchDir dir;
    VFont f = load(kCantarell);
    vfont_build_glyph(f, U'o');
    std::size_t cubics = 0;
    for (const auto& c : f.outlines.at(U'o').contours)
        for (const auto& s : c.segments) cubics += s.kind == SegmentKind::Cubic;
    EXPECT_GE(cubics, 4u);
    EXPECT_EQ(f.outlines.at(U'o').contours.size(), 2u);
}

TEST(VFontSized, TolerancesAndClosing) {
    ScratchDir dir;
    VFont f = load(kDejaVuSans);
    const GlyphContours o = vfont_glyph_sized(f, U'O', 0.001f);
    ASSERT_EQ(o.polygons.size(), 2u);
    for (const Polygon& p : o.polygons) EXPECT_EQ(p.back(), p.front());
    EXPECT_GT(o.polygons[0].size(), vfont_glyph_sized(f, U'O', 0.05f).polygons[0].size());
    EXPECT_EQ(o.advance, vfont_glyph_advance(f, U'O'));

    f.sized.clear();
    vfont_glyph_sized(f, U'O', 0.300004f);
    vfont_glyph_sized(f, U'O', 0.300006f);
    EXPECT_EQ(f.sized.size(), 1u);
    EXPECT_TRUE(f.sized.contains(std::uint64_t{U'O'} << 32 | 30000));
    vfont_glyph_sized(f, U'O', 0.0f);
    vfont_glyph_sized(f, U'O', std::numeric_limits<float>::quiet_NaN());
    vfont_glyph_sized(f, U'O', -3.0f);
    EXPECT_EQ(f.sized.size(), 2u);
    EXPECT_TRUE(f.sized.contains(std::uint64_t{U'O'} << 32 | 1));

    // A cached contour without segments flattens to a single, unclosed point.
    write_file(fs::path(f.cache_dir) / "80.zunt", "M 0 0\nZ\n");
    EXPECT_EQ(vfont_glyph_sized(f, U'P', 0.01f).polygons, (std::vector<Polygon>{{{0, 0}}}));
}

TEST(VFontWidth, SumsAdvances) {
    ScratchDir dir;
    VFont f = load(kDejaVuSans);
    EXPECT_EQ(vfont_text_width(f, "", 16.0f), 0.0f);
    EXPECT_EQ(vfont_text_width(f, "", -16.0f), 0.0f);
    EXPECT_EQ(vfont_text_width(f, "ab", 16.0f),
              16.0f * (vfont_glyph_advance(f, U'a') + vfont_glyph_advance(f, U'b')));
    EXPECT_EQ(vfont_text_width(f, "ab", -16.0f), -vfont_text_width(f, "ab", 16.0f));
    // Characters, not bytes.
    EXPECT_EQ(vfont_text_width(f, "\xC3\xA9", 1.0f), vfont_glyph_advance(f, U'\u00e9'));
}

}  // namespace
}  // namespace zunt::fonts
