// The "daw_trk_" builtins on small projects: channels and length as the project changes, pages of
// cells, velocity strips, setting and clearing cells, and tracker sheets written as HTML and PDF
// through a fake browser.

#include "api_trk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "interchange/tracker_view.hpp"
#include "engine/io_error.hpp"
#include "zunt/daw/testing/page_test_kit.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class TrackerBuiltins : public PageBuiltinsTest {
  protected:
    // A track added as the script side would, so the edit count moves.
    std::size_t add(Track t) {
        project().tracks.push_back(std::move(t));
        ++state->revision;
        return project().tracks.size() - 1;
    }
    Track melodic(std::vector<Clip> clips) {
        Track t = track_new("Lead", TrackKind::Instrument, 0x3366CC, nullptr);
        t.clips = std::move(clips);
        return t;
    }
    Track audio(double start, double length) {
        Track t = track_new("Loop", TrackKind::Audio, 0, nullptr);
        t.clips.push_back(clip_new("a", start, length));
        t.clips.back().content = AudioContent{};
        return t;
    }
    const NoteList& notes_of(std::size_t track, std::size_t clip) {
        return std::get<NoteContent>(project().tracks.at(track).clips.at(clip).content).notes;
    }
    std::vector<std::string> texts(const DawResult& r) {
        std::vector<std::string> out;
        if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {"(not a list)"};
        for (const DawValue& v : *r.value.as_list()) out.push_back(v.as_str() ? *v.as_str() : "#");
        return out;
    }
    std::string status() { return std::exchange(state->status, {}); }
    // A browser that writes a small PDF, or fails.
    void fake_browser(bool fails = false) {
        const std::string file = (dir_ / "bin" / "chromium").string();
        std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --print-to-pdf=*) "
                               "out=\"${a#--print-to-pdf=}\";; esac; done\n"
                            << (fails ? "exit 1\n"
                                      : "printf '%%PDF-1.4\\n%%%%EOF\\n' > \"$out\"\n");
        ::chmod(file.c_str(), 0755);
    }
};

TEST_F(TrackerBuiltins, ChannelsAndLengthFollowTheProject) {
    EXPECT_EQ(list_of(call(*state, "daw_trk_channels")), std::vector<double>{});
    add(melodic({}));
    add(audio(0, 2));
    EXPECT_EQ(list_of(call(*state, "daw_trk_channels")), (std::vector<double>{0, 0, 1, 0}));
    EXPECT_EQ(num_of(call(*state, "daw_trk_length")), 2);
    // Notes added through the builtins show at the next call; an unchanged project keeps its view.
    const double clip = num_of(call(*state, "daw_clip_add_midi", {N(0), N(0), N(8)}));
    call(*state, "daw_note_add", {N(0), N(clip), N(0), N(3), N(60), N(0.8)});
    call(*state, "daw_note_add", {N(0), N(clip), N(1), N(3), N(64), N(0.8)});
    EXPECT_EQ(list_of(call(*state, "daw_trk_channels")), (std::vector<double>{0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(num_of(call(*state, "daw_trk_length")), 4);
    const auto kept = tracker_view_current(*state);
    EXPECT_EQ(tracker_view_current(*state), kept);
    EXPECT_EQ(error_of(call(*state, "daw_trk_nope")), "unknown builtin daw_trk_nope");
}

TEST_F(TrackerBuiltins, PagesOfCells) {
    add(melodic({note_clip(0, 8, {note(60, 0, 1, 0.5f), note(62, 1, 0.5, 1.0f)})}));
    add(audio(0.5, 1));
    // Two rows a beat from beat 0, channels 0 to 2 (2 is past the view): key, velocity, state.
    EXPECT_EQ(list_of(call(*state, "daw_trk_page", {N(0), N(4), N(2), N(0), N(3)})),
              (std::vector<double>{60, 64,  0, -1,  0,   0, -1, 0, 0,  //
                                   -1, 0,   1, 128, 127, 0, -1, 0, 0,  //
                                   62, 127, 2, -1,  0,   1, -1, 0, 0,  //
                                   -1, 0,   2, -1,  0,   0, -1, 0, 0}));
    // 300 rows give 256; rows per beat 0 gives 1; no rows or channels give nothing.
    EXPECT_EQ(list_of(call(*state, "daw_trk_page", {N(0), N(300), N(0), N(1), N(1)})).size(),
              256U * 3);
    EXPECT_EQ(list_of(call(*state, "daw_trk_page", {N(0), N(2), N(0), N(0), N(1)})),
              (std::vector<double>{60, 64, 0, 62, 127, 2}));
    EXPECT_EQ(list_of(call(*state, "daw_trk_page", {N(0), N(0), N(4), N(0), N(2)})),
              std::vector<double>{});
    // Channels far past the view give empty cells.
    const std::vector<double> empty =
        list_of(call(*state, "daw_trk_page", {N(0), N(2), N(4), N(1e30), N(2)}));
    EXPECT_EQ(empty, (std::vector<double>{-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0}));
}

TEST_F(TrackerBuiltins, RingsOfVelocities) {
    Track t = melodic({note_clip(0, 8,
                                 {note(60, 0, 1, 0.5f), note(64, 0, 1, 0.75f),
                                  note(62, 1.5, 1, 0.25f), note(65, 3.9, 1, 1.0f)})});
    add(std::move(t));
    // All lanes of the track; the largest velocity per slot; 3.9 lies past a span of 2 beats.
    EXPECT_EQ(list_of(call(*state, "daw_trk_ring", {N(0), N(0), N(2), N(4)})),
              (std::vector<double>{0.75, 0, 0, 0.25}));
    EXPECT_EQ(list_of(call(*state, "daw_trk_ring", {N(0), N(0), N(4), N(0)})),
              std::vector<double>{1.0});
    EXPECT_EQ(list_of(call(*state, "daw_trk_ring", {N(0), N(0), N(4), N(500)})).size(), 128U);
    EXPECT_EQ(list_of(call(*state, "daw_trk_ring", {N(3)})), std::vector<double>{0});
}

TEST_F(TrackerBuiltins, SetClearsAndWritesCells) {
    add(melodic({note_clip(0, 4, {note(60, 1, 0.1), note(64, 1.1, 0.5), note(67, 2, 1)})}));
    add(melodic({}));
    add(audio(0, 4));
    const std::uint64_t revision = state->revision;
    // Key -1 on a cell of a quarter beat holding two notes of one lane: both go.
    EXPECT_EQ(num_of(call(*state, "daw_trk_set", {N(0), N(1), N(0.25), N(-1)})), 1);
    EXPECT_EQ(notes_of(0, 0).size(), 1U);
    EXPECT_EQ(notes_of(0, 0)[0].key, 67);
    EXPECT_EQ(state->revision, revision + 1);
    EXPECT_TRUE(state->dirty);
    // An empty cell, a channel past the view, an audio track: nothing changes.
    EXPECT_EQ(num_of(call(*state, "daw_trk_set", {N(0), N(1), N(0.25), N(-1)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_trk_set", {N(9), N(1), N(0.25), N(60)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_trk_set", {N(2), N(1), N(0.25), N(60)})), 0);
    EXPECT_EQ(state->revision, revision + 1);
    // Beat 9.5 on a track without clips: a "Pattern" clip at beat 8 of 4 beats, the note at 1.5.
    EXPECT_EQ(list_of(call(*state, "daw_trk_channels")), (std::vector<double>{0, 0, 1, 0, 2, 0}));
    EXPECT_EQ(num_of(call(*state, "daw_trk_set", {N(1), N(9.5), N(0.25), N(72), N(127), N(2)})), 1);
    const Clip& made = project().tracks[1].clips.at(0);
    EXPECT_EQ(made.name, "Pattern");
    EXPECT_EQ(made.start, 8);
    EXPECT_EQ(made.length, 4);
    ASSERT_EQ(notes_of(1, 0).size(), 1U);
    EXPECT_EQ(notes_of(1, 0)[0].start, 1.5);
    EXPECT_EQ(notes_of(1, 0)[0].length, 2);
    EXPECT_EQ(notes_of(1, 0)[0].velocity, 1.0f);
    // No arguments: key 0 at velocity 0.02 for one hundredth of a beat at beat 0 of channel 0.
    EXPECT_EQ(num_of(call(*state, "daw_trk_set")), 1);
    const Note& low = notes_of(0, 0).back();
    EXPECT_EQ(low.key, 0);
    EXPECT_EQ(low.start, 0);
    EXPECT_EQ(low.length, 0.01);
    EXPECT_EQ(low.velocity, 0.02f);
    // Setting a cell again replaces what starts in it.
    EXPECT_EQ(num_of(call(*state, "daw_trk_set", {N(0), N(2), N(0.25), N(48), N(64)})), 1);
    std::vector<int> keys;
    for (const Note& n : notes_of(0, 0)) keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int>{0, 48}));
}

TEST_F(TrackerBuiltins, SetInALoopWritesIntoTheLoop) {
    Clip loop = note_clip(0, 16, {});
    loop.loop_length = 4;
    add(melodic({std::move(loop)}));
    EXPECT_EQ(num_of(call(*state, "daw_trk_set", {N(0), N(9), N(0.25), N(60), N(100)})), 1);
    EXPECT_EQ(notes_of(0, 0).at(0).start, 1);
    // The one note sounds in all four repetitions; clearing any of them clears the note.
    EXPECT_EQ(list_of(call(*state, "daw_trk_ring", {N(0), N(0), N(16), N(4)})),
              (std::vector<double>(4, static_cast<float>(100.0 / 127.0))));
    EXPECT_EQ(num_of(call(*state, "daw_trk_set", {N(0), N(13), N(0.25), N(-5)})), 1);
    EXPECT_TRUE(notes_of(0, 0).empty());
}

TEST_F(TrackerBuiltins, SheetsAsHtmlAndPdf) {
    // Nothing to print: no folder, the status says so.
    add(melodic({}));
    EXPECT_EQ(texts(call(*state, "daw_trk_pdf", {S(path("none")), S("song")})),
              std::vector<std::string>{});
    EXPECT_EQ(status(), "Export Tracker: nothing to print (no notes in that range)");
    EXPECT_FALSE(fs::exists(path("none")));

    project().tracks[0].clips.push_back(note_clip(0, 40, {note(60, 0, 1), note(62, 20, 1)}));
    project().name = "Song & Dance";
    ++state->revision;
    fake_browser();
    fs::create_directories(dir_ / "fonts");
    std::ofstream(path("fonts/Voroduzi.ttf")) << "ttf";
    const std::string out = path("out/sheets");
    EXPECT_EQ(texts(call(*state, "daw_trk_pdf",
                         {S(out), S("song"), S("hex=0"), S(path("fonts")), S("html+pdf")})),
              (std::vector<std::string>{"song.html", "song.pdf"}));
    EXPECT_EQ(status(), "Export Tracker: 2 page(s) in " + out);
    std::ifstream in(out + "/song.html");
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("<title>Song &amp; Dance</title>"), std::string::npos);
    EXPECT_NE(html.find("@font-face{font-family:'KWBVoroduzi'"), std::string::npos);
    std::size_t pages = 0;
    for (std::size_t at = html.find("<div class=\"pg\">"); at != std::string::npos;
         at = html.find("<div class=\"pg\">", at + 1))
        ++pages;
    EXPECT_EQ(pages, 2U);
    EXPECT_TRUE(fs::exists(out + "/song.pdf"));

    // No "pdf" in the formats: the page alone; a failing browser: the page, and the status says
    // why.
    EXPECT_EQ(texts(call(*state, "daw_trk_pdf", {S(out), S("a"), S("title=T"), S(""), S("PDF")})),
              std::vector<std::string>{"a.html"});
    EXPECT_EQ(status(), "Export Tracker: 2 page(s) in " + out);
    fake_browser(true);
    EXPECT_EQ(texts(call(*state, "daw_trk_pdf", {S(out), S("b"), S(""), S(""), S("pdf")})),
              std::vector<std::string>{"b.html"});
    EXPECT_TRUE(status().starts_with("Tracker pages written, but the PDF failed: "));

    // A folder under a file, a page that cannot be written, a print too large.
    std::ofstream(path("file")) << "x";
    EXPECT_EQ(error_of(call(*state, "daw_trk_pdf", {S(path("file") + "/sub"), S("song")})),
              io_error_with_context(path("file") + "/sub", ENOTDIR));
    fs::create_directories(dir_ / "busy" / "song.html");
    EXPECT_EQ(error_of(call(*state, "daw_trk_pdf", {S(path("busy")), S("song")})),
              io_error_with_context("song.html", EISDIR));
    EXPECT_EQ(error_of(call(*state, "daw_trk_pdf", {S(out), S("song"), S("empty=1;rows=256")})),
              "(no error)");
    project().tracks[0].clips.push_back(note_clip(0, 1e9, {note(60, 0, 1e9)}));
    ++state->revision;
    EXPECT_EQ(error_of(call(*state, "daw_trk_pdf", {S(out), S("song")})),
              "the tracker sheet would have 62500000 pages; print fewer with from= and to=");
}

}  // namespace
}  // namespace zunt::daw
