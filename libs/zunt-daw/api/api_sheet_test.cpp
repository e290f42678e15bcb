// The "daw_sheet_" builtins on small projects: the scan, the files a score is written as (pages,
// printable page, MusicXML, PDFs of the score and its parts through a fake browser), the
// compressed MusicXML, the cached engraving, the lyric source, part file names and the errors.

#include "api_sheet.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "engine/io_error.hpp"
#include "zunt/daw/testing/page_test_kit.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Builds small projects in memory and drives the sheet builtins through them, then checks four
// outcomes: the returned list, the status text, the files on disk and the pages the browser was
// asked to print. The fixture methods fill the project, flatten results into strings and read
// files back from the test folder. Printing is exercised with a shell script in place of a real
// browser, so a test that expects PDFs must install it before the write call. Status is consumed
// as it is read, so each check has to follow the call it belongs to.
Note sheet_api_note(double start, double length, std::uint8_t key, std::string lyric = "") {
    Note n;
    n.start = start;
    n.length = length;
    n.key = key;
    n.lyric = std::move(lyric);
    return n;
}

class SheetBuiltins : public PageBuiltinsTest {
  protected:
    // The Lead project: C4 D4 E4 F4 one beat each in an 8-beat clip, "ba-na sing" fitted.
    void lead() {
        Track t = track_new("Lead", TrackKind::Instrument, 0, nullptr);
        t.clips.push_back(note_clip(0, 8,
                                    {sheet_api_note(0, 1, 60), sheet_api_note(1, 1, 62),
                                     sheet_api_note(2, 1, 64), sheet_api_note(3, 1, 65)}));
        project().tracks.push_back(std::move(t));
        // Three syllables go onto four notes, so the last note stays without a lyric; the lyric
        // test relies on that count.
        call(*state, "daw_lyrf_apply", {N(0), N(0), S("ba-na sing"), S("fit:strict")});
        // The lyric call may leave its own message, which would otherwise be taken for that of the
        // builtin under test.
        state->status.clear();
    }
    void add_track(std::string name, std::vector<Note> notes, std::string kind = "synth") {
        Track t = track_new(std::move(name), TrackKind::Instrument, 0, nullptr);
        t.instrument_kind = std::move(kind);
        t.clips.push_back(note_clip(0, 4, std::move(notes)));
        project().tracks.push_back(std::move(t));
    }
    // Numbers get a "#" prefix so that 4 and the text "4" compare as different. A result that is
    // an error or no list becomes one marker string, which makes the comparison fail with readable
    // output. List items must be texts or numbers, because anything that is not text is read as a
    // number.
    std::vector<std::string> texts(const DawResult& r) {
        std::vector<std::string> out;
        if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {"(not a list)"};
        for (const DawValue& v : *r.value.as_list())
            out.push_back(v.as_str() ? *v.as_str() : fmt::format("#{}", *v.as_num()));
        return out;
    }
    // Takes the message and leaves an empty one behind, so a later check cannot pass on an old
    // status.
    std::string status() { return std::exchange(state->status, {}); }
    std::string read(const std::string& name) {
        std::ifstream f(path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    // A browser that writes a small PDF, or fails for pages whose path holds `fail_on`.
    void fake_browser(const std::string& fail_on = "") {
        const std::string file = (dir_ / "bin" / "chromium").string();
        // The script picks the output path and the page address out of its arguments, whatever
        // their order. A page matching `fail_on` exits before the log line, so "printed" holds
        // only the pages that succeeded. The temporary stream closes at the end of this statement,
        // before the file is made executable and run. Calling the helper again replaces the
        // script, while the log keeps growing.
        std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --print-to-pdf=*) "
                               "out=\"${a#--print-to-pdf=}\";; file://*) url=\"$a\";; esac; done\n"
                            << (fail_on.empty()
                                    ? ""
                                    : "case \"$url\" in *" + fail_on + "*) exit 1;; esac\n")
                            << "echo \"$url\" >> " << path("printed")
                            << "\nprintf '%%PDF-1.4\\n%%%%EOF\\n' > \"$out\"\n";
        ::chmod(file.c_str(), 0755);
    }
};

TEST_F(SheetBuiltins, ScanListsNoteTracks) {
    EXPECT_EQ(texts(call(*state, "daw_sheet_scan")), std::vector<std::string>{"#1"});
    lead();
    add_track("Kit", {sheet_api_note(0, 1, 36), sheet_api_note(1, 1, 38), sheet_api_note(2, 1, 42)},
              "drums");
    add_track("Empty", {});
    Track audio = track_new("Audio", TrackKind::Audio, 0, nullptr);
    audio.clips.push_back(clip_new("a", 0, 13));
    project().tracks.push_back(std::move(audio));
    // After the leading number come five values for each listed track, starting with its index and
    // name. "Empty" has a clip without notes and "Audio" has no notes at all, so neither gets a
    // row.
    EXPECT_EQ(texts(call(*state, "daw_sheet_scan", {N(7)})),
              (std::vector<std::string>{"#4", "#0", "Lead", "#4", "#0", "#1", "#1", "Kit", "#3",
                                        "#1", "#0"}));
}

TEST_F(SheetBuiltins, WriteTheLeadScoreWithMusicXmlAndPdf) {
    lead();
    fake_browser();
    const std::string out = path("out");
    EXPECT_EQ(texts(call(*state, "daw_sheet_write",
                         {S(out), S("song"), S("title=Demo"), S(""), S("xml,pdf")})),
              (std::vector<std::string>{"song.svg", "song.html", "song.musicxml", "song.pdf"}));
    EXPECT_EQ(status(), "Sheet music: 2 bar(s), 1 track(s), 1 page(s) in " + out);
    const std::string svg = read("out/song.svg");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The style element is empty because the fonts folder argument was empty.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "
                        "xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1400 990\" "
                        "width=\"1400\" height=\"990\">\n<style></style>\n<rect ",
                        0),
              0U);
    EXPECT_TRUE(svg.ends_with("</text>\n</svg>\n"));
    EXPECT_NE(read("out/song.html").find("<title>Demo</title>"), std::string::npos);
    const std::string xml = read("out/song.musicxml");
    EXPECT_NE(xml.find("<work-title>Demo</work-title>"), std::string::npos);
    // "ba" opens a word that continues, so it is marked begin, while the one-syllable "sing" is
    // marked single.
    EXPECT_NE(xml.find("<syllabic>begin</syllabic><text>ba</text>"), std::string::npos);
    EXPECT_NE(xml.find("<syllabic>single</syllabic><text>sing</text>"), std::string::npos);
    // Comparing the whole log also proves that the browser ran exactly once, on the absolute path
    // with links resolved.
    EXPECT_EQ(read("printed"), "file://" + fs::canonical(path("out/song.html")).string() + "\n");
}

TEST_F(SheetBuiltins, WriteEdgeCases) {
    lead();
    // Nothing in range: no folder, the no-tracks status.
    EXPECT_EQ(texts(call(*state, "daw_sheet_write", {S(path("none")), S("song"), S("from=5")})),
              std::vector<std::string>{});
    EXPECT_EQ(status(), "Sheet music: no tracks with notes in that range");
    EXPECT_FALSE(fs::exists(path("none")));
    // Two pages, fonts from the fonts folder, no browser: written, the PDF failed.
    fs::create_directories(dir_ / "fonts");
    std::ofstream(path("fonts/Voroduzi.ttf")) << "ttf";
    // Naming track 0 eight times stacks enough staves to push two bars of music onto a second
    // page.
    const std::string many = "bars=1;from=1;to=2;tracks=0,0,0,0,0,0,0,0";
    const auto r =
        texts(call(*state, "daw_sheet_write",
                   {S(path("two")), S("song"), S(many), S(path("fonts")), S("pdfparts")}));
    // Stops the test here on a short list, since the lines below index into it.
    ASSERT_GE(r.size(), 3U);
    EXPECT_EQ(r[0], "song_p1.svg");
    EXPECT_EQ(r[1], "song_p2.svg");
    EXPECT_EQ(r.back(), "song.html");
    // A failed PDF does not turn the call into an error: the list of written files still comes
    // back and only the status tells of the failure.
    EXPECT_EQ(status(),
              "Sheet music written, but the PDF failed: no Chrome / Edge / Chromium found to make "
              "the PDF; open the .html in a browser and print to PDF");
    // The three bytes "ttf" written above encode to "dHRm" in base64, which shows that the font
    // file's content is embedded in the page itself.
    EXPECT_NE(read("two/song_p1.svg")
                  .find("<style>@font-face{font-family:'KWBVoroduzi';src:url("
                        "data:font/ttf;base64,dHRm) format('truetype');}\n</style>"),
              std::string::npos);
    // A folder under a file, and a page that cannot be written.
    std::ofstream(path("file")) << "x";
    EXPECT_EQ(error_of(call(*state, "daw_sheet_write", {S(path("file") + "/sub"), S("song")})),
              io_error_with_context(path("file") + "/sub", ENOTDIR));
    // A folder already sits where the page should go, so opening it for writing fails even though
    // the output folder is fine.
    fs::create_directories(dir_ / "busy" / "song.svg");
    EXPECT_EQ(error_of(call(*state, "daw_sheet_write", {S(path("busy")), S("song")})),
              io_error_with_context("song.svg", EISDIR));
    EXPECT_EQ(error_of(call(*state, "daw_sheet_foo")), "unknown builtin daw_sheet_foo");
}

TEST_F(SheetBuiltins, PartPdfsWithNamesThatCoincide) {
    lead();
    // Both bass names turn into "Bass _DI_", so the second file needs the " (2)" suffix to avoid
    // overwriting the first.
    add_track("Bass (DI)", {sheet_api_note(0, 2, 40)});
    add_track("Bass [DI]", {sheet_api_note(0, 2, 41)});
    add_track("Silent", {});
    fake_browser();
    const std::string out = path("parts");
    EXPECT_EQ(texts(call(*state, "daw_sheet_write", {S(out), S("song"), S(""), S(""), S("parts")})),
              (std::vector<std::string>{"song.svg", "song.html", "song - Lead.pdf",
                                        "song - Bass _DI_.pdf", "song - Bass _DI_ (2).pdf"}));
    EXPECT_EQ(status(), "Sheet music: 2 bar(s), 3 track(s), 1 page(s) in " + out);
    // The pages printed for the parts are hidden temporary files, and none may remain after the
    // call.
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    EXPECT_NE(read("printed").find("/parts/.song_part1.html"), std::string::npos);
    // A failed part stops the later ones; a failed score PDF stops them all.
    fake_browser("part1");
    // Part pages count from 0, so "part1" is the first bass and Lead still prints. The folder
    // holds that bass PDF from the earlier run, yet the call must report a failure.
    EXPECT_EQ(texts(call(*state, "daw_sheet_write", {S(out), S("song"), S(""), S(""), S("parts")})),
              (std::vector<std::string>{"song.svg", "song.html", "song - Lead.pdf"}));
    EXPECT_EQ(status(),
              "Sheet music written, but the PDF failed: " + (dir_ / "bin/chromium").string() +
                  " did not produce " + out + "/song - Bass _DI_.pdf");
    // This pattern matches the score page but not ".song_part1.html", so the missing part PDFs
    // come from stopping early.
    fake_browser("song.html");
    EXPECT_EQ(
        texts(call(*state, "daw_sheet_write", {S(out), S("song"), S(""), S(""), S("pdf,parts")})),
        (std::vector<std::string>{"song.svg", "song.html"}));
}

TEST_F(SheetBuiltins, XmlWritesBothFiles) {
    EXPECT_EQ(texts(call(*state, "daw_sheet_xml", {S(path("x")), S("song")})),
              std::vector<std::string>{});
    EXPECT_EQ(status(), "MusicXML: no notes in that range");
    EXPECT_FALSE(fs::exists(path("x")));
    lead();
    EXPECT_EQ(texts(call(*state, "daw_sheet_xml", {S(path("x")), S("song"), S("title=T")})),
              (std::vector<std::string>{"song.musicxml", "song.mxl"}));
    EXPECT_EQ(status(), "MusicXML written: song.musicxml and song.mxl (open either in MuseScore)");
    const std::string xml = read("x/song.musicxml");
    // The XML appears unchanged at offset 262, so it is stored without compression; the container
    // adds 262 bytes before it and 145 after, 407 in total.
    EXPECT_EQ(read("x/song.mxl").size(), xml.size() + 407);
    EXPECT_EQ(read("x/song.mxl").find(xml), 262U);
    // Keys below C0 are written an octave up, and the status says how many.
    add_track("Low", {sheet_api_note(0, 1, 5), sheet_api_note(1, 1, 11), sheet_api_note(2, 1, 12)});
    call(*state, "daw_sheet_xml", {S(path("y")), S("song")});
    EXPECT_EQ(status(),
              "MusicXML written: song.musicxml and song.mxl (open either in MuseScore); 2 note(s) "
              "below C0 written an octave up");
}

TEST_F(SheetBuiltins, RenderCacheKeepsOneRenderPerEditCountAndOptions) {
    lead();
    const auto a = sheet_render_cached(*state, "bars=2");
    EXPECT_EQ(sheet_render_cached(*state, "bars=2"), a);
    EXPECT_EQ(state->sheet_render_key,
              fmt::format("{}|bars=2", state->revision + engine_of(*state).change_counter));
    // The options are compared as text, so a trailing semicolon is enough to cause a new render.
    const auto b = sheet_render_cached(*state, "bars=2;");
    EXPECT_NE(b, a);
    // `a` is still held here, so the new render cannot reuse its address and the pointer
    // comparison is reliable.
    EXPECT_NE(sheet_render_cached(*state, "bars=2"), a);  // one render is kept
    const auto c = sheet_render_cached(*state, "bars=2");
    // A raised revision alone makes the kept render stale, with the options unchanged.
    ++state->revision;
    EXPECT_NE(sheet_render_cached(*state, "bars=2"), c);
    EXPECT_EQ(a->parts, 1U);
}

TEST_F(SheetBuiltins, LyricsOfOneTrack) {
    lead();
    add_track("Other", {sheet_api_note(0, 1, 60, "la")});
    const Project& p = project();
    const std::vector<SheetLyric> l = sheet_lyrics(&p, 0);
    ASSERT_EQ(l.size(), 3U);
    EXPECT_EQ(l[0].text, "ba");
    EXPECT_TRUE(l[0].new_word);
    EXPECT_EQ(l[1].text, "na");
    EXPECT_FALSE(l[1].new_word);
    EXPECT_EQ(l[2].start, 2);
    EXPECT_EQ(sheet_lyrics(&p, 1).size(), 1U);
    // A track index past the end gives an empty list.
    EXPECT_TRUE(sheet_lyrics(&p, 9).empty());
}

TEST(SheetPartNames, Sanitized) {
    // Replacement works per character, not per byte: the valid four-byte sequence gives one
    // underscore. The invalid byte FF also gives one, and the "!" after it another.
    const std::pair<const char*, const char*> cases[] = {
        {"Bass (DI)", "Bass _DI_"},
        {"Str\xC3\xB6me", "Str\xC3\xB6me"},
        {"a/b\\c:d", "a_b_c_d"},
        {"x-y_z 1", "x-y_z 1"},
        {"\xD9\xA3\xE2\x85\xA2", "\xD9\xA3\xE2\x85\xA2"},
        {"\xFF!", "__"},
        {"\xF0\x9F\x8E\xB5", "_"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_part_name(in), out) << in;
}

}  // namespace
}  // namespace zunt::daw
