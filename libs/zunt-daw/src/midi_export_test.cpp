/*
 * Checks the MIDI export by reading the produced bytes back with the music library's own reader
 * and comparing them as lines of text with absolute ticks. One group covers how single notes are
 * timed, cut and ordered, another how a project's tracks are chosen and given channels. The last
 * writes real files and checks the error texts of failing paths.
 */
#include "zunt/daw/midi_export.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>

#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/smf.hpp"

namespace zunt::daw {
namespace {

using Lines = std::vector<std::string>;
using testing::note;
using testing::note_clip;

// A file's tracks as lines "tick kind ...", ticks absolute: "name X", "tempo N", "on CH KEY VEL",
// "off CH KEY", "end".
std::vector<Lines> read_back(const std::vector<std::uint8_t>& bytes, std::uint16_t format) {
    auto file = music::smf_open(bytes);
    EXPECT_TRUE(file.has_value());
    // The expectation above does not stop the test, so the return keeps the missing file from
    // being read.
    if (!file) return {};
    EXPECT_EQ(file->format, format);
    EXPECT_EQ(file->timing.ticks_per_quarter, 480);
    std::vector<Lines> out;
    for (auto chunk : file->tracks) {
        music::SmfTrackReader reader(chunk);
        Lines lines;
        std::uint64_t tick = 0;
        for (;;) {
            auto e = reader.next();
            EXPECT_TRUE(e.has_value());
            // Ends at the track's end or at a read error; the expectation before it has already
            // failed the test for an error.
            if (!e || !*e) break;
            tick += (*e)->delta;
            const music::SmfEvent& ev = **e;
            std::string text(ev.payload.begin(), ev.payload.end());
            if (ev.kind == music::SmfEventKind::Channel) {
                // Goes by the status byte alone, so a note on with velocity 0 would show as "on"
                // and not be mistaken for an off. Any other channel message would show as "off"
                // and break the comparison.
                bool on = (ev.status & 0xF0) == 0x90;
                lines.push_back(
                    on ? fmt::format("{} on {} {} {}", tick, ev.status & 15, ev.data1, ev.data2)
                       : fmt::format("{} off {} {} {}", tick, ev.status & 15, ev.data1, ev.data2));
            } else if (ev.meta_type == music::kMetaSetTempo) {
                // The tempo is three bytes, highest first: 07 A1 20 is 500000 microseconds per
                // quarter, or 120 bpm.
                lines.push_back(
                    fmt::format("{} tempo {}", tick,
                                (ev.payload[0] << 16) | (ev.payload[1] << 8) | ev.payload[2]));
            } else if (ev.meta_type == 0x03) {
                lines.push_back(fmt::format("{} name {}", tick, text));
            } else if (ev.meta_type == music::kMetaEndOfTrack) {
                lines.push_back(fmt::format("{} end", tick));
            }
        }
        out.push_back(lines);
    }
    return out;
}

Track note_track(std::string name, std::vector<Clip> clips, std::string kind = "synth") {
    Track t = track_new(std::move(name), TrackKind::Instrument, 0, nullptr);
    t.instrument_kind = std::move(kind);
    t.clips = std::move(clips);
    return t;
}

TEST(MidiExport, NotesOfOneTrack) {
    struct Case {
        const char* what;
        Clip clip;
        Lines notes;  // between the name and the end
    };
    // Expected ticks are beats times 480. The note of length 0 at beat 1 ends at 1.03 beats, 494.4
    // ticks, so 494. The one at 1/64 beat starts at 7.5 ticks, which rounds to 8, and ends at
    // 487.5, which rounds to 488.
    const Case cases[] = {
        {"a note of length 0 lasts 0.03 beats",
         note_clip(0, 4, {note(60, 1, 0)}),
         {"480 on 0 60 127", "494 off 0 60 0"}},
        {"notes from the clip's end on are left out; one running past it is cut",
         note_clip(2, 2, {note(61, 2, 1), note(62, 1.5, 4)}),
         {"1680 on 0 62 127", "1920 off 0 62 0"}},
        {"the same key ending where it starts again: off before on",
         note_clip(0, 4, {note(64, 1, 1), note(64, 0, 1)}),
         {"0 on 0 64 127", "480 off 0 64 0", "480 on 0 64 127", "960 off 0 64 0"}},
        {"velocities 0, 0.5 and 1",
         note_clip(0, 4, {note(60, 0, 1, 0), note(61, 1, 1, 0.5f), note(62, 2, 1, 1)}),
         {"0 on 0 60 1", "480 off 0 60 0", "480 on 0 61 63", "960 off 0 61 0", "960 on 0 62 127",
          "1440 off 0 62 0"}},
        {"ticks round halves away from zero",
         note_clip(0, 4, {note(60, 1.0 / 64, 1)}),
         {"8 on 0 60 127", "488 off 0 60 0"}},
    };
    for (const Case& c : cases) {
        Project p;
        p.tracks.push_back(note_track("Lead", {c.clip}));
        auto bytes = track_smf_bytes(p, 0);
        ASSERT_TRUE(bytes.has_value());
        // The project keeps its default tempo, which these lines expect to be 120 bpm: 60000000 /
        // 120 = 500000.
        Lines want = {"0 tempo 500000", "0 name Lead"};
        want.insert(want.end(), c.notes.begin(), c.notes.end());
        // End of Track at delta 0 after the last note event
        want.push_back(c.notes.back().substr(0, c.notes.back().find(' ')) + " end");
        EXPECT_EQ(read_back(*bytes, 0), std::vector<Lines>{want}) << c.what;
    }
}

TEST(MidiExport, ProjectTracksAndChannels) {
    Project p;
    p.name = "Song";
    p.bpm = 90;
    p.tempo_map = {{4, 200}};  // not written
    // The audio track and the one with an empty clip are left out of the project file, yet they
    // hold indices 0 and 1 in the project, which the track exports below count.
    Track audio = track_new("Take", TrackKind::Audio, 0, nullptr);
    audio.clips.push_back(clip_new("a", 0, 4));
    audio.clips.back().content = AudioContent{};
    p.tracks.push_back(std::move(audio));
    p.tracks.push_back(note_track("Empty", {note_clip(0, 4, {})}));
    for (int i = 0; i < 11; ++i) {
        p.tracks.push_back(note_track(fmt::format("T{}", i), {note_clip(0, 1, {note(60, 0, 1)})}));
        // The kit sits between T4 and T5 to show that a drum track uses up no melodic channel: T5
        // still gets channel 5.
        if (i == 4)
            p.tracks.push_back(note_track("Kit", {note_clip(0, 1, {note(36, 0, 1)})}, "drums"));
    }
    auto tracks = read_back(project_smf_bytes(p), 1);
    // One tempo track, eleven melodic tracks and the kit.
    ASSERT_EQ(tracks.size(), 13u);
    EXPECT_EQ(tracks[0], (Lines{"0 tempo 666666", "0 name Song", "0 end"}));
    // In file order, channels from 0. The kit is the 9 in the middle, and the two 10s are T9,
    // moved off the drum channel, and T10.
    const int channels[] = {0, 1, 2, 3, 4, 9, 5, 6, 7, 8, 10, 10};
    for (std::size_t i = 0; i < 12; ++i) {
        int ch = channels[i];
        std::uint8_t key = ch == 9 ? 36 : 60;
        EXPECT_EQ(tracks[i + 1][1], fmt::format("0 on {} {} 127", ch, key)) << i;
        EXPECT_EQ(tracks[i + 1][2], fmt::format("480 off {} {} 0", ch, key)) << i;
    }
    EXPECT_EQ(tracks[6][0], "0 name Kit");
    EXPECT_EQ(tracks[12], (Lines{"0 name T10", "0 on 10 60 127", "480 off 10 60 0", "480 end"}));

    // The track file: the drum track on channel 10, every other on channel 1.
    auto kit = track_smf_bytes(p, 7);
    ASSERT_TRUE(kit.has_value());
    EXPECT_EQ(read_back(*kit, 0)[0][2], "0 on 9 36 127");
    // Project index 12 is the track named T9, which has channel 10 in the project file but channel
    // 0 in a file of its own.
    auto t10 = track_smf_bytes(p, 12);
    ASSERT_TRUE(t10.has_value());
    EXPECT_EQ(read_back(*t10, 0)[0][2], "0 on 0 60 127");
    // An audio track's file: tempo, name and end only.
    auto take = track_smf_bytes(p, 0);
    ASSERT_TRUE(take.has_value());
    const std::vector<Lines> want_take = {{"0 tempo 666666", "0 name Take", "0 end"}};
    EXPECT_EQ(read_back(*take, 0), want_take);
    // The project has 14 tracks, so 14 is the first index out of range.
    EXPECT_EQ(track_smf_bytes(p, 14).error(), "no such track");
}

class MidiExportFiles : public TempDirTest {};

TEST_F(MidiExportFiles, WritesAndReportsFailures) {
    Project p;
    p.tracks.push_back(note_track("Lead", {note_clip(0, 4, {note(60, 0, 1)})}));
    std::string path = this->path("song.mid");
    ASSERT_TRUE(write_project_smf(p, path).has_value());
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, project_smf_bytes(p));
    // A directory cannot be opened for writing, so this fails at the open.
    EXPECT_EQ(write_track_smf(p, 0, dir_.string()).error(), "Is a directory (os error 21)");
    EXPECT_EQ(write_track_smf(p, 3, this->path("x.mid")).error(), "no such track");
    EXPECT_FALSE(std::filesystem::exists(this->path("x.mid")));
    // This Linux device opens normally and refuses each write, so the error comes from the write
    // loop.
    EXPECT_EQ(write_project_smf(p, "/dev/full").error(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace zunt::daw
