/*
 * These tests compare the markup routines with complete expected strings, so a change of a single
 * byte in the output fails them. They go from the parts to the whole: escaping first, then Base64
 * and the font rules built on it, then the printable document in both orientations. The expected
 * document head is written out again in a helper instead of being taken from the code under test.
 */
#include "page_markup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zunt::daw {
namespace {

TEST(XmlEscape, EntitiesApostropheAndUnreadableCharacters) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Covers input that is already escaped, which gains a second level, and a cut-off EF BF, which
    // stays. U+FFFD differs from the two dropped characters only in its last byte, BD, and has to
    // survive. The zero byte is added as a string of its own because a literal would end at it.
    const Case cases[] = {
        {"Piano (piano) \xc3\xa9", "Piano (piano) \xc3\xa9"},
        {"<a & \"b\" 'c'>", "&lt;a &amp; &quot;b&quot; 'c'&gt;"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
        // Tab, line feed and carriage return stay; other controls and U+FFFE, U+FFFF go.
        {std::string("a\tb\nc\rd\x01\x1f") + std::string(1, '\0') + "e", "a\tb\nc\rde"},
        {"x\xef\xbf\xbey\xef\xbf\xbfz\xef\xbf\xbd", "xyz\xef\xbf\xbd"},
        {"\xef\xbf", "\xef\xbf"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

TEST(FontFaceCss, Base64FillAndFormat) {
    // One, two and three bytes give two, one and no fill characters.
    EXPECT_EQ(base64_text(std::vector<std::uint8_t>{'M'}), "TQ==");
    EXPECT_EQ(base64_text(std::vector<std::uint8_t>{'M', 'a'}), "TWE=");
    EXPECT_EQ(base64_text(std::vector<std::uint8_t>{'M', 'a', 'n'}), "TWFu");
    // These bytes produce both "+" and "/", which tells the standard alphabet from the one for
    // URLs.
    EXPECT_EQ(base64_text(std::vector<std::uint8_t>{0xfb, 0xff}), "+/8=");
    // 60 bytes make 20 groups of 4 characters. That is longer than the 76 characters after which
    // mail encoders break a line.
    EXPECT_EQ(base64_text(std::vector<std::uint8_t>(60, 0)).size(), 80U);  // no line breaks

    const EmbeddedFont otf{{'M', 'a'}, "KWBDurovu", "font/otf"};
    EXPECT_EQ(font_face_css(otf),
              "@font-face{font-family:'KWBDurovu';src:url(data:font/otf;"
              "base64,TWE=) format('opentype');}\n");
    // The comparison with "font/otf" is exact, so capitals or an empty type fall back to
    // "truetype".
    for (const char* mime : {"font/ttf", "font/OTF", ""}) {
        const EmbeddedFont f{{'M'}, "F", mime};
        EXPECT_EQ(font_face_css(f), std::string("@font-face{font-family:'F';src:url(data:") + mime +
                                        ";base64,TQ==) format('truetype');}\n");
    }
    const std::vector<EmbeddedFont> both{otf, {{'M'}, "KWBVoroduzi", "font/ttf"}};
    EXPECT_EQ(font_faces_css(both), font_face_css(both[0]) + font_face_css(both[1]));
    EXPECT_EQ(font_faces_css({}), "");
}

// The page sizes are literals here and not the header's constants, so changing a constant without
// meaning to shows up as a failure.
std::string expected_head(const std::string& title, const std::string& css, bool landscape) {
    const std::string w = landscape ? "297mm" : "210mm";
    const std::string h = landscape ? "210mm" : "297mm";
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>" + css + "\n@page{size:" + w + " " + h +
           ";margin:0}html,body{margin:0;background:#8a90a0}.pg{width:" +
           (landscape ? "1400" : "990") +
           "px;max-width:100%;margin:12px auto;background:#fff;box-shadow:0 2px 12px #0006}"
           "svg{display:block;width:100%;height:auto}@media print{html,body{background:none}"
           ".pg{margin:0;width:" +
           w + ";height:" + h +
           ";overflow:hidden;box-shadow:none;break-after:page}.pg:last-child{break-after:auto}"
           "svg{width:" +
           w + ";height:" + h + "}}</style></head><body>\n";
}

TEST(PrintPagesHtml, NoPagesAndTwoPagesBothWays) {
    const std::string css = "@font-face{x}\n";
    for (bool landscape : {false, true}) {
        EXPECT_EQ(print_pages_html("Song", {}, landscape, ""),
                  expected_head("Song", "", landscape) + "</body></html>\n");
        // The second body already holds an entity, which shows that bodies are not escaped again,
        // while the title below is.
        const std::vector<std::string> pages{"<rect width=\"1\"/>", "<text>&amp;</text>"};
        const std::string box = landscape ? "1400 990" : "990 1400";
        const std::string div =
            "<div class=\"pg\"><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + box +
            "\">";
        EXPECT_EQ(print_pages_html("A & <B>", pages, landscape, css),
                  expected_head("A &amp; &lt;B&gt;", css, landscape) + div + pages[0] +
                      "</svg></div>\n" + div + pages[1] + "</svg></div>\n</body></html>\n");
    }
}

}  // namespace
}  // namespace zunt::daw
