/*
 * Checks the HTML that karaoke_page_html writes by building small songs and styles and comparing
 * single lines of the page, or short stretches of it, with exact text. Most checks name the start
 * of a script line, such as "const D = ", and line_after returns the rest of that line, so key
 * order, number forms and escapes are all pinned. The last test puts marker text into a lyric, a
 * title, a font name and an audio name, and checks that it comes out as plain data. Nothing here
 * runs the script; the page is only searched as a string.
 */
#include "karaoke/karaoke_page.hpp"

#include <gtest/gtest.h>

namespace zunt::daw {
namespace {

// The lyric and "lo" form one word in one line: only the first syllable sets new_word, which the
// page writes as 1 and 0 in the fourth field. The two notes repeat the syllables' times and keys,
// so both lists can be checked from one song.
KaraokeSong one_line_song(std::string title, std::string lyric) {
    KaraokeSong song;
    song.title = std::move(title);
    song.length = 95;
    song.bpm = 120;
    KaraokeSyllable a;
    a.text = std::move(lyric);
    a.start = 1.5;
    a.end = 2.0;
    a.new_word = true;
    a.key = 64;
    KaraokeSyllable b;
    b.text = "lo";
    b.start = 2.0;
    b.end = 2.25;
    b.key = 62;
    song.lines = {{a, b}};
    song.notes = {{1.5, 2.0, 64, 0}, {2.0, 2.25, 62, 0}};
    return song;
}

// The text after `prefix` up to the end of its line.
std::string line_after(const std::string& page, std::string_view prefix) {
    // A missing prefix gives a text that names it, so the failed comparison shows which line was
    // not found.
    const std::size_t at = page.find(prefix);
    if (at == std::string::npos) return "(missing " + std::string(prefix) + ")";
    const std::size_t from = at + prefix.size();
    // Without a later newline the count is still huge, and substr then stops at the end of the
    // page.
    return page.substr(from, page.find('\n', from) - from);
}

TEST(KaraokePage, TheDataObjectAndTheTitle) {
    const std::string page = karaoke_page_html(one_line_song("Rock<n>Roll", "Hel\"x"), {}, {});
    EXPECT_EQ(line_after(page, "const D = "),
              "{\"lines\":[[[1.500,2.000,\"Hel\\\"x\",1,64],[2.000,2.250,\"lo\",0,62]]],"
              "\"notes\":[[1.500,2.000,64],[2.000,2.250,62]],\"length\":95.000,"
              "\"title\":\"Rock\\u003cn>Roll\",\"bpm\":120.00};");
    // The same title is escaped differently here, because this is HTML text and not script: '<'
    // becomes an entity.
    EXPECT_NE(page.find("<title>Rock&lt;n>Roll - karaoke</title>"), std::string::npos);
    EXPECT_NE(page.find("const KEY = \"kwb_kar_\" + D.title;"), std::string::npos);
}

TEST(KaraokePage, DefaultSettingsFontsAndColours) {
    KaraokeSong song;
    const std::string page = karaoke_page_html(song, KaraokeStyle{}, {});
    EXPECT_EQ(line_after(page, "const DEFAULTS = "),
              "{\"font\":\"\",\"size\":64,\"unsung\":\"#ffffff\",\"sung\":\"#ffc83c\","
              "\"outline\":\"#000000\",\"outw\":4,\"outa\":1,\"texta\":1,\"bg1\":\"#10182a\","
              "\"bg2\":\"#2a1640\",\"lines\":2,\"cursor\":\"sweep\",\"cursorc\":\"#ffffff\","
              "\"pitchcolor\":false,\"ribbon\":true,\"bold\":true,\"upper\":false};");
    EXPECT_EQ(line_after(page, "const FONTS = "),
              "[[\"System sans\",\"'Segoe UI',Arial,sans-serif\"],[\"Serif\",\"Georgia,serif\"],"
              "[\"Monospace\",\"Consolas,monospace\"]];");
    EXPECT_EQ(line_after(page, "const PCS = "),
              "[\"#fa4646\",\"#46a0fa\",\"#fafa46\",\"#a046fa\",\"#46fa46\",\"#fa46a0\","
              "\"#46fafa\",\"#faa046\",\"#4646fa\",\"#a0fa46\",\"#fa46fa\",\"#46faa0\"];");
    EXPECT_EQ(line_after(page, "const AUDIO = "), "\"\";");
    EXPECT_EQ(line_after(page, "<style>\n"), "");  // no font rules
    // A style with other values keeps its key order and number forms.
    KaraokeStyle s;
    // Neither 64 nor 40.5 gets padding zeros. 0.05f is not exactly 0.05, so printing it with the
    // digits of a double would show a longer number than the expected 0.05.
    s.size = 40.5f;
    s.outa = 0.05f;
    s.lines = 3;
    s.cursor = CursorMode::Ball;
    s.pitchcolor = true;
    s.font = "My Font-2";
    EXPECT_EQ(line_after(karaoke_page_html(song, s, {}), "const DEFAULTS = "),
              "{\"font\":\"My Font-2\",\"size\":40.5,\"unsung\":\"#ffffff\",\"sung\":\"#ffc83c\","
              "\"outline\":\"#000000\",\"outw\":4,\"outa\":0.05,\"texta\":1,\"bg1\":\"#10182a\","
              "\"bg2\":\"#2a1640\",\"lines\":3,\"cursor\":\"ball\",\"cursorc\":\"#ffffff\","
              "\"pitchcolor\":true,\"ribbon\":true,\"bold\":true,\"upper\":false};");
}

TEST(KaraokePage, EmbeddedFontsAndTheirChoices) {
    // The third font has no data but must still appear among the choices. Its name also shows that
    // letters outside ASCII stay in the family id, while spaces and hyphens are dropped.
    const std::vector<KaraokeFont> fonts = {
        {"My Font-2", "abcd", "font/ttf"}, {"x", "ab", "font/otf"}, {"Ünï 字体", "", "font/ttf"}};
    const std::string page = karaoke_page_html({}, {}, fonts);
    // Four bytes encode with two padding signs and two bytes with one, so both base64 endings are
    // covered. The format name follows the font's media type.
    EXPECT_EQ(line_after(page, "<style>\n"),
              "@font-face{font-family:'kwb_MyFont2';src:url(data:font/ttf;base64,YWJjZA==) "
              "format('truetype');}");
    EXPECT_NE(page.find("@font-face{font-family:'kwb_x';src:url(data:font/otf;base64,YWI=) "
                        "format('opentype');}\n"),
              std::string::npos);
    // The three built-in choices come first, then the embedded fonts in list order, each with a
    // fallback family after its own id.
    EXPECT_EQ(line_after(page, "const FONTS = "),
              "[[\"System sans\",\"'Segoe UI',Arial,sans-serif\"],[\"Serif\",\"Georgia,serif\"],"
              "[\"Monospace\",\"Consolas,monospace\"],"
              "[\"My Font-2\",\"'kwb_MyFont2','Segoe UI',sans-serif\"],"
              "[\"x\",\"'kwb_x','Segoe UI',sans-serif\"],"
              "[\"Ünï 字体\",\"'kwb_Ünï字体','Segoe UI',sans-serif\"]];");
}

TEST(KaraokePage, TextPutInIsNeverReadAgainAsAMarker) {
    // Filled marker by marker over the text built so far, the lyric's "/*AUDIO*/" would become
    // the audio text and close the string around it: alert(1) would run.
    KaraokeStyle style;
    style.audio = "\"+alert(1)+\"";
    style.font = "/*PCS*/";
    const std::string page =
        karaoke_page_html(one_line_song("<!--TITLE-->/*DATA*/", "x/*AUDIO*/y"), style, {});
    EXPECT_NE(page.find("[1.500,2.000,\"x/*AUDIO*/y\",1,64]"), std::string::npos);
    // The quotes inside the audio name are escaped, so the whole name stays one string.
    EXPECT_EQ(line_after(page, "const AUDIO = "), "\"\\\"+alert(1)+\\\"\";");
    EXPECT_NE(page.find("\"font\":\"/*PCS*/\""), std::string::npos);
    EXPECT_NE(page.find("<title>&lt;!--TITLE-->/*DATA*/ - karaoke</title>"), std::string::npos);
    // Equal first and last positions mean the text occurs once: in the audio string, and not a
    // second time inside the lyric.
    EXPECT_EQ(page.find("alert(1)"), page.rfind("alert(1)"));
    // The template's own markers are all filled.
    const std::string plain = karaoke_page_html({}, {}, {});
    // Default arguments put in no marker text, so a marker found here could come only from the
    // template.
    for (std::string_view marker : {"/*FONTS*/", "/*DATA*/", "/*SETTINGS*/", "/*FONTCHOICES*/",
                                    "/*PCS*/", "/*AUDIO*/", "<!--TITLE-->"})
        EXPECT_EQ(plain.find(marker), std::string::npos) << marker;
}

}  // namespace
}  // namespace zunt::daw
