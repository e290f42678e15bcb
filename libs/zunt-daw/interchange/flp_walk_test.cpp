/*
 * Builds small event streams in memory and checks what the two walks make of them. The scan tests
 * cover which of several events counts, damaged lengths and the playlist item sizes. The
 * automation tests follow curves through their placement by playlist items into named lanes,
 * mostly by way of a helper that flattens each lane into comparable values. The last two tests
 * bound the work and the size of the result on large inputs.
 */
#include <gtest/gtest.h>

#include "flp_builder.hpp"
#include "flp_project.hpp"
#include "music_import.hpp"

namespace zunt::daw {
namespace {

using testing::flp_automation;
using testing::flp_item;
using testing::flp_join;
using testing::flp_note;
using testing::FlpBuilder;
using testing::FlpBytes;

TEST(FlpScan, EventRulesOnBuiltStreams) {
    FlpBuilder b;
    // Neither event may leave a trace: the name has no channel to go to and the note no pattern,
    // which the counts of two channels and one pattern below confirm.
    b.text16(192, "Lost").data(224, flp_note(0, 0, 96, 60));  // before any channel or pattern
    b.channel(0, 2).text8(201, "").text8(201, "Sytrus").text8(196, "").text16(196, "a.wav");
    b.text16(192, "First").text8(192, "Second").text8(203, "Plug").text8(203, "Other");
    b.word(65, 1).data(224, flp_join({flp_note(0, 0, 96, 60), flp_note(96, 0, 48, 62), {1, 2}}));
    // 140 fills the empty tempo, 128.5 overwrites it, and 90 is ignored because a tempo is already
    // set.
    b.word(66, 140).dword(156, 128'500).word(66, 90);
    b.word(64, 7).word(64, 0);  // a new channel, then the first one again, unchanged
    const FlpProject p = flp_scan(b.file(0));
    // The file stores 0, which is raised to 1 so that ticks can be divided by it.
    EXPECT_EQ(p.ppq, 1);
    ASSERT_EQ(p.channels.size(), 2u);
    const FlpChannel& c = p.channels.at(0);
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.default_plugin_name, "");  // the first event counts even when empty
    EXPECT_EQ(c.sample_path, "a.wav");     // the first decoded to an empty text
    EXPECT_EQ(c.name, "Second");
    EXPECT_EQ(c.plugin_name, "Plug");
    // Selected but never described, so the entry exists with its default kind.
    EXPECT_EQ(p.channels.at(7).kind, 0);
    ASSERT_EQ(p.patterns.size(), 1u);
    const auto& notes = p.patterns.at(1).notes;
    ASSERT_EQ(notes.size(), 2u);  // 50 bytes: two records, the tail ignored
    EXPECT_EQ(notes[1].position, 96u);
    EXPECT_EQ(notes[1].length, 48u);
    EXPECT_EQ(notes[1].key, 62);
    EXPECT_EQ(notes[1].velocity, 100);
    ASSERT_TRUE(p.tempo);
    EXPECT_EQ(*p.tempo, 128.5);
}

TEST(FlpScan, Tempos) {
    struct Case {
        FlpBuilder events;
        std::optional<double> tempo;
    };
    // A stored tempo of 0 is still a tempo and must stay distinct from a stream without any. Of
    // two whole-number tempos the first counts.
    const Case cases[] = {
        {FlpBuilder().dword(156, 128'500).word(66, 140), 128.5},
        {FlpBuilder().word(66, 140).word(66, 150), 140},
        {FlpBuilder().dword(156, 0), 0},
        {FlpBuilder(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(flp_scan(c.events.file()).tempo, c.tempo);
}

TEST(FlpScan, StreamBoundsAndLengths) {
    // The data length passes the file: the walk reads to the file's end.
    FlpBuilder past;
    // The file claims 100,000 bytes of events; the claim is cut down to what is there.
    past.channel(3, 4).text8(192, "Loop");
    EXPECT_EQ(flp_scan(past.file(96, 100'000)).channels.at(3).name, "Loop");

    // A data length shorter than the events: the rest is not read.
    FlpBuilder short_data;
    // Selecting a channel takes three bytes, so the four bytes allowed cannot hold two selections.
    short_data.channel(1, 0).channel(2, 0);
    EXPECT_EQ(flp_scan(short_data.file(96, 4)).channels.size(), 1u);

    // A fifth length byte with its high bit set ends the length; the data follows it.
    FlpBuilder fifth;
    fifth.channel(0, 0);
    // The first byte gives 3 and the next four add zero bits, so the length is 3. The fifth byte's
    // high bit must not make the walk take 'A' as a sixth.
    fifth.events.insert(fifth.events.end(), {192, 0x83, 0x80, 0x80, 0x80, 0x80, 'A', 'b', 'c'});
    // Found only if the walk resumes exactly behind the three text bytes.
    fifth.word(64, 9);
    const FlpProject f = flp_scan(fifth.file());
    EXPECT_EQ(f.channels.at(0).name, "Abc");
    EXPECT_TRUE(f.channels.contains(9));

    // Truncated events end the walk and keep what came before.
    for (FlpBytes tail : {FlpBytes{64, 1}, FlpBytes{192}, FlpBytes{192, 0x85}, FlpBytes{192, 5, 1},
                          FlpBytes{192, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}) {
        // The tails stop in turn inside a two-byte value, before a length, inside a length, inside
        // a payload, and behind a length of 2^35 - 1, the largest that five bytes can state.
        FlpBuilder cut;
        cut.channel(0, 2);
        cut.events.insert(cut.events.end(), tail.begin(), tail.end());
        const FlpProject p = flp_scan(cut.file());
        ASSERT_EQ(p.channels.size(), 1u);
        EXPECT_EQ(p.channels.at(0).kind, 2);
    }

    // No data chunk: an empty project.
    FlpBytes wrong = FlpBuilder().channel(1, 2).file();
    // Behind a header chunk of six bytes the data tag starts at 8 + 6 = 14, so this spoils its
    // first letter.
    wrong[14] = 'X';
    EXPECT_TRUE(flp_scan(wrong).channels.empty());
}

TEST(FlpScan, PlaylistItemSizes) {
    struct Case {
        FlpBytes payload;
        std::size_t items;   // for the import
        std::size_t strict;  // the automation reader's item size
    };
    // The payload's length picks the size: 64 bytes are no multiple of 60 but two items of 32, and
    // 24 bytes are two of 12. A wrong base value in the first item voids the payload, while in the
    // second it costs only that item and the strict size stays 32.
    const Case cases[] = {
        {flp_item(0, 0x5001, 96, 60), 1, 60},
        {flp_join({flp_item(0, 0x5001, 96, 32), flp_item(9, 0x5002, 96, 32)}), 2, 32},
        {flp_join({flp_item(0, 0x5001, 96, 12), flp_item(9, 3, 96, 12)}), 2, 12},
        {flp_item(0, 0x5001, 96, 40), 1, 0},  // one 32-byte item, 8 bytes ignored
        {flp_item(0, 0x5001, 96, 70), 1, 0},  // one 60-byte item
        {flp_item(0, 0x5001, 96, 20), 0, 0},
        {flp_join({flp_item(0, 0x5001, 96, 32, 0x4000), flp_item(9, 0x5002, 96, 32)}), 0, 0},
        {flp_join({flp_item(0, 0x5001, 96, 32), flp_item(9, 0x5002, 96, 32, 0x4000)}), 1, 32},
        {FlpBytes{1, 2, 3, 4, 0x00}, 0, 0},
    };
    for (const Case& c : cases) {
        const FlpProject p = flp_scan(FlpBuilder().data(233, c.payload).file());
        EXPECT_EQ(p.playlist.size(), c.items) << c.payload.size();
        EXPECT_EQ(flp_playlist_item_size(c.payload, true), c.strict) << c.payload.size();
    }
    // The position, index and length all differ, so a mixed-up offset would show.
    const FlpProject p = flp_scan(FlpBuilder().data(233, flp_item(480, 0x5003, 960, 60)).file());
    ASSERT_EQ(p.playlist.size(), 1u);
    EXPECT_EQ(p.playlist[0].position, 480u);
    EXPECT_EQ(p.playlist[0].length, 960u);
    EXPECT_EQ(p.playlist[0].item_index, 0x5003);
}

// A lane in types that compare with ==, so that a whole curve can be checked in one expectation.
struct LaneSeen {
    std::string name, target, parameter;
    std::vector<std::pair<double, float>> points;
};

std::vector<LaneSeen> lanes_of(const FlpBytes& file) {
    std::vector<LaneSeen> out;
    for (const FlpAutomationLane& l : read_flp_automation(file)) {
        LaneSeen s{l.name, l.target, l.parameter, {}};
        for (const AutoPoint& p : l.points) s.points.emplace_back(p.beat, p.value);
        out.push_back(std::move(s));
    }
    return out;
}

TEST(FlpAutomation, CurvePlacedPerItemInBeatOrder) {
    FlpBuilder b;
    b.channel(3, 5).text16(192, "Sytrus - Filter cutoff");
    // The first number of each pair is the step from the point before, so the curve's points lie
    // at beats 0, 2 and 6.
    b.data(234, flp_automation({{0, 0}, {2, 1}, {4, 0}}));
    b.data(234, flp_automation({{0, 0.3}, {-1, 1}}));  // a negative step: ignored as a whole
    // The later item comes first in the file, so the expected order depends on sorting. Each item
    // is 4 beats long and starts at beat 16 or 0.
    b.data(233, flp_join({flp_item(16 * 96, 3, 4 * 96, 12), flp_item(0, 3, 4 * 96, 12)}));
    const auto lanes = lanes_of(b.file());
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].name, "Sytrus - Filter cutoff");
    EXPECT_EQ(lanes[0].target, "Sytrus");
    EXPECT_EQ(lanes[0].parameter, "Filter cutoff");
    // Each item ends halfway between the points at beats 2 and 6, so its last point is
    // interpolated to 0.5 there.
    const std::vector<std::pair<double, float>> want = {{0, 0},  {2, 1},  {4, 0.5f},
                                                        {16, 0}, {18, 1}, {20, 0.5f}};
    EXPECT_EQ(lanes[0].points, want);
}

TEST(FlpAutomation, NamesAndUnplacedCurves) {
    FlpBuilder b;
    b.channel(0, 5).text8(192, "Drums Auto").text8(203, "Cutoff Sweep");
    // The second value is above the range and comes back as 1.
    b.data(234, flp_automation({{0, 0.25}, {1, 2}}));
    b.channel(1, 5).text8(192, "Master Volume").data(234, flp_automation({{0, 1}}));
    // Without any name the lane is numbered from its id plus one, giving "Automation 5"; its value
    // of -3 is raised to 0.
    b.channel(4, 5).data(234, flp_automation({{0, -3}}));
    b.channel(5, 5).text8(192, "Late").data(234, flp_automation({{5, 1}}));  // beyond the item
    b.channel(6, 5).text8(192, "Unused").data(234, flp_automation({{0, 1}}));
    b.channel(7, 2).text8(192, "Synth").data(234, flp_automation({{0, 1}}));  // not kind 5
    b.channel(8, 5).text8(192, "Bad count").data(234, flp_automation({}));
    b.data(233, flp_join({flp_item(0, 0, 384), flp_item(0, 1, 384), flp_item(0, 4, 384),
                          flp_item(0, 5, 384), flp_item(0, 7, 384), flp_item(0, 8, 384)}));
    b.data(233, flp_item(0, 6, 384, 40));  // no multiple of an item size: skipped here
    const auto lanes = lanes_of(b.file());
    // Channels 0, 1 and 4 remain. Channel 5 has no point inside its item, 6 has no readable item,
    // 7 is of another kind, and 8 has an event without points.
    ASSERT_EQ(lanes.size(), 3u);
    EXPECT_EQ(lanes[0].name, "Cutoff Sweep");
    EXPECT_EQ(lanes[0].target, "");
    EXPECT_EQ(lanes[0].parameter, "Cutoff Sweep");
    EXPECT_EQ(lanes[0].points, (std::vector<std::pair<double, float>>{{0, 0.25f}, {1, 1}}));
    EXPECT_EQ(lanes[1].target, "");
    EXPECT_EQ(lanes[1].parameter, "Master Volume");
    EXPECT_EQ(lanes[2].name, "Automation 5");
    EXPECT_EQ(lanes[2].points, (std::vector<std::pair<double, float>>{{0, 0}}));
    // Four bytes are too few for a project, so the reader returns before any walk.
    EXPECT_TRUE(lanes_of(FlpBytes{'M', 'T', 'h', 'd'}).empty());
}

// Each lane looks only at the items that place it: 2,000 lanes and 4,000 items, all of one lane.
TEST(FlpAutomation, LanesLookOnlyAtTheirOwnItems) {
    FlpBuilder b;
    for (std::uint16_t c = 0; c < 2'000; ++c) b.channel(c, 5).data(234, flp_automation({{0, 1}}));
    FlpBytes items;
    for (std::uint32_t i = 0; i < 4'000; ++i) {
        // Positions run backwards through the file, so the items need sorting as well.
        const FlpBytes item = flp_item((3'999 - i) * 96, 1'999, 96, 60);
        items.insert(items.end(), item.begin(), item.end());
    }
    b.data(233, items);
    std::uint64_t steps = 0;
    // The counter is a global pointer to a local variable. It is cleared straight after the call,
    // before any assertion can leave the test and let it dangle.
    import_note_steps_for_tests = &steps;
    const auto lanes = read_flp_automation(b.file());
    import_note_steps_for_tests = nullptr;
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].name, "Automation 2000");
    ASSERT_EQ(lanes[0].points.size(), 4'000u);
    // The item at beat 1 is next to last in the file; finding its point second shows the order was
    // restored.
    EXPECT_EQ(lanes[0].points[1].beat, 1);
    // If every lane looked through all the items, this would be 2,000 × 4,000 = 8,000,000 steps.
    EXPECT_LE(steps, 4'000u);
}

TEST(FlpAutomation, LaneStopsAtItsBound) {
    // 2,000 points used by 601 items would be 1,202,000 points.
    std::vector<std::pair<double, double>> points(2'000, {0.001, 0.5});
    FlpBuilder b;
    b.channel(0, 5).data(234, flp_automation(points));
    FlpBytes items;
    // With 600 items the payload would be 19,200 bytes, which is also 320 × 60, and the larger
    // size would win.
    for (std::uint32_t i = 0; i < 601; ++i) {  // 601 × 32 bytes: no multiple of 60
        const FlpBytes item = flp_item(i * 960, 0, 960);
        items.insert(items.end(), item.begin(), item.end());
    }
    b.data(233, items);
    const auto lanes = read_flp_automation(b.file());
    ASSERT_EQ(lanes.size(), 1u);
    // The lane is cut at the limit and still returned, not dropped.
    EXPECT_EQ(lanes[0].points.size(), kFlpLanePointLimit);
}

}  // namespace
}  // namespace zunt::daw
