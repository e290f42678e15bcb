/*
 * These tests build small projects, export them as MIDI and compare the files with expected event
 * lists. Most go through read_back, which turns the bytes into lines of text with absolute ticks,
 * so an expectation can be worked out by hand as beats times 480. The plain export and the stems
 * bundle are held to the same rules for cutting notes and unrolling loops. A last group writes
 * real files into a temporary folder and checks the error texts.
 */
#include "zunt/daw/midi_export.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "interchange/stems_bundle.hpp"
#include "smf_note_events.hpp"
#include "zunt/common/test_command.hpp"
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
    if (!file) return {};
    EXPECT_EQ(file->format, format);
    EXPECT_EQ(file->timing.ticks_per_quarter, 480);
    std::vector<Lines> out;
    for (auto chunk : file->tracks) {
        music::SmfTrackReader reader(chunk);
        Lines lines;
        std::uint64_t tick = 0;
        // The reader ends with an empty value, while an error is reported by the expectation and
        // then ends the track as well, so a broken file can't keep the loop running.
        for (;;) {
            auto e = reader.next();
            EXPECT_TRUE(e.has_value());
            if (!e || !*e) break;
            // The file stores distances between events; the running sum makes them absolute. It is
            // 64 bits wide, so long songs don't wrap.
            tick += (*e)->delta;
            const music::SmfEvent& ev = **e;
            std::string text(ev.payload.begin(), ev.payload.end());
            if (ev.kind == music::SmfEventKind::Channel) {
                const int kind = ev.status & 0xF0;
                // The upper half of the status byte holds the kind and the lower half the channel,
                // counted from 0. A program change (0xC0) carries a single data byte and so gets a
                // line of its own shape.
                const char* word = kind == 0x90 ? "on" : kind == 0xB0 ? "cc" : "off";
                lines.push_back(kind == 0xC0
                                    ? fmt::format("{} prog {} {}", tick, ev.status & 15, ev.data1)
                                    : fmt::format("{} {} {} {} {}", tick, word, ev.status & 15,
                                                  ev.data1, ev.data2));
            } else if (ev.meta_type == music::kMetaSetTempo) {
                // A tempo is three bytes, highest first, in microseconds per quarter note: 07 A1
                // 20 reads as 500000.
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

// Without a kind given the track is a melodic "synth"; the tests pass "drums" where they want
// percussion.
Track note_track(std::string name, std::vector<Clip> clips, std::string kind = "synth") {
    Track t = track_new(std::move(name), TrackKind::Instrument, 0, nullptr);
    t.instrument_kind = std::move(kind);
    t.clips = std::move(clips);
    return t;
}

Clip looped_clip(double start, double length, double loop, std::vector<Note> notes) {
    Clip c = note_clip(start, length, std::move(notes));
    c.loop_length = loop;
    return c;
}

TEST(MidiExport, NotesOfOneTrack) {
    struct Case {
        const char* what;
        Clip clip;
        Lines notes;  // between the name and the end
    };
    // Ticks are beats times 480. The shortest note, 0.03 beats, is 14.4 ticks and rounds to 14,
    // hence 480 to 494. A start at 1/64 is 7.5 ticks and rounds up to 8. Velocity 0.5 gives 63,
    // and velocity 0 is raised to 1, because a Note On with 0 means a release in MIDI. The loop of
    // 3 in a clip from beat 1 to 8 has passes at 1, 4 and 7; the last ends before its note at 2
    // would start.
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
        {"a looped clip plays every pass, each note cut at its pass's end",
         looped_clip(1, 7, 3, {note(60, 2, 2), note(62, 3, 1)}),
         {"1440 on 0 60 127", "1920 off 0 60 0", "2880 on 0 60 127", "3360 off 0 60 0"}},
        {"the last pass is cut at the clip's end",
         looped_clip(0, 5, 2, {note(60, 0, 1), note(61, 1, 2)}),
         {"0 on 0 60 127", "480 off 0 60 0", "480 on 0 61 127", "960 off 0 61 0", "960 on 0 60 127",
          "1440 off 0 60 0", "1440 on 0 61 127", "1920 off 0 61 0", "1920 on 0 60 127",
          "2400 off 0 60 0"}},
        {"a loop under 0.25 beats is none",
         looped_clip(0, 2, 0.2, {note(60, 0.5, 1)}),
         {"240 on 0 60 127", "720 off 0 60 0"}},
    };
    for (const Case& c : cases) {
        Project p;
        p.tracks.push_back(note_track("Lead", {c.clip}));
        auto bytes = track_smf_bytes(p, 0);
        ASSERT_TRUE(bytes.has_value());
        // A new project plays at 120 beats a minute, which is 60,000,000 / 120 = 500000
        // microseconds for each beat.
        Lines want = {"0 tempo 500000", "0 name Lead"};
        want.insert(want.end(), c.notes.begin(), c.notes.end());
        // End of Track at delta 0 after the last note event
        want.push_back(c.notes.back().substr(0, c.notes.back().find(' ')) + " end");
        EXPECT_EQ(read_back(*bytes, 0), std::vector<Lines>{want}) << c.what;
    }
}

// The count of Note On events in each track of a file.
std::vector<std::size_t> notes_per_track(const std::vector<std::uint8_t>& bytes,
                                         std::uint16_t format) {
    std::vector<std::size_t> out;
    for (const Lines& track : read_back(bytes, format))
        out.push_back(
            static_cast<std::size_t>(std::ranges::count_if(track, [](const std::string& line) {
                // The spaces around the word keep it from matching inside another one, but a track
                // name holding " on " would be counted too, so the names used with this helper
                // avoid it.
                return line.find(" on ") != std::string::npos;
            })));
    return out;
}

// Both files hold every note the song plays: a clip of 12 beats looping its first 4 (6 notes)
// plays 18, beside a plain clip of 2 notes; the stems bundle's file from beat 0 holds the same.
TEST(MidiExport, LoopedClipsAsTheyPlay) {
    Project p;
    std::vector<Note> six;
    // The notes start at 0, 0.5 and so on up to 2.5, all inside the loop of 4 beats, so none is
    // cut or dropped and three passes give 3 * 6 = 18.
    for (int i = 0; i < 6; ++i) six.push_back(note(std::uint8_t(60 + i), i * 0.5, 0.5));
    p.tracks.push_back(note_track("Loop", {looped_clip(0, 12, 4, six)}));
    p.tracks.push_back(note_track("Plain", {note_clip(4, 4, {note(48, 0, 1), note(50, 2, 1)})}));
    auto project_file = project_smf_bytes(p);
    ASSERT_TRUE(project_file.has_value());
    // The leading 0 belongs to the tempo track, which holds no notes.
    EXPECT_EQ(notes_per_track(*project_file, 1), (std::vector<std::size_t>{0, 18, 2}));
    auto track_file = track_smf_bytes(p, 0);
    ASSERT_TRUE(track_file.has_value());
    EXPECT_EQ(notes_per_track(*track_file, 0), std::vector<std::size_t>{18});
    for (const std::size_t i : {0u, 1u}) {
        auto track = track_smf_bytes(p, i);
        auto bundle = bundle_smf_bytes(p, std::span(&i, 1), 0, true);
        // The bundle's answer has two layers: the outer one tells of an error, the inner one is
        // empty when there is nothing to write.
        ASSERT_TRUE(track.has_value() && bundle.has_value() && bundle->has_value());
        // Only the note lines are compared, as the two files name their tracks differently at the
        // head.
        const auto notes_of = [](const Lines& lines) {
            Lines out;
            for (const std::string& line : lines)
                if (line.find(" on ") != std::string::npos ||
                    line.find(" off ") != std::string::npos)
                    out.push_back(line);
            return out;
        };
        EXPECT_EQ(notes_of(read_back(*track, 0).at(0)), notes_of(read_back(**bundle, 0).at(0)))
            << i;
    }
}

// Loops over songs longer than a file can hold: a clear failure once the notes pass what one file
// takes, no pass past the file's last tick, and no time spent on passes that hold no note or lie
// before the bundle's start.
TEST(MidiExport, EndlessLoopsFailOrEndQuickly) {
    struct Case {
        const char* what;
        Clip clip;
        double start;                      // of the bundle's file
        std::optional<std::size_t> notes;  // in the track file and the bundle's; none: too many
    };
    // The first case would play four billion notes. In the third, passes lie 480,000,000 ticks
    // apart: the ninth starts at 3,840,000,000 and still fits, while a tenth at 4,320,000,000
    // would pass 32 bits. The last case begins one beat before the end, where a loop of 0.25
    // leaves four passes.
    const Case cases[] = {
        {"a note every quarter beat for a billion beats",
         looped_clip(0, 1e9, 0.25, {note(60, 0, 0.1)}), 0, std::nullopt},
        {"a loop whose notes all lie past it", looped_clip(0, 1e12, 0.25, {note(60, 1, 1)}), 0, 0},
        {"passes up to the file's last tick", looped_clip(0, 1e12, 1e6, {note(60, 0, 1)}), 0, 9},
        {"from the last beat of a long loop", looped_clip(0, 1e12, 0.25, {note(60, 0, 0.1)}),
         1e12 - 1, 4},
    };
    const std::string too_many = "too many notes for a MIDI file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        p.tracks.push_back(note_track("Loop", {c.clip}));
        const std::size_t i = 0;
        auto bundle = bundle_smf_bytes(p, std::span(&i, 1), c.start, true);
        if (!c.notes) {
            EXPECT_EQ(track_smf_bytes(p, 0).error(), too_many);
            EXPECT_EQ(project_smf_bytes(p).error(), too_many);
            EXPECT_EQ(bundle.error(), too_many);
            continue;
        }
        ASSERT_TRUE(bundle.has_value());
        // A bundle without a file counts as 0 notes, which is what the loop with its note outside
        // expects.
        EXPECT_EQ(*bundle ? notes_per_track(**bundle, 0).at(0) : 0, *c.notes);
        // A track file begins at beat 0, so it can be compared only with a bundle that begins
        // there too.
        if (c.start > 0) continue;
        auto track = track_smf_bytes(p, 0);
        ASSERT_TRUE(track.has_value());
        EXPECT_EQ(notes_per_track(*track, 0).at(0), *c.notes);
    }
}

TEST(MidiExport, ProjectTracksAndChannels) {
    Project p;
    p.name = "Song";
    p.bpm = 90;
    // 90 beats a minute is 666,666.67 microseconds a beat and is written without the fraction; 200
    // gives 300000, at 4 * 480 = 1920 ticks.
    p.tempo_map = {{4, 200}};
    Track audio = track_new("Take", TrackKind::Audio, 0, nullptr);
    audio.clips.push_back(clip_new("a", 0, 4));
    audio.clips.back().content = AudioContent{};
    p.tracks.push_back(std::move(audio));
    p.tracks.push_back(note_track("Empty", {note_clip(0, 4, {})}));
    // Eleven melodic tracks are enough to reach channel 9, which percussion holds, and the kit
    // among them shows that it doesn't shift the count of the others.
    for (int i = 0; i < 11; ++i) {
        p.tracks.push_back(note_track(fmt::format("T{}", i), {note_clip(0, 1, {note(60, 0, 1)})}));
        if (i == 4)
            p.tracks.push_back(note_track("Kit", {note_clip(0, 1, {note(36, 0, 1)})}, "drums"));
    }
    auto project_file = project_smf_bytes(p);
    ASSERT_TRUE(project_file.has_value());
    auto tracks = read_back(*project_file, 1);
    // One tempo track, eleven melodic tracks and the kit: the audio track and the empty one are
    // left out.
    ASSERT_EQ(tracks.size(), 13u);
    EXPECT_EQ(tracks[0], (Lines{"0 tempo 666666", "0 name Song", "1920 tempo 300000", "1920 end"}));
    // Melodic tracks count up from 0, and the tenth moves from 9 to 10. The eleventh is due 10 as
    // well, so the last two share it.
    const int channels[] = {0, 1, 2, 3, 4, 9, 5, 6, 7, 8, 10, 10};
    for (std::size_t i = 0; i < 12; ++i) {
        int ch = channels[i];
        std::uint8_t key = ch == 9 ? 36 : 60;
        EXPECT_EQ(tracks[i + 1][1], fmt::format("0 on {} {} 127", ch, key)) << i;
        EXPECT_EQ(tracks[i + 1][2], fmt::format("480 off {} {} 0", ch, key)) << i;
    }
    EXPECT_EQ(tracks[6][0], "0 name Kit");
    // Each track ends at its own last event, here at 480, and not at the end of the song.
    EXPECT_EQ(tracks[12], (Lines{"0 name T10", "0 on 10 60 127", "480 off 10 60 0", "480 end"}));

    // The track file: the drum track on channel 10, every other on channel 1.
    auto kit = track_smf_bytes(p, 7);
    ASSERT_TRUE(kit.has_value());
    EXPECT_EQ(read_back(*kit, 0)[0][2], "0 on 9 36 127");
    auto t10 = track_smf_bytes(p, 12);
    ASSERT_TRUE(t10.has_value());
    EXPECT_EQ(read_back(*t10, 0)[0][2], "0 on 0 60 127");
    // An audio track's file: tempo, name and end only.
    auto take = track_smf_bytes(p, 0);
    ASSERT_TRUE(take.has_value());
    const std::vector<Lines> want_take = {
        {"0 tempo 666666", "0 name Take", "1920 tempo 300000", "1920 end"}};
    EXPECT_EQ(read_back(*take, 0), want_take);
    // The project holds 14 tracks, so 14 is the first index past the end.
    EXPECT_EQ(track_smf_bytes(p, 14).error(), "no such track");
}

// The tempo map goes out at its ticks, merged into a track file's notes, and reads back as the
// project's map; a tempo outside what a project plays is held to it.
TEST(MidiExport, TempoMapAtItsTicks) {
    Project p;
    p.bpm = 100;
    // The beats fall on ticks 240, 480, 480 and 1200. The repeated point is kept as two events,
    // and 1000 beats a minute is held to 400, which is 150000 microseconds.
    p.tempo_map = {{0.5, 150}, {1, 60}, {1, 60}, {2.5, 1000}};
    p.tracks.push_back(note_track("Keys", {note_clip(0, 4, {note(60, 0, 1), note(62, 2, 1)})}));
    // At tick 480 the tempo events come before the note's release.
    const std::vector<Lines> want = {{"0 tempo 600000", "0 name Keys", "0 on 0 60 127",
                                      "240 tempo 400000", "480 tempo 1000000", "480 tempo 1000000",
                                      "480 off 0 60 0", "960 on 0 62 127", "1200 tempo 150000",
                                      "1440 off 0 62 0", "1440 end"}};
    EXPECT_EQ(read_back(track_smf_bytes(p, 0).value(), 0), want);
    const auto tracks = read_back(project_smf_bytes(p).value(), 1);
    ASSERT_EQ(tracks.size(), 2u);
    // The tempo track ends with its last change at 1200, although the notes beside it run on to
    // 1440. "Untitled" is the name of a new project.
    EXPECT_EQ(tracks[0],
              (Lines{"0 tempo 600000", "0 name Untitled", "240 tempo 400000", "480 tempo 1000000",
                     "480 tempo 1000000", "1200 tempo 150000", "1200 end"}));
}

class MidiExportFiles : public TempDirTest {};

TEST_F(MidiExportFiles, WritesAndReportsFailures) {
    Project p;
    p.tracks.push_back(note_track("Lead", {note_clip(0, 4, {note(60, 0, 1)})}));
    // The local variable hides the fixture's method of the same name, so the call needs this->.
    std::string path = this->path("song.mid");
    ASSERT_TRUE(write_project_smf(p, path).has_value());
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, project_smf_bytes(p).value());
    EXPECT_EQ(write_track_smf(p, 0, dir_.string()).error(),
              dir_.string() + ": Is a directory (os error 21)");
    // The missing track is noticed while the bytes are built, before a file is opened, so none is
    // left behind.
    EXPECT_EQ(write_track_smf(p, 3, this->path("x.mid")).error(), "no such track");
    EXPECT_FALSE(std::filesystem::exists(this->path("x.mid")));
    // This device can be opened but refuses every write for lack of space, which reaches the
    // failure inside the write loop and not the one at opening.
    EXPECT_EQ(write_project_smf(p, "/dev/full").error(),
              "/dev/full: No space left on device (os error 28)");
    // Missing folders are made; a folder that cannot be, under a file, fails at the file.
    const std::string deep = this->path("a/b/song.mid");
    ASSERT_TRUE(write_project_smf(p, deep).has_value());
    EXPECT_EQ(std::filesystem::file_size(deep), bytes.size());
    // Here song.mid is a file standing where a folder is needed. Making the folders fails without
    // a word, and the open that follows gives the error with the full path.
    const std::string under_file = deep + "/x.mid";
    EXPECT_EQ(write_track_smf(p, 0, under_file).error(),
              under_file + ": Not a directory (os error 20)");
}

// The bundle's files: lines of the one note track of a single-track file past its two names.
Lines bundle_notes(const Project& p, double start) {
    const std::size_t i = 0;
    auto bytes = bundle_smf_bytes(p, std::span(&i, 1), start, true);
    EXPECT_TRUE(bytes.has_value());
    // A failed export and one without notes both give the line "no file", but only the failure
    // also trips the expectation above.
    if (!bytes || !*bytes) return {"no file"};
    auto tracks = read_back(**bytes, 0);
    Lines out;
    for (const std::string& line : tracks.at(0))
        if (line.find(" on ") != std::string::npos || line.find(" off ") != std::string::npos)
            out.push_back(line);
    return out;
}

TEST(BundleMidi, NotesFromTheStartBeatWithLoopsUnrolled) {
    struct Case {
        const char* what;
        Clip clip;
        double start;
        Lines notes;
    };
    // Ticks count from the start beat. A note from 7.5 to 8.5 with start 8 keeps its last half
    // beat, 240 ticks. One ending at 8.0005 would round to 0 for both events, so its release is
    // moved to tick 1 and the note keeps a length. With a loop of 4 in 6 beats, the second pass
    // runs from 4 to 6 and cuts its note at 6 * 480 = 2880.
    const Case cases[] = {
        {"a note begun before the start is cut at it",
         note_clip(0, 16, {note(60, 7.5, 1)}),
         8,
         {"0 on 0 60 127", "240 off 0 60 0"}},
        {"0.01 beats last 0.03",
         note_clip(0, 4, {note(60, 0, 0.01)}),
         0,
         {"0 on 0 60 127", "14 off 0 60 0"}},
        {"ending 0.0005 after the start: off one tick after on",
         note_clip(0, 16, {note(60, 7, 1.0005)}),
         8,
         {"0 on 0 60 127", "1 off 0 60 0"}},
        {"loop 4 in 16 beats: four passes, each note cut at the pass end",
         looped_clip(0, 16, 4, {note(60, 3, 2)}),
         0,
         {"1440 on 0 60 127", "1920 off 0 60 0", "3360 on 0 60 127", "3840 off 0 60 0",
          "5280 on 0 60 127", "5760 off 0 60 0", "7200 on 0 60 127", "7680 off 0 60 0"}},
        {"a last pass shorter than the loop",
         looped_clip(0, 6, 4, {note(60, 1, 2)}),
         0,
         {"480 on 0 60 127", "1440 off 0 60 0", "2400 on 0 60 127", "2880 off 0 60 0"}},
        {"loop 0.2 is ignored",
         looped_clip(0, 4, 0.2, {note(60, 1, 1)}),
         0,
         {"480 on 0 60 127", "960 off 0 60 0"}},
        {"a loop as long as the clip is ignored",
         looped_clip(0, 4, 4, {note(60, 1, 4)}),
         0,
         {"480 on 0 60 127", "1920 off 0 60 0"}},
        {"a note at a pass end is dropped",
         looped_clip(0, 8, 4, {note(61, 4, 1), note(60, 0, 1)}),
         0,
         {"0 on 0 60 127", "480 off 0 60 0", "1920 on 0 60 127", "2400 off 0 60 0"}},
        {"off before on at a tick",
         note_clip(0, 4, {note(62, 1, 1), note(60, 0, 1)}),
         0,
         {"0 on 0 60 127", "480 off 0 60 0", "480 on 0 62 127", "960 off 0 62 0"}},
        {"all before the start: no file", note_clip(0, 4, {note(60, 0, 1)}), 8, {"no file"}},
        {"no notes: no file", note_clip(0, 4, {}), 0, {"no file"}},
    };
    for (const Case& c : cases) {
        Project p;
        p.tracks.push_back(note_track("Lead", {c.clip}));
        EXPECT_EQ(bundle_notes(p, c.start), c.notes) << c.what;
    }
}

TEST(BundleMidi, TempoMapAndFileShapes) {
    Project p;
    p.name = "Song";
    p.bpm = 100;
    p.tempo_map = {{4, 90}, {16, 150}, {20, 10}};
    Track audio = track_new("Take", TrackKind::Audio, 0, nullptr);
    p.tracks.push_back(std::move(audio));
    p.tracks.push_back(note_track("Kit", {note_clip(0, 32, {note(36, 15, 2)})}, "drums"));
    p.tracks.push_back(note_track("Bass", {note_clip(0, 32, {note(40, 0, 20)})}));
    // The indexes choose which tracks go into the bundle; 0, the audio track, is left out.
    const std::vector<std::size_t> all = {1, 2};

    // From beat 8: the point at 4 sets the first tempo, 16 lands on 3,840, tempo 10 is written 20.
    auto multi = bundle_smf_bytes(p, all, 8, false);
    ASSERT_TRUE(multi.has_value() && multi->has_value());
    // The kit's note from 15 to 17 lands on 7 * 480 = 3360 and 9 * 480 = 4320. The bass note began
    // before beat 8, so it starts at 0 and ends at 12 * 480 = 5760.
    const std::vector<Lines> want = {
        {"0 name Song", "0 tempo 666666", "3840 tempo 400000", "5760 tempo 3000000", "5760 end"},
        {"0 name Kit", "3360 on 9 36 127", "4320 off 9 36 0"},
        {"0 name Bass", "0 on 0 40 127", "5760 off 0 40 0", "5760 end"}};
    auto tracks = read_back(**multi, 1);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0], want[0]);
    // The kit's track is compared line by line, as the expected list leaves out its end line.
    EXPECT_EQ(tracks[1][0], want[1][0]);
    EXPECT_EQ(tracks[1][1], want[1][1]);
    EXPECT_EQ(tracks[2], want[2]);

    // From beat 0, the format-0 file of one track: the project file's notes at the same ticks,
    // the tempo events merged among them.
    const std::size_t kit = 1;
    auto single = bundle_smf_bytes(p, std::span(&kit, 1), 0, true);
    ASSERT_TRUE(single.has_value() && single->has_value());
    // The one track carries both names, the song's first and then its own. The tempo change at
    // beat 16 is tick 7680, between the kit note's start at 7200 and its release at 8160.
    EXPECT_EQ(read_back(**single, 0),
              (std::vector<Lines>{{"0 name Song", "0 tempo 600000", "0 name Kit",
                                   "1920 tempo 666666", "7200 on 9 36 127", "7680 tempo 400000",
                                   "8160 off 9 36 0", "9600 tempo 3000000", "9600 end"}}));
}

TEST(BundleMidi, ChannelsCountOnlyMelodicTracksWithNotes) {
    Project p;
    std::vector<std::size_t> all;
    p.tracks.push_back(note_track("Kit", {note_clip(0, 1, {note(36, 0, 1)})}, "drums"));
    p.tracks.push_back(note_track("Empty", {note_clip(0, 1, {})}));
    for (int i = 0; i < 17; ++i)
        p.tracks.push_back(note_track(fmt::format("T{}", i), {note_clip(0, 1, {note(60, 0, 1)})}));
    for (std::size_t i = 0; i < p.tracks.size(); ++i) all.push_back(i);
    auto bytes = bundle_smf_bytes(p, all, 0, false);
    ASSERT_TRUE(bytes.has_value() && bytes->has_value());
    auto tracks = read_back(**bytes, 1);
    ASSERT_EQ(tracks.size(), 19u);  // the tempo track, the kit and 17 melodic tracks
    EXPECT_EQ(tracks[1][1], "0 on 9 36 127");
    // The channel is the melodic count modulo 16, with 9 moved to 10. So the counts 9 and 10 both
    // give 10, and the seventeenth track, count 16, comes round to 0.
    const int channels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 10, 11, 12, 13, 14, 15, 0};
    // The tempo track and the kit come first, hence the offset of 2; the empty track has no place
    // in the file and takes no channel.
    for (std::size_t i = 0; i < 17; ++i)
        EXPECT_EQ(tracks[i + 2][1], fmt::format("0 on {} 60 127", channels[i])) << i;
}

// The insertion sort with its budget gives the merge sort's order, nearly in order or far from it.
TEST(BundleMidi, EventSortEqualsStableSort) {
    // The spread is how far a release may land behind its note. With 4 the list is nearly in order
    // already; with 100000 events must travel far, which is the case the sort's budget is there
    // for.
    for (const std::uint32_t spread : {4u, 100000u}) {
        std::vector<SmfNoteEvent> events;
        std::uint32_t seed = 7;
        for (std::uint32_t n = 0; n < 5000; ++n) {
            // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same events on
            // every run, so a failure can be repeated.
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t on = n * 2;
            // Shifting by 25 leaves the upper 7 bits, a key from 0 to 127.
            events.push_back({on, 1, std::uint8_t(seed >> 25), 100});
            events.push_back({on + 1 + (seed >> 8) % spread, 0, std::uint8_t(seed >> 25), 0});
        }
        std::vector<SmfNoteEvent> want = events;
        std::stable_sort(want.begin(), want.end(),
                         [](const SmfNoteEvent& a, const SmfNoteEvent& b) {
                             // At equal ticks a release (0) sorts before a start (1). Events equal
                             // in both keep the order they were added in, and the key comparison
                             // below would show a sort that mixed them up.
                             return a.tick != b.tick ? a.tick < b.tick : a.on < b.on;
                         });
        smf_sort_events(events);
        ASSERT_EQ(events.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(events[i].tick, want[i].tick) << spread << " " << i;
            ASSERT_EQ(events[i].on, want[i].on) << spread << " " << i;
            ASSERT_EQ(events[i].key, want[i].key) << spread << " " << i;
        }
    }
}

TEST_F(MidiExportFiles, BundleFileWrittenOnlyWithNotes) {
    Project p;
    p.tracks.push_back(note_track("Lead", {note_clip(0, 4, {note(60, 0, 1)})}));
    const std::size_t i = 0;
    const std::string out = path("a.mid");
    // The note ends at beat 1, so nothing sounds from beat 8 on: the answer is false without an
    // error, and no file appears.
    EXPECT_EQ(write_bundle_smf(out, p, std::span(&i, 1), 8, false), Result<bool>(false));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(write_bundle_smf(out, p, std::span(&i, 1), 0, false), Result<bool>(true));
    EXPECT_EQ(write_bundle_smf(dir_.string(), p, std::span(&i, 1), 0, true).error(),
              dir_.string() + ": Is a directory (os error 21)");
    // The checks above have already run by this point; only the reading by an independent library
    // is skipped when it isn't installed.
    if (!have_program("/usr/bin/python3") ||
        run_command_output("/usr/bin/python3 -c 'import mido' 2>/dev/null").second != 0)
        GTEST_SKIP() << "python3-mido is not installed";
    const auto [text, status] = run_command_output(
        fmt::format("/usr/bin/python3 -c \"import mido; f = mido.MidiFile('{}'); "
                    "print(f.type, f.ticks_per_beat, len(f.tracks), "
                    "[(m.type, m.channel, m.time) for m in f.tracks[1] if not m.is_meta])\"",
                    out));
    EXPECT_EQ(status, 0);
    // The file has format 1 and two tracks, since the call that wrote it passed false as its last
    // argument. The library gives times as distances, so 480 is the length of the one-beat note.
    EXPECT_EQ(text, "1 480 2 [('note_on', 0, 0), ('note_off', 0, 480)]\n");
}

}  // namespace
}  // namespace zunt::daw
