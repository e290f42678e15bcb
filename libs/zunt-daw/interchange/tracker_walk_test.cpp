// The import's walk beside the players' on small modules made by hand, one per rule where the
// formats differ: order markers, loop counters leaving a pattern, a loop beside a jump or a break,
// a jump beside a break, two pattern delays, IT's and S3M's tempo slides and fine pattern delay,
// the row an XM loop leaves for the next pattern, a break past the next pattern's end (which S3M
// passes over), and a break's row past an order entry passed over. Each length is openmpt123's,
// measured once and kept here; the test needs no player.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tracker_builders.hpp"
#include "tracker_import.hpp"
#include "tracker_module.hpp"

namespace zunt::daw {
namespace {
namespace trk_walk {

// A command of a hand-made module: MOD and XM name it by number (0x0B jump, 0x0D break, 0x0E
// extended, 0x0F speed), S3M and IT by letter ('B', 'C', 'S', 'T').
struct Command {
    std::uint8_t row, channel, command, param;
};
struct Pattern {
    std::uint8_t rows;  // XM and IT; MOD and S3M patterns have 64
    std::vector<Command> commands;
};

constexpr unsigned kChannels = 4;

// The module of `patterns` in the format, its order list `orders` as the file holds it (254 a
// marker in S3M and IT), at speed 6 and tempo 125 (a row 0.12 s) unless `speed` says otherwise.
std::vector<std::uint8_t> walk_module(std::string_view format, std::vector<std::uint8_t> orders,
                                      const std::vector<Pattern>& patterns,
                                      std::uint8_t speed = 6) {
    const auto at = [&](const Pattern& p, unsigned row, unsigned channel) -> const Command* {
        for (const Command& c : p.commands)
            if (c.row == row && c.channel == channel) return &c;
        return nullptr;
    };
    const auto count = static_cast<unsigned>(patterns.size());
    if (format == "mod") {
        testing::ModBuilder mod("M.K.", kChannels, orders, static_cast<unsigned>(orders.size()));
        mod.f.fit(1084 + std::size_t{count} * 64 * kChannels * 4);
        for (unsigned p = 0; p < count; ++p)
            for (const Command& c : patterns[p].commands)
                mod.cell(p, c.row, c.channel, 0, 0, c.command, c.param);
        if (speed != 6) mod.cell(0, 0, kChannels - 1, 0, 0, 0x0F, speed);
        return mod.bytes();
    }
    if (format == "xm") {
        testing::XmBuilder xm(kChannels, count, 0, orders);
        xm.f.u16(76, speed);
        for (const Pattern& p : patterns) {
            std::vector<std::uint8_t> rows;
            for (unsigned r = 0; r < p.rows; ++r)
                for (unsigned ch = 0; ch < kChannels; ++ch)
                    if (const Command* c = at(p, r, ch))
                        rows.insert(rows.end(), {0x98, c->command, c->param});
                    else
                        rows.push_back(0x80);
            xm.add_pattern(p.rows, rows);
        }
        return xm.f.b;
    }
    const bool it = format == "it";
    std::vector<std::vector<std::uint8_t>> packed;
    for (const Pattern& p : patterns) {
        std::vector<std::uint8_t> rows;
        for (unsigned r = 0; r < (it ? p.rows : 64u); ++r) {
            for (unsigned ch = 0; ch < kChannels; ++ch)
                if (const Command* c = at(p, r, ch)) {
                    // IT: the channel from 1 with a mask of the command alone; S3M: the channel.
                    rows.push_back(static_cast<std::uint8_t>(0x80 | (it ? ch + 1 : ch)));
                    if (it) rows.push_back(8);
                    rows.insert(rows.end(),
                                {static_cast<std::uint8_t>(c->command - 'A' + 1), c->param});
                }
            rows.push_back(0);
        }
        packed.push_back(std::move(rows));
    }
    if (it) {
        orders.push_back(255);
        testing::ItBuilder b(orders, 0, 0, count);
        b.f.u8(50, speed);
        for (unsigned p = 0; p < count; ++p) b.add_pattern(p, patterns[p].rows, packed[p]);
        return b.f.b;
    }
    testing::S3mBuilder b({0, 1, 2, 3}, orders, 0, count);
    b.f.u8(49, speed);
    for (unsigned p = 0; p < count; ++p) b.add_pattern(p, packed[p]);
    return b.f.b;
}

struct WalkCase {
    std::string name;  // its extension names the format
    std::vector<std::uint8_t> orders;
    std::vector<Pattern> patterns;
    double seconds;  // 0: taken from kMeasured
    std::uint8_t speed = 6;
};

// openmpt123's lengths of the modules below, in seconds: the length of its render
// (`openmpt123 --render --subsong 0`: the song from the first order, leaving out orders no jump
// reaches) less the 0.1 s it adds at the end. (`--info` misreads tempo slides.) The IT modules
// say they were made with Impulse Tracker 2.14 (cwt and cmwt 0x0214), which it plays by Impulse
// Tracker's rules; where it plays one with ModPlug Tracker's header (cmwt 0x0200) otherwise, that
// length is noted beside it.
const std::map<std::string, double, std::less<>> kMeasured = {
    {"marker.it", 2.880},
    {"marker.s3m", 2.880},
    {"missing_pattern.xm", 2.880},
    {"loop_left.mod", 8.520},
    {"loop_jump.mod", 2.760},
    {"jump_loop.mod", 2.760},
    {"loop_break.mod", 2.520},
    {"break_loop.mod", 2.520},
    {"break_jump.mod", 2.400},
    {"jump_break.mod", 2.400},
    {"two_delays.mod", 0.960},
    {"two_delays_reversed.mod", 0.720},
    {"break_past_end.mod", 9.120},
    {"loop_left.xm", 2.760},
    {"loop_jump.xm", 4.680},
    {"jump_loop.xm", 4.680},
    {"loop_break.xm", 3.960},
    {"break_loop.xm", 4.440},
    {"break_jump.xm", 2.400},
    {"jump_break.xm", 1.800},
    {"two_delays.xm", 0.960},
    {"two_delays_reversed.xm", 0.720},
    {"break_past_end.xm", 3.360},
    {"loop_left.s3m", 1.200},
    {"loop_jump.s3m", 2.760},
    {"jump_loop.s3m", 2.760},
    {"loop_break.s3m", 2.520},
    {"break_loop.s3m", 2.520},
    {"break_jump.s3m", 1.800},
    {"jump_break.s3m", 1.800},
    {"two_delays.s3m", 0.720},
    {"two_delays_reversed.s3m", 0.960},
    {"break_past_end.s3m", 16.320},
    {"break_last_row.s3m", 1.560},
    {"break_past_end_jump.s3m", 1.440},
    {"break_past_end_second.s3m", 7.920},
    {"break_past_end_twice.s3m", 9.360},
    {"loop_left.it", 2.760},
    {"loop_jump.it", 4.680},  // 2.760 with ModPlug Tracker's header (cmwt 0x0200)
    {"jump_loop.it", 2.760},
    {"loop_break.it", 2.520},
    {"break_loop.it", 2.520},
    {"break_jump.it", 1.800},
    {"jump_break.it", 1.800},
    {"two_delays.it", 0.720},           // 0.960 with ModPlug Tracker's header (cmwt 0x0200)
    {"two_delays_reversed.it", 0.960},  // 0.720 with ModPlug Tracker's header (cmwt 0x0200)
    {"break_past_end.it", 3.360},
    {"missing_pattern_played.xm", 2.880},
    {"three_delays.mod", 0.840},
    {"three_delays.xm", 0.840},
    {"three_delays.s3m", 0.960},
    {"three_delays.it", 0.960},  // 0.840 with ModPlug Tracker's header (cmwt 0x0200)
    {"leftover_after_jump.xm", 6.120},
    {"tempo_change.mod", 2.539},
    {"tempo_slide.it", 1.230},
    {"tempo_slide.s3m", 1.230},
    {"fine_delay.it", 1.360},  // 1.300 with ModPlug Tracker's header (cmwt 0x0200)
    {"fine_delay.s3m", 1.320},
    {"leftover.xm", 4.200},
    {"leftover_counting.xm", 8.280},
    {"break_skipped.it", 3.960},
    {"break_skipped.s3m", 3.960},
    {"break_skipped.xm", 3.960},
    {"fine_delay_delay.it", 1.360},
    {"fine_delay_delay.s3m", 1.360},
    {"loop_skipped.xm", 12.600},
    {"tempo_slide_delay.it", 2.354},
    {"tempo_slide_delay.s3m", 2.306},
    {"tempo_slide_floor.it", 7.185},
    {"tempo_slide_floor.s3m", 6.976},
};

std::string_view format_of(std::string_view name) {
    return name.substr(name.rfind('.') + 1);
}

const std::vector<WalkCase>& walk_cases() {
    // A jump from order 0 to order 3, past a marker (IT, S3M) or an order naming a missing
    // pattern (XM): order 3 is pattern 2, which breaks at row 7.
    const std::vector<Pattern> marked = {{16, {{15, 0, 'B', 3}}}, {16, {}}, {16, {{7, 0, 'C', 0}}}};
    const std::vector<Pattern> missing_xm = {
        {16, {{15, 0, 0x0B, 3}}}, {16, {}}, {16, {{7, 0, 0x0D, 0}}}};
    static const std::vector<WalkCase> cases = [&] {
        std::vector<WalkCase> out = {
            {"marker.it", {0, 254, 1, 2}, marked, 0},
            {"marker.s3m", {0, 254, 1, 2}, marked, 0},
            {"missing_pattern.xm", {0, 9, 1, 2}, missing_xm, 0},
        };
        // Each format's commands: a loop's start and repeats, a jump, a break, a pattern delay.
        struct Words {
            const char* format;
            std::uint8_t loop, loop_param, jump, brk, delay;
        };
        const Words words[] = {{"mod", 0x0E, 0x60, 0x0B, 0x0D, 0x0E},
                               {"xm", 0x0E, 0x60, 0x0B, 0x0D, 0x0E},
                               {"s3m", 'S', 0xB0, 'B', 'C', 'S'},
                               {"it", 'S', 0xB0, 'B', 'C', 'S'}};
        for (const Words& w : words) {
            const auto name = [&](const char* stem) {
                return fmt::format("{}.{}", stem, w.format);
            };
            const std::uint8_t delay = 0xE0;  // EEx and SEx alike
            const std::uint8_t past =
                w.format == std::string_view("it") ? 70 : 0x70;  // C is hex in IT
            const auto loop = [&](std::uint8_t row, std::uint8_t ch, std::uint8_t x) {
                return Command{row, ch, w.loop, static_cast<std::uint8_t>(w.loop_param | x)};
            };
            const Pattern ends_at_7 = {16, {{7, 0, w.brk, 0}}};
            // A break or jump leaves a pattern while its loop counts.
            out.push_back(
                {name("loop_left"), {0, 0}, {{16, {{1, 1, w.brk, 3}, loop(4, 0, 2)}}}, 0});
            // A loop and a jump or break on one row, in either order of channels.
            out.push_back({name("loop_jump"),
                           {0, 1},
                           {{16, {loop(0, 0, 0), loop(4, 0, 2), {4, 1, w.jump, 1}}}, ends_at_7},
                           0});
            out.push_back({name("jump_loop"),
                           {0, 1},
                           {{16, {loop(0, 1, 0), {4, 0, w.jump, 1}, loop(4, 1, 2)}}, ends_at_7},
                           0});
            out.push_back({name("loop_break"),
                           {0, 1},
                           {{16, {loop(0, 0, 0), loop(4, 0, 2), {4, 1, w.brk, 2}}}, ends_at_7},
                           0});
            out.push_back({name("break_loop"),
                           {0, 1},
                           {{16, {loop(0, 1, 0), {4, 0, w.brk, 2}, loop(4, 1, 2)}}, ends_at_7},
                           0});
            // A break and a jump on one row, in either order.
            const Pattern ends_at_15 = {16, {{15, 0, w.brk, 0}}};
            out.push_back({name("break_jump"),
                           {0, 1, 2},
                           {{16, {{3, 0, w.brk, 5}, {3, 1, w.jump, 2}}}, ends_at_7, ends_at_15},
                           0});
            out.push_back({name("jump_break"),
                           {0, 1, 2},
                           {{16, {{3, 0, w.jump, 2}, {3, 1, w.brk, 5}}}, ends_at_7, ends_at_15},
                           0});
            // Two pattern delays on one row.
            out.push_back({name("two_delays"),
                           {0},
                           {{16,
                             {{0, 0, w.delay, static_cast<std::uint8_t>(delay | 2)},
                              {0, 1, w.delay, static_cast<std::uint8_t>(delay | 4)},
                              {3, 0, w.brk, 0}}}},
                           0});
            out.push_back({name("two_delays_reversed"),
                           {0},
                           {{16,
                             {{0, 0, w.delay, static_cast<std::uint8_t>(delay | 4)},
                              {0, 1, w.delay, static_cast<std::uint8_t>(delay | 2)},
                              {3, 0, w.brk, 0}}}},
                           0});
            // A break to a row past the next pattern's end (a MOD's or S3M's 64 rows).
            out.push_back({name("break_past_end"),
                           {0, 1, 2},
                           {{8, {{3, 0, w.brk, past}}}, {16, {}}, ends_at_7},
                           0});
        }
        // S3M breaks to a row past 63 (C is decimal): to the last row, beside a jump, beside a
        // break in an earlier channel, and with one in the next pattern.
        const Pattern s3m_ends_at_7 = {64, {{7, 0, 'C', 0}}};
        out.push_back({"break_last_row.s3m",
                       {0, 1, 2},
                       {{64, {{3, 0, 'C', 0x63}}}, {64, {}}, s3m_ends_at_7},
                       0});
        out.push_back({"break_past_end_jump.s3m",
                       {0, 1, 2},
                       {{64, {{3, 0, 'B', 2}, {3, 1, 'C', 0x70}}}, {64, {}}, s3m_ends_at_7},
                       0});
        out.push_back({"break_past_end_second.s3m",
                       {0, 1, 2},
                       {{64, {{3, 0, 'C', 0x10}, {3, 1, 'C', 0x70}}}, {64, {}}, s3m_ends_at_7},
                       0});
        out.push_back({"break_past_end_twice.s3m",
                       {0, 1, 2},
                       {{64, {{3, 0, 'C', 0x9F}}}, {64, {{5, 0, 'C', 0}}}, s3m_ends_at_7},
                       0});
        // A missing pattern is passed over; three pattern delays on one row.
        out.push_back(
            {"missing_pattern_played.xm", {0, 9, 1}, {{16, {}}, {16, {{7, 0, 0x0D, 0}}}}, 0});
        for (const char* format : {"mod", "xm", "s3m", "it"}) {
            const bool letters =
                format == std::string_view("s3m") || format == std::string_view("it");
            const std::uint8_t ext = letters ? 'S' : 0x0E, brk = letters ? 'C' : 0x0D;
            out.push_back(
                {fmt::format("three_delays.{}", format),
                 {0},
                 {{16, {{0, 0, ext, 0xE4}, {0, 1, ext, 0xE2}, {0, 2, ext, 0xE3}, {3, 0, brk, 0}}}},
                 0});
        }
        // An XM loop's row left for the next pattern, which is the first once the song goes round.
        out.push_back(
            {"leftover_after_jump.xm",
             {0, 1, 2},
             {{16, {{3, 0, 0x0B, 2}}}, {16, {}}, {16, {{4, 0, 0x0E, 0x60}, {6, 0, 0x0E, 0x61}}}},
             0});
        // ProTracker's tempo from a row's second tick, at the start too (from 125), with a
        // speed command beside it.
        out.push_back({"tempo_change.mod",
                       {0},
                       {{16,
                         {{0, 0, 0x0F, 0x40},
                          {8, 0, 0x0F, 0xC8},
                          {12, 0, 0x0F, 3},
                          {12, 1, 0x0F, 0x50},
                          {15, 0, 0x0D, 0}}}},
                       0});
        // IT's tempo slides and fine pattern delay.
        out.push_back(
            {"tempo_slide.it",
             {0},
             {{8, {{0, 0, 'T', 0x05}, {1, 0, 'T', 0x00}, {2, 0, 'T', 0x15}, {7, 0, 'C', 0}}}},
             0});
        out.push_back(
            {"tempo_slide.s3m",
             {0},
             {{8, {{0, 0, 'T', 0x05}, {1, 0, 'T', 0x00}, {2, 0, 'T', 0x15}, {7, 0, 'C', 0}}}},
             0});
        out.push_back(
            {"fine_delay.it",
             {0},
             {{8, {{0, 0, 'S', 0x6F}, {1, 0, 'S', 0x63}, {1, 1, 'S', 0x62}, {7, 0, 'C', 0}}}},
             0});
        out.push_back({"fine_delay.s3m",
                       {0},
                       {{8, {{0, 0, 'S', 0x6F}, {1, 0, 'S', 0x63}, {7, 0, 'C', 0}}}},
                       0});
        // An XM loop in the last pattern leaves its row for a next pattern there is none of.
        out.push_back(
            {"leftover.xm", {0, 1}, {{16, {}}, {16, {{4, 0, 0x0E, 0x60}, {6, 0, 0x0E, 0x61}}}}, 0});
        out.push_back({"leftover_counting.xm",
                       {0, 1},
                       {{16, {}}, {16, {{4, 0, 0x0E, 0x60}, {6, 0, 0x0E, 0x62}, {6, 1, 0x0D, 0}}}},
                       0});
        // A break's row, or an XM loop's, waits past an order entry that is passed over for the
        // pattern that plays next.
        out.push_back({"break_skipped.s3m", {0, 254, 1}, {{64, {{0, 0, 'C', 0x32}}}, {64, {}}}, 0});
        out.push_back({"break_skipped.it", {0, 254, 1}, {{64, {{0, 0, 'C', 32}}}, {64, {}}}, 0});
        out.push_back({"break_skipped.xm", {0, 9, 1}, {{64, {{0, 0, 0x0D, 0x32}}}, {64, {}}}, 0});
        out.push_back({"loop_skipped.xm",
                       {0, 9, 1},
                       {{64, {{32, 0, 0x0E, 0x60}, {40, 0, 0x0E, 0x61}}}, {64, {}}},
                       0});
        // Tempo slides: through every time a pattern delay plays the row, down to each
        // format's least tempo (T00 the channel's last slide); a fine pattern delay beside a
        // pattern delay.
        for (const char* format : {"s3m", "it"}) {
            const auto name = [&](const char* stem) { return fmt::format("{}.{}", stem, format); };
            out.push_back({name("tempo_slide_delay"),
                           {0},
                           {{8, {{0, 0, 'T', 0x05}, {0, 1, 'S', 0xE3}, {3, 0, 'C', 0}}}},
                           0});
            std::vector<Command> floor = {{0, 0, 'T', 0x0F}, {15, 0, 'C', 0}};
            for (std::uint8_t r = 1; r < 8; ++r) floor.push_back({r, 0, 'T', 0x00});
            out.push_back({name("tempo_slide_floor"), {0}, {{16, floor}}, 0});
            out.push_back({name("fine_delay_delay"),
                           {0},
                           {{8, {{0, 0, 'S', 0x64}, {0, 1, 'S', 0xE4}, {3, 0, 'C', 0}}}},
                           0});
        }
        return out;
    }();
    return cases;
}

TEST(TrackerWalk, PlaysAsLongAsThePlayers) {
    std::size_t checked = 0;
    for (const WalkCase& c : walk_cases()) {
        SCOPED_TRACE(c.name);
        const auto bytes = walk_module(format_of(c.name), c.orders, c.patterns, c.speed);
        const auto module = parse_tracker_module(bytes);
        ASSERT_TRUE(module.has_value()) << module.error();
        const TrackerPlayback played = play_tracker_module(*module);
        const auto theirs = kMeasured.find(c.name);
        ASSERT_NE(theirs, kMeasured.end());
        // (openmpt123 times a tick in whole frames: a tempo slide's row lands within 3 ms.)
        EXPECT_NEAR(testing::song_seconds(played.tempo_map, played.length_beats), theirs->second,
                    0.003);
        ++checked;
    }
    EXPECT_EQ(checked, kMeasured.size());
}

// Commands the import does not play are counted and named (the first six distinct ones) in what
// the song says it left out.
TEST(TrackerWalk, EffectsNotPlayedAreSaid) {
    struct Case {
        const char* format;
        std::vector<Command> commands;
        const char* said;  // empty: nothing
    };
    const Case cases[] = {
        {"xm",
         {{0, 0, 0x10, 0x40}, {1, 0, 0x10, 0x20}, {2, 1, 0x0E, 0x31}},
         "3 effect(s) not played: G, E3x"},
        {"mod", {{0, 0, 0x0E, 0x40}, {1, 0, 0x0F, 3}}, "1 effect(s) not played: E4x"},
        {"it",
         {{0, 0, 'V', 1},
          {0, 1, 'W', 1},
          {0, 2, 'Y', 1},
          {1, 0, 'N', 1},
          {1, 1, 'P', 1},
          {1, 2, 'I', 1},
          {2, 0, 'S', 0x31}},
         "7 effect(s) not played: V, W, Y, N, P, I, ..."},
        {"s3m",
         {{0, 0, 'X', 0x40}, {0, 1, 'T', 0x05}, {0, 2, 'S', 0x62}},
         "1 effect(s) not played: X"},
        {"it", {{0, 0, 'T', 0x05}, {0, 1, 'S', 0x62}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const auto bytes = walk_module(c.format, {0}, {{16, c.commands}});
        const auto song = import_tracker_module(bytes, std::string("song.") + c.format, "",
                                                TrackerSampleFiles::Named);
        ASSERT_TRUE(song.has_value()) << song.error();
        EXPECT_EQ(song->left_out,
                  *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
    }
}

}  // namespace trk_walk
}  // namespace
}  // namespace zunt::daw
