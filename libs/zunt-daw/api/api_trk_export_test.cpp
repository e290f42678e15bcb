// `daw_trk_export`: its options, the files and report of a request, the status text, and the
// errors of a folder or a file that cannot be written.
#include "api_trk_export.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;

TEST(TrackerExportOptions, ReadsEachKeyWithItsFallback) {
    struct Case {
        const char* text;
        double seg;
        std::uint32_t rpb, roots;
        const char* title;
    };
    const Case cases[] = {
        {"", 4, 4, 6, ""},
        {"rpb=8;seg=16;roots=12;title= Demo ", 16, 8, 12, "Demo"},
        {"rpb=5;seg=0.25;roots=0", 4, 4, 6, ""},
        {"seg=100;roots=25;rpb=+3", 64, 3, 6, ""},
        {"seg=x;rpb=-2;roots=99999999999;Title=No;noitem", 4, 4, 6, ""},
        {" rpb = 2 ; rpb=6 ;title=a=b", 4, 6, 6, "a=b"},
        {"seg=nan;rpb=2x", 4, 4, 6, ""},
    };
    for (const Case& c : cases) {
        const TrackerExportOptions o = tracker_export_options(c.text);
        EXPECT_EQ(o.seg, c.seg) << c.text;
        EXPECT_EQ(o.rpb, c.rpb) << c.text;
        EXPECT_EQ(o.roots, c.roots) << c.text;
        EXPECT_EQ(o.title, c.title) << c.text;
    }
}

class TrackerExportBuiltin : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        call(*state, "daw_track_add", {S("synth")});
        call(*state, "daw_clip_add_midi", {N(0), N(0), N(4)});
        for (int i = 0; i < 4; ++i)
            call(*state, "daw_note_add", {N(0), N(0), N(i), N(1), N(i == 3 ? 65 : 60 + 2 * i), N(0.8)});
        state->status = "before";
    }
    DawResult run(std::string formats, std::string options = "") {
        return daw_trk_export_call(*state, std::vector<DawValue>{S(path("out")), S("song"),
                                                                  S(std::move(formats)), S(std::move(options))});
    }
    std::string bytes_of(const std::string& name) const {
        std::ifstream in(path("out/" + name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::unique_ptr<DawState> state;
};

TEST_F(TrackerExportBuiltin, NoKnownFormatDoesNothing) {
    const DawResult r = run("wav,flac,");
    EXPECT_EQ(values_text(r), "");
    EXPECT_FALSE(fs::exists(path("out")));
    EXPECT_EQ(state->status, "before");
}

TEST_F(TrackerExportBuiltin, WritesEachFormatAndReportsIt) {
    const DawResult r = run("xm, .IT,MOD,s3m,mptm,xm", "title=Demo");
    ASSERT_EQ(r.kind, DawResult::Kind::Value) << r.error;
    EXPECT_EQ(values_text(r),
              "song.xm|song.it|song.mod|song.s3m|song.mptm|song.xm|"
              "XM: 1 channels, 1 samples, 1 instruments, 4 notes, 17 rows - plays 5.7 dB below "
              "the song (the format's loudest)\n"
              "IT: 1 channels, 1 samples, 1 instruments, 4 notes, 17 rows\n"
              "MOD: 4 channels, 1 samples, 1 instruments, 4 notes, 17 rows\n"
              "S3M: 1 channels, 1 samples, 1 instruments, 4 notes, 17 rows\n"
              "MPTM: 1 channels, 1 samples, 1 instruments, 4 notes, 17 rows\n"
              "XM: 1 channels, 1 samples, 1 instruments, 4 notes, 17 rows - plays 5.7 dB below "
              "the song (the format's loudest)|");
    EXPECT_EQ(state->status, "Export Tracker: 6 module(s) in " + path("out"));
    EXPECT_TRUE(bytes_of("song.xm").starts_with("Extended Module: Demo"));
    EXPECT_TRUE(bytes_of("song.it").starts_with("IMPMDemo"));
    EXPECT_EQ(bytes_of("song.mod").substr(1080, 4), "M.K.");
    EXPECT_EQ(bytes_of("song.s3m").substr(44, 4), "SCRM");
    EXPECT_FALSE(fs::exists(path("out/song.xm.part")));
    // Through the family's dispatcher too.
    EXPECT_EQ(values_text(call(*state, "daw_trk_export", {S(path("out")), S("again"), S("mod")})),
              "again.mod|MOD: 4 channels, 1 samples, 1 instruments, 4 notes, 17 rows|");
}

TEST_F(TrackerExportBuiltin, ReportsWhatTheFormatGaveUp) {
    engine_of(*state).project.bpm = 300;
    const DawResult r = run("mod", "rpb=8");
    EXPECT_EQ(values_text(r), "song.mod|MOD: 4 channels, 1 samples, 1 instruments, 4 notes, 33 rows - "
                              "300 BPM is outside the tracker tempo range at 8 rows per beat|");
}

TEST_F(TrackerExportBuiltin, FolderAndFileErrors) {
    std::ofstream(path("plain")) << "x";
    DawResult r = daw_trk_export_call(*state, std::vector<DawValue>{S(path("plain")), S("song"), S("xm")});
    EXPECT_TRUE(error_of(r).starts_with(path("plain") + ": ")) << error_of(r);
    fs::create_directories(path("out/song.xm"));
    r = run("mod,xm");
    EXPECT_TRUE(error_of(r).starts_with("song.xm: ")) << error_of(r);
    EXPECT_TRUE(fs::exists(path("out/song.mod")));  // the files before it stay
    EXPECT_EQ(state->status, "before");
}

}  // namespace
}  // namespace zunt::daw
