// The tracker readers beside an independent reader: libopenmpt, opened at run time (the test
// skips where the library is missing; nothing of it is linked into the program). For every
// fixture both must agree on the pattern count and each pattern's rows, the instruments (its
// samples for MOD and S3M, where each sample is an instrument here), and cell by cell on the
// channels we keep (an S3M through its channel map): notes (its note minus 1 is our key in every
// format, an S3M's middle C 0x40 key 60 as a MOD's period 428; its cut and off our cut and off),
// instrument numbers, and volumes set by the volume column. The one difference is a cell naming a
// missing instrument, which it silences. And where songs end, beside openmpt123 (skipped where it
// is missing).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tracker_builders.hpp"
#include "tracker_import.hpp"
#include "tracker_module.hpp"
#include "tracker_openmpt.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

TEST(TrackerPeer, LibopenmptAgreesCellByCell) {
    const testing::Openmpt lib;
    if (!lib.ready()) GTEST_SKIP() << "libopenmpt is not installed";
    const std::vector<testing::PeerFixture> fixtures = {
        {"mod", testing::fixture_mod(), {0, 1, 2, 3}, true},
        {"s3m", testing::fixture_s3m(), {0, 1, 2, 3}, true},
        {"xm", testing::fixture_xm(), {0, 1, 2, 3}},
        {"it", testing::fixture_it(false), {0, 1, 2}},
        {"it compressed", testing::fixture_it(true), {0, 1, 2}},
    };
    for (const testing::PeerFixture& f : fixtures) testing::expect_libopenmpt_agrees(lib, f);
}

// A module of one 8-row pattern (64 for MOD and S3M, which have no other length) in which the
// first channel marks a loop at row 4, repeats it twice at row 5 and jumps back to the first order
// at row 6: players play rows 0-5, 4-5 twice and 6, and end there.
std::vector<std::uint8_t> loops_then_back(std::string_view format) {
    constexpr std::uint8_t kLoopStart = 0xB0, kLoopTwice = 0xB2;  // S3M and IT S commands
    if (format == "xm") {
        testing::XmBuilder xm(1, 1, 0, {0});
        std::vector<std::uint8_t> rows;
        for (int r = 0; r < 8; ++r) {
            const std::uint8_t e = r == 4 ? 0x60 : r == 5 ? 0x62 : 0;
            if (e != 0)
                rows.insert(rows.end(), {0x98, 0x0E, e});
            else if (r == 6)
                rows.insert(rows.end(), {0x88, 0x0B});  // B00
            else
                rows.push_back(0x80);
        }
        xm.add_pattern(8, rows);
        return xm.f.b;
    }
    if (format == "mod") {
        testing::ModBuilder mod("M.K.", 4, {0}, 1);
        mod.cell(0, 4, 0, 0, 0, 0x0E, 0x60);
        mod.cell(0, 5, 0, 0, 0, 0x0E, 0x62);
        mod.cell(0, 6, 0, 0, 0, 0x0B, 0);
        return mod.bytes();
    }
    std::vector<std::uint8_t> rows;
    const bool it = format == "it";
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t head = it ? 0x81 : 0x80;  // IT: channel 1 with a mask; S3M: channel 0
        const auto command = [&](char letter, std::uint8_t param) {
            rows.push_back(head);
            if (it) rows.push_back(8);
            rows.insert(rows.end(), {static_cast<std::uint8_t>(letter - 'A' + 1), param});
        };
        if (r == 4) command('S', kLoopStart);
        if (r == 5) command('S', kLoopTwice);
        if (r == 6) command('B', 0);
        rows.push_back(0);
    }
    if (it) {
        testing::ItBuilder b({0, 255}, 0, 0, 1);
        b.add_pattern(0, 8, rows);
        return b.f.b;
    }
    testing::S3mBuilder b({0}, {0}, 0, 1);
    b.add_pattern(0, rows);
    return b.f.b;
}

// Seconds of the song as the import plays it: its rows over the tempo map.
double song_seconds(const TrackerPlayback& played) {
    double seconds = 0;
    const std::vector<TempoPoint>& map = played.tempo_map;
    for (std::size_t i = 0; i < map.size(); ++i) {
        const double end = i + 1 < map.size() ? map[i + 1].beat : played.length_beats;
        seconds += (end - map[i].beat) * 60 / map[i].bpm;
    }
    return seconds;
}

// The length openmpt123 gives a file ("Duration...: mm:ss.mmm"), -1 when it gives none.
double openmpt123_seconds(const std::string& file) {
    const std::string info = run_command_output("openmpt123 --info '" + file + "' 2>&1").first;
    const std::size_t at = info.find("Duration...: ");
    if (at == std::string::npos) return -1;
    const std::size_t colon = info.find(':', at + 13);
    return std::atof(info.c_str() + at + 13) * 60 + std::atof(info.c_str() + colon + 1);
}

class TrackerPeerSongs : public TempDirTest {};

// Where songs end, beside openmpt123: ours lies within one row of its length. The S3M's loop, delay
// and break come before a jump back to its start; the built modules jump back after a loop too.
TEST_F(TrackerPeerSongs, EndWithinARowOfOpenmpt123) {
    if (!have_program("openmpt123")) GTEST_SKIP() << "openmpt123 is not installed";
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        double seconds;  // openmpt123's, where the case states it
    };
    const std::string folder = ZUNT_TRACKER_TESTDATA "/";
    std::vector<Case> cases = {
        {"s3m_effects_order.s3m", testing::file_bytes(folder + "s3m_effects_order.s3m"), 5.4},
        {"it_37_patterns_one_block.it", testing::file_bytes(folder + "it_37_patterns_one_block.it"),
         4 * 60 + 44.16},
    };
    for (const char* format : {"xm", "it", "s3m", "mod"})
        cases.push_back({std::string("loops_then_back.") + format, loops_then_back(format), 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        const double theirs = openmpt123_seconds(file);
        if (c.seconds > 0) {
            EXPECT_NEAR(theirs, c.seconds, 0.0005);
        }
        const auto module = parse_tracker_module(c.bytes);
        ASSERT_TRUE(module.has_value()) << module.error();
        const TrackerPlayback played = play_tracker_module(*module);
        const double row = 0.25 * 60 / played.tempo_map.back().bpm;
        EXPECT_NEAR(song_seconds(played), theirs, row) << theirs;
        if (c.name.starts_with("loops_then_back")) {
            EXPECT_DOUBLE_EQ(played.length_beats, 11 * 0.25);
        }
    }
}

}  // namespace
}  // namespace zunt::daw
