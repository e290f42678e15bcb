/*
 * Pins the exact text of the SVG functions, from single numbers through element templates to a
 * whole document and the file on disk. Expected strings are written out in full, so a change in
 * rounding, attribute order, indentation or line ends fails a test. Only the file tests touch the
 * disk; they compare what was written with svg_doc_text and check the error text of a path that
 * cannot be opened.
 */
#include "zunt/image/svg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zunt/common/test_dir.hpp"

namespace zunt::image {
namespace {

// Each row gives one value in the plain, one-decimal and whole-number formats. The rows cover
// exact ties (12.5 goes down to 12 and 13.5 up to 14, both even), the kept sign of negative zero
// and the non-finite values.
TEST(SvgNumbers, ThreeFormats) {
    const struct {
        double v;
        const char *plain, *one, *none;
    } cases[] = {
        {800, "800", "800.0", "800"},
        {480.5, "480.5", "480.5", "480"},
        {0.0000001, "0.0000001", "0.0", "0"},
        {-0.0, "-0", "-0.0", "-0"},
        {1e21, "1000000000000000000000", "1000000000000000000000.0", "1000000000000000000000"},
        {1.25, "1.25", "1.2", "1"},
        {1.75, "1.75", "1.8", "2"},
        {0.05, "0.05", "0.1", "0"},  // the float lies above the tie
        {12.5, "12.5", "12.5", "12"},
        {13.5, "13.5", "13.5", "14"},
        {-0.04, "-0.04", "-0.0", "-0"},
        {INFINITY, "inf", "inf", "inf"},
        {-INFINITY, "-inf", "-inf", "-inf"},
        {NAN, "NaN", "NaN", "NaN"},
    };
    // The streamed value names the failing row.
    for (const auto& c : cases) {
        EXPECT_EQ(svg_number_plain(c.v), c.plain) << c.v;
        EXPECT_EQ(svg_number_1(c.v), c.one) << c.v;
        EXPECT_EQ(svg_number_0(c.v), c.none) << c.v;
    }
}

TEST(SvgElements, Templates) {
    EXPECT_EQ(
        svg_line_element(1, 2, 3, 4, "#ffffff", 1),
        R"~(<line x1="1.0" y1="2.0" x2="3.0" y2="4.0" stroke="#ffffff" stroke-width="1.0"/>)~");
    EXPECT_EQ(svg_circle_element(1.25, 0.05, 5, "#ffffff"),
              R"~(<circle cx="1.2" cy="0.1" r="5.0" fill="#ffffff"/>)~");
    // The fill is not checked as a colour: "255" passes through unchanged. 10.26 shows the
    // rounding to 10.3.
    EXPECT_EQ(svg_rect_element(0, 0, 10, 10.26, "255"),
              R"~(<rect x="0.0" y="0.0" width="10.0" height="10.3" fill="255"/>)~");
    EXPECT_EQ(
        svg_polyline_element("0,0 10,5 20,0", "red", 2.5),
        R"~(<polyline points="0,0 10,5 20,0" fill="none" stroke="red" stroke-width="2.5"/>)~");
    // Quotes survive in element text, and an entity already in the input has its ampersand
    // escaped, so it is displayed literally.
    EXPECT_EQ(svg_text_element(3, 4, "a<b & \"c\" &lt;", "#00ff00", 12.5),
              R"~(<text x="3.0" y="4.0" fill="#00ff00" font-family="monospace" font-size="12">)~"
              R"~(a&lt;b &amp; "c" &amp;lt;</text>)~");
}

TEST(SvgElements, AttributeValuesCannotAddMarkup) {
    // The quote in the value must not end the fill attribute, or onload would become an attribute
    // of its own.
    EXPECT_EQ(svg_circle_element(0, 0, 5, R"~(red" onload="alert(1))~"),
              R"~(<circle cx="0.0" cy="0.0" r="5.0" fill="red&quot; onload=&quot;alert(1)"/>)~");
    EXPECT_EQ(svg_polyline_element("0,0\"/><script>x</script>", "#fff", 1),
              R"~(<polyline points="0,0&quot;/&gt;&lt;script&gt;x&lt;/script&gt;" fill="none" )~"
              R"~(stroke="#fff" stroke-width="1.0"/>)~");
    EXPECT_EQ(svg_escape_attr("a&b"), "a&amp;b");
}

// A new document holds only its background; appended elements follow it, indented by two spaces.
TEST(SvgDocument, TextOfARecording) {
    EXPECT_EQ(svg_doc_text(svg_doc_new("output.svg", 800, 600)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\" "
              "viewBox=\"0 0 800 600\">\n"
              "  <rect width=\"800\" height=\"600\" fill=\"#0a0a0a\"/>\n"
              "</svg>\n");
    // A fractional width keeps its digits in the svg tag, the viewBox and the background alike.
    SvgDoc doc = svg_doc_new("x.svg", 320.5, 200);
    doc.elements.push_back(svg_rect_element(1, 2, 3, 4, "#123456"));
    EXPECT_EQ(svg_doc_text(doc),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320.5\" height=\"200\" "
              "viewBox=\"0 0 320.5 200\">\n"
              "  <rect width=\"320.5\" height=\"200\" fill=\"#0a0a0a\"/>\n"
              "  <rect x=\"1.0\" y=\"2.0\" width=\"3.0\" height=\"4.0\" fill=\"#123456\"/>\n"
              "</svg>\n");
}

using SvgWrite = TempDirTest;

TEST_F(SvgWrite, CreatesFoldersAndReportsTheSystemError) {
    const SvgDoc doc = svg_doc_new(path("a/b/c.svg"), 10, 20);
    // Neither a nor a/b is made by the test, so success shows that missing parents are created.
    ASSERT_TRUE(svg_doc_write(doc));
    std::ifstream in(path("a/b/c.svg"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), svg_doc_text(doc));

    // A file stands where a folder is needed.
    auto r = svg_doc_write(svg_doc_new(path("a/b/c.svg/d.svg"), 10, 20));
    ASSERT_FALSE(r);
    // The folder error is dropped inside svg_doc_write; this text is the system's message for the
    // fopen that follows.
    EXPECT_EQ(r.error(), "Not a directory");
}

}  // namespace
}  // namespace zunt::image
