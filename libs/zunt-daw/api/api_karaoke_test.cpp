/*
 * Drives the karaoke builtins through the script call interface and checks both the returned lists
 * and the files left in a temporary folder. One fixture builds a small project with known note
 * times, so expected stamps can be worked out by hand; a derived fixture adds a shell script that
 * poses as ffmpeg and is steered by marker files. Video tests put that script first on PATH, start
 * a job, then poll its state, since the work happens on a detached thread. Tests that need a real
 * font, browser or ffmpeg skip themselves when it is not installed.
 */
#include "api_karaoke.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "platform/window/scoped_env.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

// The Lead project: 120 bpm, track "Lead" with one 8-beat clip of C4 D4 E4 F4, one beat each,
// and "ba-na sing" fitted strictly to it.
class KaraokeBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        load_lead();
    }
    // Replaces the whole state, so a test may call it again to drop earlier edits and start from
    // the same project.
    void load_lead() {
        state = quiet_state();
        Project& p = engine_of(*state).project;
        p.bpm = 120;
        Track lead = track_new("Lead", TrackKind::Instrument, 0, nullptr);
        std::vector<Note> notes;
        for (std::uint8_t k : {60, 62, 64, 65}) {
            Note n;
            // The start is the number of notes already stored, which puts the four notes on beats
            // 0, 1, 2 and 3, or 0, 0.5, 1 and 1.5 seconds.
            n.start = static_cast<double>(notes.size());
            n.length = 1;
            n.key = k;
            notes.push_back(n);
        }
        lead.clips.push_back(note_clip(0, 8, notes));
        p.tracks.push_back(std::move(lead));
        // Three syllables meet four notes, so the last note, F4, is left without a lyric. Several
        // expectations below depend on that.
        call(*state, "daw_lyrf_apply", {N(0), N(0), S("ba-na sing"), S("fit:strict")});
        // Clears what the fit may have reported, so a later status check sees only the karaoke
        // call's text.
        state->status.clear();
    }
    // Adds a track with one C-less lyric note at beat 7, which is 3.5 seconds at 120 bpm. That is
    // far enough behind "sing" at 1 second to become a line of its own.
    void add_plain_track(std::string name, std::string lyric) {
        Track t = track_new(std::move(name), TrackKind::Instrument, 0, nullptr);
        Note n;
        n.lyric = std::move(lyric);
        n.length = 1;
        n.start = 7;
        t.clips.push_back(note_clip(0, 8, {n}));
        engine_of(*state).project.tracks.push_back(std::move(t));
    }
    // Flattens a result for comparison: strings stay as they are, numbers become '#' with six
    // decimals, and a result that is no list gives a marker that matches no expectation. Elements
    // are taken to be strings or numbers.
    std::vector<std::string> texts(const DawResult& r) {
        std::vector<std::string> out;
        if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {"(not a list)"};
        for (const DawValue& v : *r.value.as_list())
            out.push_back(v.as_str() ? *v.as_str() : "#" + std::to_string(*v.as_num()));
        return out;
    }
    std::unique_ptr<DawState> state;
};

TEST_F(KaraokeBuiltins, ScanAndLinesOfTheLeadProject) {
    // One triple: the text with its syllables joined into words, the start, and the syllable
    // count.
    EXPECT_EQ(texts(call(*state, "daw_kar_lines", {N(10), S("")})),
              (std::vector<std::string>{"bana sing", "#0.000000", "#3.000000"}));
    // Three syllables, one line, 4 seconds (8 beats at 120 bpm), one lyric track; then index, name
    // and count of that track. The closing 4 is the track's own count and differs from the
    // syllable total at the front.
    EXPECT_EQ(texts(call(*state, "daw_kar_scan")),
              (std::vector<std::string>{"#3.000000", "#1.000000", "#4.000000", "#1.000000",
                                        "#0.000000", "Lead", "#4.000000"}));
}

TEST_F(KaraokeBuiltins, LinesCountsAndTrackLists) {
    // Zero, a negative number, nothing and text each end up as a request for one line, hence three
    // values although the song now has two lines.
    add_plain_track("Two", "two");
    // Lines apart: each sung word more than 1.3 s after the last.
    for (const DawValue& n : {N(0), N(-3), DawValue::nothing(), S("x")})
        EXPECT_EQ(texts(call(*state, "daw_kar_lines", {n, S("")})).size(), 3u);
    // The request is cut to 200 and then to the song's two lines, giving two triples.
    EXPECT_EQ(texts(call(*state, "daw_kar_lines", {N(1000), S("")})).size(), 6u);
    // The unusable "x" is skipped. Lines follow the time of singing and not the order of the list,
    // so track 0 comes first although track 1 is named first.
    EXPECT_EQ(texts(call(*state, "daw_kar_lines", {N(9), S("1, x, 0")})),
              (std::vector<std::string>{"bana sing", "#0.000000", "#3.000000", "two", "#3.500000",
                                        "#1.000000"}));
    // Kept are 2, 0 (its plus removed) and 1; "x", the empty piece, "-1" and "3 3" are not plain
    // decimals.
    EXPECT_EQ(karaoke_track_list(" 2, x, +0,,-1, 3 3,1"), (std::vector<std::size_t>{2, 0, 1}));
    EXPECT_EQ(texts(call(*state, "daw_kar_lines", {N(9), S("1")})),
              (std::vector<std::string>{"two", "#3.500000", "#1.000000"}));
}

TEST_F(KaraokeBuiltins, WriteListsItsFilesAndReportsThem) {
    // Neither "out" nor "k" exists yet, so the call has to make both levels.
    const std::string dir = path("out/k");
    // Four known formats give five files because "srt" writes two, and "pdf" adds none.
    EXPECT_EQ(texts(call(*state, "daw_kar_write",
                         {S(dir), S("song"), S("w=640;h=360"), S("ass, srt,lrc,html,pdf")})),
              (std::vector<std::string>{"song.ass", "song.srt", "song_karaoke.srt", "song.lrc",
                                        "song.html"}));
    EXPECT_EQ(state->status, "Karaoke: 1 lines, 3 syllables -> 5 file(s) in " + dir);
    // The subtitle stays until 1.9 seconds, 0.4 after the last syllable ends.
    EXPECT_EQ(*read_whole_file(dir + "/song.srt"),
              "1\n00:00:00,000 --> 00:00:01,900\nbana sing\n\n");
    // The space after "na" ends the word; "ba" has none because its word goes on. The closing
    // stamp is the end of "sing".
    EXPECT_EQ(*read_whole_file(dir + "/song.lrc"),
              "[ti:Untitled]\n[la:song]\n[length:00:04]\n"
              "[00:00.00]<00:00.00>ba<00:00.50>na <00:01.00>sing<00:01.50>\n");
    // A format named twice is written twice and listed twice.
    EXPECT_EQ(texts(call(*state, "daw_kar_write", {S(dir), S("b"), S(""), S("ass,ass")})),
              (std::vector<std::string>{"b.ass", "b.ass"}));
    EXPECT_EQ(texts(call(*state, "daw_kar_write", {S(dir), S("c"), S(""), S("pdf")})),
              std::vector<std::string>{});
    // An unknown format still reports a status with zero files, unlike a project without lyrics,
    // which gets its own message.
    EXPECT_EQ(state->status, "Karaoke: 1 lines, 3 syllables -> 0 file(s) in " + dir);
}

// The lyric of each LRC line from its first syllable stamp on, and each MusicXML note that carries
// a lyric as "<step><octave>:<texts>".
struct ShownLyrics {
    std::vector<std::string> lrc;
    std::vector<std::string> xml;
};

// Writes the LRC file and the MusicXML score of the same project into one folder and reads both
// back, so a case can compare the two views.
ShownLyrics shown_lyrics(DawState& state, const std::string& dir) {
    ShownLyrics out;
    call(state, "daw_kar_write", {S(dir), S("k"), S(""), S("lrc")});
    std::istringstream lrc(read_whole_file(dir + "/k.lrc").value_or(""));
    // Timed lines begin "[00:", which passes over headers such as "[ti:" and "[length:". Cutting
    // at the first '<' drops the line stamp and keeps the syllable stamps.
    for (std::string line; std::getline(lrc, line);)
        if (line.starts_with("[00:")) out.lrc.push_back(line.substr(line.find('<')));
    call(state, "daw_sheet_xml", {S(dir), S("s")});
    const std::string xml = read_whole_file(dir + "/s.musicxml").value_or("");
    for (std::size_t at = xml.find("<note>"); at != std::string::npos;
         at = xml.find("<note>", at + 1)) {
        // Cut out up to its own closing tag, so the searches below cannot run on into the next
        // note.
        const std::string note = xml.substr(at, xml.find("</note>", at) - at);
        if (note.find("<lyric") == std::string::npos) continue;
        // Returns the text between the two tags and the position of the closing one, from which
        // the next search can go on. Without an opening tag the position is npos, which ends the
        // loop over the texts.
        const auto between = [&](std::string_view open, std::string_view close, std::size_t from) {
            const std::size_t a = note.find(open, from);
            if (a == std::string::npos) return std::pair<std::string, std::size_t>{"", a};
            const std::size_t b = note.find(close, a + open.size());
            return std::pair{note.substr(a + open.size(), b - a - open.size()), b};
        };
        std::string shown =
            between("<step>", "<", 0).first + between("<octave>", "<", 0).first + ":";
        // Each text element gets its own brackets, so a note with two of them would show as
        // "[a][b]" and not pass for one with "[ab]".
        for (auto t = between("<text>", "</text>", 0); t.second != std::string::npos;
             t = between("<text>", "</text>", t.second))
            shown += "[" + t.first + "]";
        out.xml.push_back(std::move(shown));
    }
    return out;
}

// Compares three views of the same notes: the lyric that the voice sounds, the karaoke stamps and
// the score's text. The first may be respelled, as "sing" and "my" are, while the other two must
// keep the spelling that was typed.
TEST_F(KaraokeBuiltins, KaraokeAndMusicXmlShowWhatEachNoteSings) {
    using Calls = std::vector<std::pair<std::string, std::vector<DawValue>>>;
    struct Case {
        const char* name;
        Calls calls;
        std::vector<std::string> sung;  // the notes' own lyrics, as the voice sounds them
        std::vector<std::string> lrc;
        std::vector<std::string> xml;
    };
    // The first case makes no calls and relies on the fit done by load_lead. In the second, "hel"
    // and "lo" divide the half second of C4 at 0.25, whereas the score shows one text, "hello". In
    // the last, the middle line takes no note, so the three "la" fall on the first three notes and
    // the LRC file has two lines.
    const Case cases[] = {
        {"fitted",
         {},
         {"ba", "na", "si\u014b", ""},
         {"<00:00.00>ba<00:00.50>na <00:01.00>sing<00:01.50>"},
         {"C4:[ba]", "D4:[na]", "E4:[sing]"}},
        // Applied word by word: two syllables share the first note, "my" is sung respelled.
        {"applied",
         {{"daw_lyric_apply", {N(0), N(0), S("hel-lo my friend"), S("")}}},
         {"hel-lo", "mi", "f\u027eiend", ""},
         {"<00:00.00>hel<00:00.25>lo <00:00.50>my <00:01.00>friend<00:01.50>"},
         {"C4:[hello]", "D4:[my]", "E4:[friend]"}},
        {"applied over two lines",
         {{"daw_lyric_apply", {N(0), N(0), S("la la\nda"), S("latin")}}},
         {"la", "la", "da", ""},
         {"<00:00.00>la <00:00.50>la<00:01.00>", "<00:01.00>da<00:01.50>"},
         {"C4:[la]", "D4:[la]", "E4:[da]"}},
        {"edited after a fit",
         {{"daw_lyrf_apply", {N(0), N(0), S("la la la"), S("fit:strict")}},
          {"daw_note_lyric_set", {N(0), N(0), N(1), S("mo")}}},
         {"la", "mo", "la", ""},
         {"<00:00.00>la <00:00.50>mo <00:01.00>la<00:01.50>"},
         {"C4:[la]", "D4:[mo]", "E4:[la]"}},
        {"a line without syllables",
         {{"daw_lyrf_apply",
           {N(0), N(0), S("la\n\u043c\u0438\u0440 \u03ba\u03cc\u03c3\u03bc\u03bf\u03c2\nla la"),
            S("fit:strict")}}},
         {"la", "la", "la", ""},
         {"<00:00.00>la<00:00.50>", "<00:00.50>la <00:01.00>la<00:01.50>"},
         {"C4:[la]", "D4:[la]", "E4:[la]"}},
    };
    // Numbers the output folders, so no case can read a file left by the one before.
    int n = 0;
    for (const Case& c : cases) {
        // Starts from the fitted project again, otherwise a case would build on the previous one's
        // edits.
        load_lead();
        for (const auto& [name, args] : c.calls) call(*state, name, args);
        EXPECT_EQ(texts(call(*state, "daw_note_lyrics", {N(0), N(0)})), c.sung) << c.name;
        const ShownLyrics shown = shown_lyrics(*state, path("out" + std::to_string(++n)));
        EXPECT_EQ(shown.lrc, c.lrc) << c.name;
        EXPECT_EQ(shown.xml, c.xml) << c.name;
    }
}

TEST_F(KaraokeBuiltins, WriteWithoutLyricsOrFolderFails) {
    // " tracks=1" is not a selection (the piece must begin with it); "tracks=1" selects track 1.
    add_plain_track("Quiet", "");
    // The leading space keeps the piece from matching, so no track is selected and the Lead lyrics
    // are written.
    EXPECT_EQ(
        texts(call(*state, "daw_kar_write", {S(path("a")), S("s"), S(" tracks=1"), S("lrc")})),
        std::vector<std::string>{"s.lrc"});
    // Track 1 has a note but an empty lyric, so the song has no lines.
    EXPECT_EQ(texts(call(*state, "daw_kar_write", {S(path("b")), S("s"), S("tracks=1"), S("lrc")})),
              std::vector<std::string>{});
    EXPECT_EQ(state->status,
              "Karaoke: no lyrics found - fit lyrics to a clip's notes first (Lyrics > Fit...)");
    // The check for lines comes before the folder is made.
    EXPECT_FALSE(std::filesystem::exists(path("b")));

    // A regular file stands where a parent folder is needed, so making the folder fails and the
    // system's error is returned.
    std::ofstream(path("file")) << "x";
    EXPECT_EQ(error_of(call(*state, "daw_kar_write", {S(path("file/k")), S("s"), S(""), S("lrc")})),
              path("file/k") + ": Not a directory (os error 20)");
    std::filesystem::create_directories(path("c/s.srt"));  // a folder where a file goes
    // The formats are handled in order: "lrc" succeeds, then "srt" fails and its file name opens
    // the message.
    EXPECT_TRUE(error_of(call(*state, "daw_kar_write", {S(path("c")), S("s"), S(""), S("lrc,srt")}))
                    .starts_with("s.srt: "));
    // The earlier file is not taken back when a later one fails.
    EXPECT_TRUE(std::filesystem::exists(path("c/s.lrc")));
}

TEST_F(KaraokeBuiltins, FontFileNamesTheSubtitleFontAndIsCopied) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << font << " is not installed";
    const std::string dir = path("f");
    call(*state, "daw_kar_write", {S(dir), S("s"), S(std::string("fontfile=") + font), S("ass")});
    // The style names the family read from the font's data, with its space, and not the file's
    // stem "DejaVuSans".
    EXPECT_NE(read_whole_file(dir + "/s.ass")->find("Style: Karaoke,DejaVu Sans,64,"),
              std::string::npos);
    EXPECT_EQ(read_whole_file(dir + "/fonts/DejaVuSans.ttf"), read_whole_file(font));
    EXPECT_EQ(str_of(call(*state, "daw_kar_font_family", {S(font)})), "DejaVu Sans");
    // A readable file that is no font, an empty path and a missing file answer alike, with an
    // empty string.
    EXPECT_EQ(str_of(call(*state, "daw_kar_font_family", {S(dir + "/s.ass")})), "");
    EXPECT_EQ(str_of(call(*state, "daw_kar_font_family", {S("")})), "");
    EXPECT_EQ(str_of(call(*state, "daw_kar_font_family", {S(path("none"))})), "");
}

TEST_F(KaraokeBuiltins, OtherNamesAreUnknown) {
    // The names are a bare prefix, a known name with a letter too many and the common start of two
    // known names; matching is exact, so none of them is accepted.
    for (const char* name : {"daw_kar_", "daw_kar_scanx", "daw_kar_video_"})
        EXPECT_EQ(error_of(call(*state, name)), std::string("unknown builtin ") + name);
}

// The text after `prefix` up to the end of its line.
std::string page_line(const std::string& page, std::string_view prefix) {
    const std::size_t at = page.find(prefix);
    // A marker in place of an exception lets the comparison fail with a readable message.
    if (at == std::string::npos) return "(missing)";
    const std::size_t from = at + prefix.size();
    return page.substr(from, page.find('\n', from) - from);
}

TEST_F(KaraokeBuiltins, ThePlayerPageOfTheLeadSongWithItsFonts) {
    const std::string fonts = path("fonts");
    std::filesystem::create_directories(fonts);
    // The contents need not be real fonts: files from this folder are named by their stem and
    // embedded as they are. The three letters "ttf" encode to "dHRm" and "otf" to "b3Rm", as
    // expected below.
    std::ofstream(fonts + "/My Font-2.ttf") << "ttf";
    std::ofstream(fonts + "/x.otf") << "otf";
    std::ofstream(fonts + "/readme.txt") << "not a font";
    const std::string dir = path("page");
    EXPECT_EQ(texts(call(*state, "daw_kar_write",
                         {S(dir), S("song"), S("fontsdir=" + fonts + ";audio=a.ogg"), S("html")})),
              std::vector<std::string>{"song.html"});
    const std::string page = *read_whole_file(dir + "/song.html");
    // Each syllable carries start, end, text, a flag and the key; the flag is 1 on "ba" and
    // "sing", which begin words, and 0 on "na". The notes array also holds F4 (65), which has no
    // lyric.
    EXPECT_EQ(page_line(page, "const D = "),
              "{\"lines\":[[[0.000,0.500,\"ba\",1,60],[0.500,1.000,\"na\",0,62],"
              "[1.000,1.500,\"sing\",1,64]]],\"notes\":[[0.000,0.500,60],[0.500,1.000,62],"
              "[1.000,1.500,64],[1.500,2.000,65]],\"length\":4.000,\"title\":\"Untitled\","
              "\"bpm\":120.00};");
    EXPECT_EQ(page_line(page, "const AUDIO = "), "\"a.ogg\";");
    // Listed in the order the folder gives them; both choices and rules, whatever that order.
    EXPECT_NE(page.find(",[\"My Font-2\",\"'kwb_MyFont2','Segoe UI',sans-serif\"]"),
              std::string::npos);
    EXPECT_NE(page.find(",[\"x\",\"'kwb_x','Segoe UI',sans-serif\"]"), std::string::npos);
    // The label shown to the reader keeps "My Font-2", while the CSS family drops the space and
    // the hyphen. Rule and choice must agree on that name or the font would not be applied.
    EXPECT_NE(page.find("@font-face{font-family:'kwb_MyFont2';src:url(data:font/ttf;base64,dHRm) "
                        "format('truetype');}\n"),
              std::string::npos);
    EXPECT_NE(page.find("@font-face{font-family:'kwb_x';src:url(data:font/otf;base64,b3Rm) "
                        "format('opentype');}\n"),
              std::string::npos);
    EXPECT_EQ(page.find("readme"), std::string::npos);
}

TEST_F(KaraokeBuiltins, ThePlayerPageRunsInABrowser) {
    if (!std::filesystem::exists("/usr/bin/chromium")) GTEST_SKIP() << "no chromium";
    const std::string dir = path("page");
    ASSERT_EQ(texts(call(*state, "daw_kar_write", {S(dir), S("song"), S(""), S("html")})),
              std::vector<std::string>{"song.html"});
    // Chromium's sandbox refuses to run as root.
    const std::string wrapper = path("chromium");
    std::ofstream(wrapper) << "#!/bin/sh\nexec /usr/bin/chromium --no-sandbox \"$@\"\n";
    ::chmod(wrapper.c_str(), 0755);
    // The DOM is dumped after the page's script has run. The fragment asks for 1.6 seconds, which
    // the clock shows as 0:01, and the separate profile folder keeps the run inside the test's own
    // directory.
    const auto [dom, status] = run_command_output(
        "'" + wrapper + "' --headless=new --disable-gpu --no-first-run --user-data-dir='" +
        path("profile") + "' --virtual-time-budget=2000 --dump-dom 'file://" + dir +
        "/song.html#t=1.6' 2>/dev/null");
    EXPECT_EQ(status, 0);
    // The dump is printed on failure, since the page's state cannot be seen otherwise.
    EXPECT_NE(dom.find("<span id=\"time\">0:01 / 0:04</span>"), std::string::npos) << dom;
}

// A stand-in ffmpeg: while the file "gate" exists it waits; then it appends its arguments (one a
// line) and "---" to "runs", fails a gradient background while "no-gradients" exists, and fails
// every run while "broken" exists.
class KaraokeVideo : public KaraokeBuiltins {
  protected:
    void SetUp() override {
        KaraokeBuiltins::SetUp();
        std::filesystem::create_directories(path("bin"));
        // Used as a bare prefix inside the script, so "gate" appended to it has to name the same
        // file as path("gate").
        const std::string d = path("");
        // The eighth argument is the input source that follows "-i", which the tests read as index
        // 7. Arguments are recorded before the failure checks, so failed runs are counted too. The
        // broken case prints two lines, the last ending in a carriage return, to show which part
        // of the output becomes the message.
        std::ofstream(path("bin/ffmpeg"))
            << "#!/bin/sh\nwhile [ -e '" << d << "gate' ]; do sleep 0.01; done\n"
            << "{ for a; do printf '%s\\n' \"$a\"; done; echo ---; } >> '" << d << "runs'\n"
            << "case \"$8\" in gradients*) [ -e '" << d
            << "no-gradients' ] && { echo 'No such filter: gradients' >&2; exit 1; };; esac\n"
            << "[ -e '" << d
            << "broken' ] && { printf 'first\\nplain failed\\r\\n' >&2; exit 1; }\n"
            << "exit 0\n";
        ::chmod(path("bin/ffmpeg").c_str(), 0755);
        // The folder that video() passes for its output; it stays empty of programs, so it also
        // serves as a PATH without ffmpeg.
        std::filesystem::create_directories(path("dir"));
    }
    void touch(const std::string& name) { std::ofstream(path(name)) << ""; }
    // The stand-in first, then the system's programs.
    std::string fake_path() { return path("bin") + ":/usr/bin:/bin"; }
    // The state once the job has ended (or 1 after ten seconds).
    // The state once the job has ended, polled until `patience` runs out. A real ffmpeg encode on
    // a machine busy with other builds can take far longer than the fake one.
    double ended_state(std::chrono::seconds patience = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + patience;
        double s = num_of(call(*state, "daw_kar_video_state"));
        // Any state other than running ends the wait, including 0 when there is no job.
        while (s == 1 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            s = num_of(call(*state, "daw_kar_video_state"));
        }
        return s;
    }
    // Each run's arguments.
    std::vector<std::vector<std::string>> runs() {
        // Starts with one open entry, and each "---" opens another, so the last is never a
        // finished run and is dropped at the end. A missing file therefore gives no runs, and a
        // run still being written is not counted.
        std::vector<std::vector<std::string>> out(1);
        std::istringstream in(read_whole_file(path("runs")).value_or(""));
        for (std::string line; std::getline(in, line);) {
            if (line == "---")
                out.emplace_back();
            else
                out.back().push_back(line);
        }
        out.pop_back();
        return out;
    }
    std::string message() { return str_of(call(*state, "daw_kar_video_message")); }
    DawResult video(const std::string& base, const std::string& style) {
        return call(*state, "daw_kar_video", {S(path("dir")), S(base), S(style)});
    }
};

TEST_F(KaraokeVideo, WithoutFfmpegNothingStarts) {
    // An existing folder without programs as the whole PATH, so a system ffmpeg cannot be found
    // either.
    platform::ScopedEnv no_ffmpeg("PATH", path("dir").c_str());
    EXPECT_EQ(num_of(call(*state, "daw_kar_video_state")), 0);
    EXPECT_EQ(num_of(video("song", "")), 0);
    EXPECT_EQ(state->status, "Karaoke video needs ffmpeg (not found on PATH or in C:/ffmpeg/bin)");
    // The failed start leaves no job behind, so state and message are as before.
    EXPECT_EQ(num_of(call(*state, "daw_kar_video_state")), 0);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(str_of(call(*state, "daw_kar_ffmpeg")), "");
}

TEST_F(KaraokeVideo, TheJobRunsFfmpegOnceAndIsAcknowledged) {
    platform::ScopedEnv fake("PATH", fake_path().c_str());
    EXPECT_EQ(str_of(call(*state, "daw_kar_ffmpeg")), path("bin/ffmpeg"));
    // Holds the script in its loop, so the running state can be checked without racing against the
    // job's end.
    touch("gate");
    EXPECT_EQ(num_of(video("song", "w=640;h=360")), 1);
    EXPECT_EQ(num_of(call(*state, "daw_kar_video_state")), 1);
    EXPECT_EQ(message(), "");
    // Lets the waiting script go on.
    std::filesystem::remove(path("gate"));
    EXPECT_EQ(ended_state(), 2);
    EXPECT_EQ(message(), "Karaoke video: " + path("dir") + "/song.mp4");
    // The Lead song lasts 4 s: the video 6 s.
    EXPECT_EQ(runs(), (std::vector<std::vector<std::string>>{
                          {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                           "gradients=s=640x360:c0=0x10182A:c1=0x2A1640:x0=0:y0=0:x1=0:y1=360:"
                           "speed=0.0001:rate=30:duration=6.00",
                           "-vf", "ass=song.ass", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                           "-preset", "veryfast", "-t", "6.00", "file:song.mp4"}}));
    // After the acknowledgement the state is back to 0 and the message is gone.
    EXPECT_EQ(call(*state, "daw_kar_video_ack").value, DawValue::nothing());
    EXPECT_EQ(num_of(call(*state, "daw_kar_video_state")), 0);
    EXPECT_EQ(message(), "");
}

TEST_F(KaraokeVideo, AFailedGradientIsRetriedOnceOnThePlainColour) {
    platform::ScopedEnv fake("PATH", fake_path().c_str());
    touch("no-gradients");
    EXPECT_EQ(num_of(video("song", "w=320;h=240;bg1=#102030")), 1);
    EXPECT_EQ(ended_state(), 2);
    auto all = runs();
    // An assertion, because the lines below index both runs.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0][7].starts_with("gradients=")) << all[0][7];
    // The retry takes the first background colour, bg1, with size and length unchanged.
    EXPECT_EQ(all[1][7], "color=c=0x102030:s=320x240:r=30:d=6.00");

    // The retry's message is the one kept; equal colours are plain from the start, not retried.
    touch("broken");
    // Both attempts fail here, the gradient with its missing filter and the plain colour through
    // "broken". The message is the last line of the second error without its carriage return, and
    // the count rises from 2 to 4.
    EXPECT_EQ(num_of(video("song", "")), 1);
    EXPECT_EQ(ended_state(), 3);
    EXPECT_EQ(message(), "Karaoke video failed: plain failed");
    EXPECT_EQ(runs().size(), 4u);
    // The two spellings are the same colour, with or without '#', so a single plain run is added
    // and the count becomes 5.
    EXPECT_EQ(num_of(video("song", "bg1=#123456;bg2=123456")), 1);
    EXPECT_EQ(ended_state(), 3);
    all = runs();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[4][7], "color=c=0x123456:s=1920x1080:r=30:d=6.00");
}

TEST_F(KaraokeVideo, NamesFontsAndAudioReachFfmpegAsFiles) {
    platform::ScopedEnv fake("PATH", fake_path().c_str());
    // The style does not mention this folder; its presence in the output folder is enough for
    // "fontsdir=fonts" to appear in the filter.
    std::filesystem::create_directories(path("dir/fonts"));
    std::ofstream(path("dir/a b.wav")) << "RIFF";
    EXPECT_EQ(num_of(video("Don't Stop: Live [1], a;b\\c", "audio=a b.wav")), 1);
    EXPECT_EQ(ended_state(), 2);
    const auto all = runs();
    ASSERT_EQ(all.size(), 1u);
    // Skips the first eight arguments, up to the background source. The subtitle name sits inside
    // a filter description and is escaped for both levels of its parser: the colon gets two
    // backslashes, the apostrophe three and the brackets one. The "file:" names are separate
    // arguments and need no escaping, but the prefix stops "Don't Stop:" from being read as a
    // protocol. With audio, "-shortest" replaces the fixed length.
    EXPECT_EQ(std::vector<std::string>(all[0].begin() + 8, all[0].end()),
              (std::vector<std::string>{
                  "-i", "file:a b.wav", "-vf",
                  "ass=Don\\\\\\'t Stop\\\\: Live \\[1\\]\\, a\\;b\\\\\\\\c.ass:fontsdir=fonts",
                  "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", "-c:a", "aac",
                  "-b:a", "192k", "-shortest", "file:Don't Stop: Live [1], a;b\\c.mp4"}));
    EXPECT_EQ(message(), "Karaoke video: " + path("dir") + "/Don't Stop: Live [1], a;b\\c.mp4");
}

TEST_F(KaraokeVideo, ASecondVideoReplacesTheFirstInTheState) {
    platform::ScopedEnv fake("PATH", fake_path().c_str());
    // Keeps the first two jobs alive while they are replaced and acknowledged, which is the
    // situation under test.
    touch("gate");
    EXPECT_EQ(num_of(video("one", "")), 1);
    EXPECT_EQ(num_of(video("two", "")), 1);
    call(*state, "daw_kar_video_ack");
    EXPECT_EQ(num_of(call(*state, "daw_kar_video_state")), 0);  // the threads still wait
    EXPECT_EQ(num_of(video("three", "")), 1);
    std::filesystem::remove(path("gate"));
    // The state follows only the third job; the first two no longer have a slot there.
    EXPECT_EQ(ended_state(), 2);
    EXPECT_EQ(message(), "Karaoke video: " + path("dir") + "/three.mp4");
    // All three ran, each to its end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The other two may finish after the third and cannot be seen through the state, so the
    // recorded runs are polled instead.
    while (runs().size() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(runs().size(), 3u);
}

// Debian's ffmpeg (libass, libx264) renders the Lead song.
TEST_F(KaraokeVideo, DebiansFfmpegRendersTheSong) {
    if (!have_program("ffmpeg") || !have_program("ffprobe")) GTEST_SKIP() << "no ffmpeg";
    const std::string dir = path("dir");
    // The subtitle file has to be there first, because the video call only refers to "song.ass" in
    // the folder and does not write it.
    ASSERT_EQ(texts(call(*state, "daw_kar_write", {S(dir), S("song"), S("w=640;h=360"), S("ass")})),
              std::vector<std::string>{"song.ass"});
    EXPECT_EQ(num_of(call(*state, "daw_kar_video", {S(dir), S("song"), S("w=640;h=360")})), 1);
    EXPECT_EQ(num_of(call(*state, "daw_kar_video_state")), 1);
    EXPECT_EQ(ended_state(std::chrono::seconds(300)), 2) << message();
    EXPECT_EQ(message(), "Karaoke video: " + dir + "/song.mp4");
    call(*state, "daw_kar_video_ack");
    EXPECT_EQ(num_of(call(*state, "daw_kar_video_state")), 0);
    const std::string video = dir + "/song.mp4";
    // The probe reads the finished file itself: the asked size, and the 4 second song plus 2
    // seconds.
    EXPECT_EQ(run_command_output("ffprobe -v error -select_streams v:0 -show_entries "
                                 "stream=codec_name,width,height:format=duration -of "
                                 "default=nw=1 '" +
                                 video + "'")
                  .first,
              "codec_name=h264\nwidth=640\nheight=360\nduration=6.000000\n");
    // At 0.6 s "ba" is sung: some of the picture is the sung colour #ffc83c; at 3 s, after the
    // line has gone, none is.
    const auto sung_pixels = [&](const char* at) {
        // One frame is decoded to raw RGB, three bytes a pixel, so its size must be 640 x 360 x 3
        // = 691200 bytes.
        const auto [frame, status] =
            run_command_output(std::string("ffmpeg -v error -ss ") + at + " -i '" + video +
                               "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
        EXPECT_EQ(frame.size(), 640u * 360u * 3u);
        int sung = 0;
        for (std::size_t i = 0; i + 2 < frame.size(); i += 3) {
            // The tolerance of 40 allows for colours shifted by lossy encoding. The cast matters
            // where char is signed: 0xff would otherwise read as -1.
            const auto near = [&](std::size_t k, int v) {
                return std::abs(static_cast<unsigned char>(frame[i + k]) - v) <= 40;
            };
            sung += near(0, 0xff) && near(1, 0xc8) && near(2, 0x3c);
        }
        return sung;
    };
    EXPECT_GT(sung_pixels("0.6"), 30);
    EXPECT_EQ(sung_pixels("3"), 0);

    // A name that ffmpeg's filter parser would split, with a fonts folder beside it.
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Writing with this style also copies the font into "fonts" beside the subtitles, so the real
    // parser gets both the escaped name and the fonts folder.
    const std::string style = std::string("w=320;h=240;fontfile=") + font;
    const std::string name = "Don't Stop: Live [1], a;b";
    call(*state, "daw_kar_write", {S(dir), S(name), S(style), S("ass")});
    EXPECT_EQ(num_of(call(*state, "daw_kar_video", {S(dir), S(name), S(style)})), 1);
    EXPECT_EQ(ended_state(std::chrono::seconds(300)), 2) << message();
    // A finished state alone would not show that a picture was encoded under this name, so the
    // file's size is checked as well.
    EXPECT_GT(std::filesystem::file_size(dir + "/" + name + ".mp4"), 1000u);
}

}  // namespace
}  // namespace zunt::daw
