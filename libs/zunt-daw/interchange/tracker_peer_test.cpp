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

// A module of one 64-row pattern, named by `orders`, whose cells hold only pattern-loop commands:
// (row, channel, x), x = 0 marking a loop's start, else its repeats (SBx in S3M and IT, E6x in
// MOD and XM), at `speed` ticks a row and tempo `tempo`.
struct LoopCommand {
    std::uint8_t row, channel, x;
};

std::vector<std::uint8_t> loop_module(std::string_view format, std::vector<std::uint8_t> orders,
                                      const std::vector<LoopCommand>& loops, std::uint8_t speed,
                                      std::uint8_t tempo) {
    constexpr unsigned kChannels = 4;
    const auto at = [&](unsigned row, unsigned channel) -> const LoopCommand* {
        for (const LoopCommand& l : loops)
            if (l.row == row && l.channel == channel) return &l;
        return nullptr;
    };
    if (format == "mod") {
        testing::ModBuilder mod("M.K.", kChannels, orders, static_cast<unsigned>(orders.size()));
        for (const LoopCommand& l : loops) mod.cell(0, l.row, l.channel, 0, 0, 0x0E, 0x60 | l.x);
        if (speed != 6) mod.cell(0, 0, kChannels - 1, 0, 0, 0x0F, speed);  // no loop uses it
        return mod.bytes();
    }
    std::vector<std::uint8_t> rows;
    if (format == "xm") {
        for (unsigned r = 0; r < 64; ++r)
            for (unsigned c = 0; c < kChannels; ++c)
                if (const LoopCommand* l = at(r, c))
                    rows.insert(rows.end(), {0x98, 0x0E, static_cast<std::uint8_t>(0x60 | l->x)});
                else
                    rows.push_back(0x80);
        testing::XmBuilder xm(kChannels, 1, 0, orders, tempo);
        xm.f.u16(76, speed);
        xm.add_pattern(64, rows);
        return xm.f.b;
    }
    const bool it = format == "it";
    for (unsigned r = 0; r < 64; ++r) {
        for (unsigned c = 0; c < kChannels; ++c)
            if (const LoopCommand* l = at(r, c)) {
                // IT: the channel from 1 with a mask of the command alone; S3M: the channel.
                rows.push_back(static_cast<std::uint8_t>(0x80 | (it ? c + 1 : c)));
                if (it) rows.push_back(8);
                rows.insert(rows.end(), {'S' - 'A' + 1, static_cast<std::uint8_t>(0xB0 | l->x)});
            }
        rows.push_back(0);
    }
    if (it) {
        orders.push_back(255);
        testing::ItBuilder b(orders, 0, 0, 1);
        b.f.u8(50, speed);
        b.f.u8(51, tempo);
        b.add_pattern(0, 64, rows);
        return b.f.b;
    }
    testing::S3mBuilder b({0, 1, 2, 3}, orders, 0, 1);
    b.f.u8(49, speed);
    b.f.u8(50, tempo);
    b.add_pattern(0, rows);
    return b.f.b;
}

// Pattern loops by each format's rules, against the rows openmpt123 plays: one channel with a
// loop nested inside another (IT and S3M start a finished loop at the row after it, so the outer
// loop's repeats stay out of the inner one; MOD and XM keep its start, and the song ends where the
// walk comes back with the same counters), and loops on two channels (one loop shared by all
// channels in S3M; an XM loop's jump also starts the next pattern at its row; past the last order
// the song goes on at the first while a loop is left counting).
struct LoopCase {
    const char* name;
    std::vector<std::uint8_t> orders;
    std::vector<LoopCommand> loops;
    std::uint8_t speed, tempo;
    std::uint64_t rows;  // openmpt123's
};

const std::vector<LoopCase>& loop_cases() {
    const std::vector<LoopCommand> nested = {{4, 0, 0}, {6, 0, 3}, {22, 0, 15}};
    const std::vector<LoopCommand> two = {{6, 0, 1}, {7, 1, 2}};
    static const std::vector<LoopCase> cases = {
        {"nested.it", {0, 0}, nested, 1, 150, 626},  // 10.433 s
        {"nested.s3m", {0}, nested, 6, 125, 313},
        {"nested.xm", {0}, nested, 6, 125, 68},
        {"nested.mod", {0}, nested, 6, 125, 68},
        {"two_channels.it", {0}, two, 6, 125, 87},
        {"two_channels_two_orders.it", {0, 0}, two, 6, 125, 279},
        {"two_channels.s3m", {0}, two, 6, 125, 73},
        {"start_on_another_channel.s3m", {0}, {{3, 1, 0}, {10, 0, 3}}, 6, 125, 88},
        {"two_channels.xm", {0}, two, 6, 125, 101},
        {"next_pattern_at_the_loop_row.xm", {0, 0}, {{9, 0, 0}, {14, 0, 2}}, 6, 125, 143},
        {"two_channels.mod", {0}, two, 6, 125, 101},
    };
    return cases;
}

std::string_view extension(std::string_view name) {
    return name.substr(name.rfind('.') + 1);
}

TEST(TrackerPeer, PatternLoopsPlayTheirFormatsRows) {
    for (const LoopCase& c : loop_cases()) {
        SCOPED_TRACE(c.name);
        const auto bytes = loop_module(extension(c.name), c.orders, c.loops, c.speed, c.tempo);
        const auto module = parse_tracker_module(bytes);
        ASSERT_TRUE(module.has_value()) << module.error();
        const TrackerPlayback played = play_tracker_module(*module);
        EXPECT_DOUBLE_EQ(played.length_beats, 0.25 * static_cast<double>(c.rows));
        EXPECT_FALSE(played.step_limit_reached);
    }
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
        double within = 0.0005;
    };
    const std::string folder = ZUNT_TRACKER_TESTDATA "/";
    std::vector<Case> cases = {
        {"s3m_effects_order.s3m", testing::file_bytes(folder + "s3m_effects_order.s3m"), 5.4},
        {"it_37_patterns_one_block.it", testing::file_bytes(folder + "it_37_patterns_one_block.it"),
         4 * 60 + 44.16},
    };
    for (const char* format : {"xm", "it", "s3m", "mod"})
        cases.push_back({std::string("loops_then_back.") + format, loops_then_back(format), 0});
    for (const LoopCase& c : loop_cases())
        cases.push_back({c.name,
                         loop_module(extension(c.name), c.orders, c.loops, c.speed, c.tempo),
                         static_cast<double>(c.rows) * c.speed * 2.5 / c.tempo,
                         0.0011});  // it gives whole milliseconds, cut
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        const double theirs = openmpt123_seconds(file);
        if (c.seconds > 0) {
            EXPECT_NEAR(theirs, c.seconds, c.within);
        }
        const auto module = parse_tracker_module(c.bytes);
        ASSERT_TRUE(module.has_value()) << module.error();
        const TrackerPlayback played = play_tracker_module(*module);
        const double row = 0.25 * 60 / played.tempo_map.back().bpm;
        // A tempo beyond the project's range plays at its end (the import says so).
        if (played.limited_tempos == 0) {
            EXPECT_NEAR(testing::song_seconds(played.tempo_map, played.length_beats), theirs, row)
                << theirs;
        }
        if (c.name.starts_with("loops_then_back")) {
            EXPECT_DOUBLE_EQ(played.length_beats, 11 * 0.25);
        }
    }
}

}  // namespace
}  // namespace zunt::daw
