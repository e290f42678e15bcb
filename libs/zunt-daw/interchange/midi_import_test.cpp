// The MIDI import's controller lanes as players sound them, its bounds on what a file makes, and
// its reading of damaged and SMPTE-timed files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "music_import.hpp"
#include "zunt/music/midi_builder.hpp"

namespace zunt::daw {
namespace {

using music::testing::midi_file;
using music::testing::MidiTrack;
using music::testing::smpte_division;

ImportedSong read_song(const std::vector<MidiTrack>& tracks, std::uint16_t division = 480) {
    auto song = import_smf(midi_file(1, division, tracks));
    EXPECT_TRUE(song) << song.error();
    return song ? std::move(*song) : ImportedSong{};
}

// What a lane plays at a beat: its value as the engine reads it, or `level` without points.
float lane_played(const std::vector<AutoPoint>& lane, float level, double beat) {
    return lane.empty() ? level : lane_value_at(AutoLane{"", lane}, beat).value();
}

// A channel holds a controller's value from its event to the next, and sounds the controller's
// default (centre bend, volume 100, centre pan) before the first, as timidity and fluidsynth do.
TEST(MidiImportLanes, ValuesHeldUntilTheNextEvent) {
    constexpr std::uint8_t kUp[] = {0xE0, 0x7F, 0x7F};  // bend to the top: 0.99994
    struct Probe {
        double beat;
        float bend, volume, pan;
    };
    struct Case {
        const char* what;
        MidiTrack events;  // at 480 ticks a beat, on channel 0
        std::vector<Probe> probes;
    };
    const float top = static_cast<float>((16383 - 8192) / 8192.0 * 0.5 + 0.5);
    const Case cases[] = {
        {"bend up at beat 1, centre at beat 3",
         MidiTrack{}.raw(480, {kUp[0], kUp[1], kUp[2]}).raw(960, {0xE0, 0, 64}),
         {{0.25, 0.5f, 1, 0},
          {0.999, 0.5f, 1, 0},
          {1, top, 1, 0},
          {2.25, top, 1, 0},
          {2.75, top, 1, 0},
          {3, 0.5f, 1, 0},
          {3.5, 0.5f, 1, 0}}},
        {"volume 127 at beat 0, 20 at beat 2",
         MidiTrack{}.raw(0, {0xB0, 7, 127}).raw(960, {0xB0, 7, 20}),
         {{0, 0.5f, 1.27f, 0}, {1.99, 0.5f, 1.27f, 0}, {2, 0.5f, 0.2f, 0}, {3, 0.5f, 0.2f, 0}}},
        {"pan hard left at beat 2 only: centre before",
         MidiTrack{}.raw(960, {0xB0, 10, 1}),
         {{0, 0.5f, 1, 0}, {1.999, 0.5f, 1, 0}, {2, 0.5f, 1, -1}, {4, 0.5f, 1, -1}}},
        {"expression halves the level at beat 1",
         MidiTrack{}.raw(480, {0xB0, 11, 64}),
         {{0.5, 0.5f, 1, 0}, {1, 0.5f, 64 / 127.0f, 0}}},
        {"events at one beat: the last counts",
         MidiTrack{}.raw(480, {0xB0, 10, 127}).raw(0, {0xB0, 10, 64}).raw(0, {0xB0, 10, 1}),
         {{0.9, 0.5f, 1, 0}, {1, 0.5f, 1, -1}, {3, 0.5f, 1, -1}}},
    };
    for (const Case& c : cases) {
        // A note from tick 0, left open to the end of the track.
        MidiTrack one;
        one.on(0, 0, 60, 100);
        one.bytes.insert(one.bytes.end(), c.events.bytes.begin(), c.events.bytes.end());
        one.end(1920);
        const ImportedSong song = read_song({one});
        ASSERT_EQ(song.tracks.size(), 1u) << c.what;
        const ImportedTrack& tr = song.tracks[0];
        for (const Probe& p : c.probes) {
            EXPECT_FLOAT_EQ(lane_played(tr.pitch_lane, 0.5f, p.beat), p.bend)
                << c.what << " " << p.beat;
            EXPECT_FLOAT_EQ(lane_played(tr.volume_lane, tr.level, p.beat), p.volume)
                << c.what << " " << p.beat;
            EXPECT_FLOAT_EQ(lane_played(tr.pan_lane, tr.pan, p.beat), p.pan)
                << c.what << " " << p.beat;
        }
    }
}

// A value sent again stays a point of its lane, and a file without controller events has none.
TEST(MidiImportLanes, HoldPointsKept) {
    MidiTrack t;
    t.on(0, 0, 60, 100).raw(480, {0xB0, 10, 1}).raw(480, {0xB0, 10, 1}).raw(480, {0xB0, 10, 127});
    const ImportedTrack held = read_song({t.end(480)}).tracks.at(0);
    const std::vector<std::pair<double, float>> want = {{0, 0},  {1, 0},  {1, -1},
                                                        {2, -1}, {3, -1}, {3, 1}};
    ASSERT_EQ(held.pan_lane.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(held.pan_lane[i].beat, want[i].first) << i;
        EXPECT_EQ(held.pan_lane[i].value, want[i].second) << i;
    }
    EXPECT_EQ(held.pan, 0.0f);  // at the first note
    MidiTrack plain;
    const ImportedTrack none = read_song({plain.on(0, 0, 60, 100).end(480)}).tracks.at(0);
    EXPECT_TRUE(none.volume_lane.empty());
    EXPECT_TRUE(none.pan_lane.empty());
    EXPECT_TRUE(none.pitch_lane.empty());
}

// An SMPTE file counts time in frames: its tempo events change nothing, as players hear it.
TEST(MidiImportFiles, SmpteFilesIgnoreTempoEvents) {
    MidiTrack t;  // 25 frames of 40 ticks: 1000 ticks a second, read as 500 a beat at 120
    t.tempo(0, 1'000'000).on(1000, 0, 64, 100).off(500, 0, 64).end();
    const auto song = import_smf(midi_file(0, smpte_division(25, 40), {t}));
    ASSERT_TRUE(song) << song.error();
    EXPECT_FALSE(song->tempo);
    EXPECT_TRUE(song->tempo_map.empty());
    ASSERT_EQ(song->tracks.at(0).notes.size(), 1u);
    EXPECT_EQ(song->tracks[0].notes[0].start, 2.0);  // 1.0 s at 120 beats per minute
}

// A chunk that runs past the end of the file gives the events it holds, and the song says it
// was cut short; an event cut in two is left out.
TEST(MidiImportFiles, ChunkPastTheEndOfTheFile) {
    MidiTrack first;
    first.on(0, 0, 60, 100).off(480, 0, 60).end();
    MidiTrack cut;
    cut.on(0, 1, 62, 100).off(480, 1, 62).on(0, 1, 64, 100);
    std::vector<std::uint8_t> bytes = midi_file(1, 480, {first, cut});
    bytes[14 + 8 + first.bytes.size() + 7] += 40;  // the second chunk claims 40 more bytes
    for (const std::size_t drop : {0, 1}) {
        SCOPED_TRACE(drop);
        const std::vector<std::uint8_t> file(bytes.begin(), bytes.end() - drop);
        const auto song = import_smf(file);
        ASSERT_TRUE(song) << song.error();
        ASSERT_EQ(song->tracks.size(), 2u);
        EXPECT_EQ(song->tracks[0].notes.size(), 1u);
        // The last note-on, whole, is left open to the end; cut in two, it is not there.
        EXPECT_EQ(song->tracks[1].notes.size(), drop == 0 ? 2u : 1u);
        EXPECT_EQ(song->left_out, std::vector<std::string>{"the file was cut short"});
    }
    // A file that is whole says nothing.
    EXPECT_TRUE(import_smf(midi_file(1, 480, {first, cut})).value().left_out.empty());
}

// Sounds past the tracks a song keeps are left out as they are met, in file order over the MIDI
// tracks, and their notes still pair with their own note-offs; the song says how many were left.
TEST(MidiImportBounds, SoundsPastTheTrackLimitLeftOut) {
    // 200 sounds in each of two MIDI tracks: programs 0..127 of bank 0, then 72 of bank 1.
    const auto sounds = [](MidiTrack& t) {
        for (int s = 0; s < 200; ++s) {
            if (s % 128 == 0) t.raw(0, {0xB0, 0, static_cast<std::uint8_t>(s / 128)});
            t.raw(0, {0xC0, static_cast<std::uint8_t>(s % 128)}).on(0, 0, 40, 100).off(1, 0, 40);
        }
    };
    MidiTrack first, second;
    sounds(first);
    sounds(second);
    // Past the limit: a left-out note-on of key 60, then a kept one; the first note-off ends the
    // left-out note, the second the kept one (three beats long).
    second.raw(0, {0xB0, 0, 0}).raw(0, {0xC0, 100}).on(0, 0, 60, 100);  // a new sound: left out
    second.raw(0, {0xC0, 0}).on(480, 0, 60, 100);                       // bank 0 program 0: kept
    second.off(480, 0, 60).off(960, 0, 60).end();
    const ImportedSong song = read_song({first.end(), second});
    ASSERT_EQ(song.tracks.size(), kMostSongTracks);
    EXPECT_EQ(song.tracks[199].name, "Clarinet");   // bank 1 program 71: the first's last
    const ImportedTrack& piano = song.tracks[200];  // the second track's first sound
    ASSERT_EQ(piano.notes.size(), 2u);
    EXPECT_EQ(piano.notes[1].key, 60);
    EXPECT_DOUBLE_EQ(piano.notes[1].length, 3.0);
    EXPECT_EQ(song.left_out,
              std::vector<std::string>{"145 note(s) of sounds past 256 tracks left out"});
}

std::vector<std::uint8_t> never_closed_notes(std::size_t count) {
    MidiTrack t;
    t.on(0, 0, 60, 100);
    for (std::size_t i = 1; i < count; ++i) t.bytes.insert(t.bytes.end(), {0x00, 60, 100});
    return midi_file(0, 480, {t.end()});
}

// Under an address-space limit, a file whose notes outgrow the room fails with its message
// instead of ending the program. The import runs in a child process that takes the limit.
TEST(MidiImportBounds, AllocationFailureIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#else
    const std::vector<std::uint8_t> bytes = never_closed_notes(3'000'000);  // 9 MB
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    ASSERT_GT(pages, 0);
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                         (rlim_t{48} << 20);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit room{limit, limit};
        if (setrlimit(RLIMIT_AS, &room) != 0) _exit(3);
        const auto song = import_smf(bytes);
        _exit(song ? 0 : song.error() == "midi parse: out of memory" ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
#endif
}

}  // namespace
}  // namespace zunt::daw
