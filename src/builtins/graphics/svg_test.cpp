/*
 * Runs the SVG builtins from script text and checks both their results and the files they write.
 * The fixture tests keep one interpreter state across run calls, so a recording left open by one
 * script can be inspected through svg_of and finished by the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "builtins/family_test.hpp"
#include "builtins/graphics/svg_record.hpp"
#include "builtins/script_dir_fixture.hpp"

namespace zunt {
namespace {
using namespace family_test;
namespace fs = std::filesystem;

// A file that cannot be opened gives empty text, so it shows up as a failed comparison.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SvgBuiltins, WithoutARecordingOnlyArgumentsAreChecked) {
    const Case cases[] = {
        {"svg_line(1, 2, 3, 4)", ok("()")},
        {"svg_end()", ok("()")},
        {"svg_line(\"x\")", err("cannot convert 'x' to number")},
        {"svg_text(0, 0, \"t\", \"#fff\", \"big\")", err("cannot convert 'big' to number")},
        {"svg_polyline(\"0,0\", \"red\", \"w\")", err("cannot convert 'w' to number")},
        {"svg_begin(\"x.svg\", \"wide\")", err("cannot convert 'wide' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

TEST(SvgBuiltins, QrCodeText) {
    EXPECT_EQ(eval("[qr_svg(\"hello\") == QR코드(\"hello\"), len(qr_svg(\"hello\")) > 1000]"),
              ok("[true, true]"));
    EXPECT_EQ(eval("qr_svg(\"hello\")").text.substr(0, 5), "<?xml");
    // s is 16 bytes, t 64, u 256 and v 1024, so three of v make 3072. Too much data gives empty
    // text, not an error.
    EXPECT_EQ(eval("bind s = \"0123456789abcdef\"\nbind t = s + s + s + s\nbind u = t + t + t + t\n"
                   "bind v = u + u + u + u\nqr_svg(v + v + v)"),
              ok(""));  // 3072 bytes: more than any QR code holds
}

using SvgRecording = ScriptDirTest;

TEST_F(SvgRecording, BeginAgainDropsTheFirstAndEndWrites) {
    // The first svg_line belongs to the dropped recording and must not reach the second file. The
    // colour 255 is written as its display text.
    EXPECT_EQ(run("svg_begin(dir + \"/first.svg\")\nsvg_line(1, 2, 3, 4)\n"
                  "commencer_svg(dir + \"/out/second.svg\", 10, 20.5)\n"
                  "svg_circle(1.25, 0.05)\nligne_svg(0, 0, 10.26, 3, 255)\n"
                  "svg_rect()\nsvg_polyline(\"0,0 10,5\", \"#0f0\")\n"
                  "svg_text(1, 2, \"a<b & c\", \"#abc\", 13.5)\nsvg_end()"),
              ok("()"));
    EXPECT_FALSE(fs::exists(dir_ / "first.svg"));
    EXPECT_FALSE(svg_of(st_));
    // Coordinates are rounded to one decimal: 1.25 is an exact tie and goes to the even 1.2, while
    // 0.05 is stored slightly high and gives 0.1. The font size is rounded whole, 13.5 to 14. The
    // circle's missing radius becomes 5.
    EXPECT_EQ(slurp(dir_ / "out/second.svg"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"20.5\" "
              "viewBox=\"0 0 10 20.5\">\n"
              "  <rect width=\"10\" height=\"20.5\" fill=\"#0a0a0a\"/>\n"
              "  <circle cx=\"1.2\" cy=\"0.1\" r=\"5.0\" fill=\"#ffffff\"/>\n"
              "  <line x1=\"0.0\" y1=\"0.0\" x2=\"10.3\" y2=\"3.0\" stroke=\"255\" "
              "stroke-width=\"1.0\"/>\n"
              "  <rect x=\"0.0\" y=\"0.0\" width=\"10.0\" height=\"10.0\" fill=\"#ffffff\"/>\n"
              "  <polyline points=\"0,0 10,5\" fill=\"none\" stroke=\"#0f0\" "
              "stroke-width=\"1.0\"/>\n"
              "  <text x=\"1.0\" y=\"2.0\" fill=\"#abc\" font-family=\"monospace\" "
              "font-size=\"14\">a&lt;b &amp; c</text>\n"
              "</svg>\n");
}

TEST_F(SvgRecording, FailedEndKeepsTheRecordingForARetry) {
    // A regular file stands where the output path needs a folder, which makes the write fail.
    std::ofstream(path("blocker")) << "a file where a folder should be";
    EXPECT_EQ(run("svg_begin(dir + \"/blocker/pic.svg\", 4, 4)\nsvg_rect(1, 1, 2, 2)\nsvg_end()"),
              err("svg_end: Not a directory"));
    ASSERT_TRUE(svg_of(st_));
    // A new document already holds its background rectangle, so one svg_rect makes two elements.
    EXPECT_EQ(svg_of(st_)->elements.size(), 2u);
    fs::remove(path("blocker"));
    // There is no svg_begin here: the rectangle can only come from the kept recording.
    EXPECT_EQ(run("svg_end()"), ok("()"));
    EXPECT_FALSE(svg_of(st_));
    EXPECT_NE(slurp(dir_ / "blocker/pic.svg").find("<rect x=\"1.0\""), std::string::npos);
}

}  // namespace
}  // namespace zunt
