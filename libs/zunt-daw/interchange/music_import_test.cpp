/*
 * These tests build modules, project files and MIDI files as bytes in memory, run them through
 * import_music_file, and compare the resulting song or error text with values worked out by hand
 * or by a simple model. The MIDI tests chain events whose first argument is the delta in ticks
 * from the event before, with 480 ticks to a beat unless a test passes another division. Some
 * tests touch state outside themselves: the TMPDIR variable, the allocation counters and the note
 * step pointer. Each of those has to be set just before the call it measures and put back
 * afterwards, or later tests would see it.
 */
#include "music_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tracker_builders.hpp"
#include "zunt/daw/gm_program_names.hpp"
#include "zunt/daw/midi_export.hpp"
#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/midi_builder.hpp"

namespace zunt::daw {
namespace {

using music::testing::midi_file;
using music::testing::MidiTrack;
using music::testing::smpte_division;

// Text that would run past `size` is cut, so a buffer never grows beyond the size a case asks for.
// filled(1084, 1080, "M.K.") puts the tag in the very last four bytes, the shortest buffer that
// holds it whole at that offset.
std::vector<std::uint8_t> filled(std::size_t size, std::size_t at, std::string_view text) {
    std::vector<std::uint8_t> out(size, 0);
    for (std::size_t i = 0; i < text.size() && at + i < size; ++i) out[at + i] = text[i];
    return out;
}

// The file name is the same for every case, so only the bytes can decide the format. Success
// becomes the text "(imported)", which lets one table column hold both outcomes.
std::string error_of(const std::vector<std::uint8_t>& bytes) {
    auto song = import_music_file("song.bin", bytes);
    return song ? "(imported)" : song.error();
}

TEST(MusicImportEntry, FormatTestsInOrder) {
    auto flhd_past_end = filled(40, 0, "FLhd");
    // Byte 4 starts the header length. With 8 bytes of tag and length before the header, 200 would
    // put the data chunk at 208, far beyond these 40 bytes.
    flhd_past_end[4] = 200;  // header length past the end
    auto flhd_other_tag = filled(40, 0, "FLhd");
    // 8 bytes of tag and length plus a 6-byte header put the next chunk at 14. The zeros there are
    // not the expected tag.
    flhd_other_tag[4] = 6;  // "FLdt" expected at 14
    auto flhd_ok = flhd_other_tag;
    // The tag is now in place while the bytes behind it stay zero, so the file is recognised as a
    // project and fails later, for having no content.
    for (int i = 0; i < 4; ++i) flhd_ok[14 + i] = "FLdt"[i];
    const std::string tracker = "(imported)";  // a module without notes: an empty song
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;  // a prefix of the message
    };
    // Rows come in near pairs that fix the edge of each test: 48 bytes with "SCRM" at 44 go to the
    // MIDI reader, 49 are a module, and "Extended Module:" needs its trailing blank to count.
    // "midi parse: " marks the files that no other format claimed, down to the empty one.
    const Case cases[] = {
        {filled(48, 44, "SCRM"), "midi parse: "},
        {filled(49, 44, "SCRM"), tracker},
        {filled(20, 0, "Extended Module: "), "bad XM channel count"},  // truncated: a module
        {filled(16, 0, "Extended Module:"), "midi parse: "},
        {filled(4, 0, "IMPM"), tracker},
        {filled(1084, 1080, "M.K."), tracker},
        {filled(1084, 1080, "01CH"), "midi parse: "},
        {flhd_past_end, "no FLdt data chunk"},
        {flhd_other_tag, "no FLdt data chunk"},
        {flhd_ok, "no notes or audio clips found in this project"},
        {filled(22, 0, "FLhd"), "midi parse: "},
        {{}, "midi parse: "},
        {filled(3, 0, "MO3"), "MO3 modules are compressed and cannot be read"},
        {filled(2, 0, "MO"), "midi parse: "},
        {filled(30, 0, "MThd"), "midi parse: "},
    };
    for (const Case& c : cases) {
        const std::string error = error_of(c.bytes);
        // Only the start is compared, because the rows for the MIDI reader leave the rest of its
        // message open.
        EXPECT_TRUE(error.starts_with(c.error)) << error << " for " << c.bytes.size() << " bytes";
    }
}

TEST(MusicImportEntry, TrackerSampleFolder) {
    const char* saved = std::getenv("TMPDIR");
    // Copied before the first setenv, since changing the environment may invalidate the pointer
    // getenv returned.
    const std::string before = saved ? saved : "";
    ::setenv("TMPDIR", "/var/tmp/", 1);
    // The slash that ends TMPDIR is not doubled in the joined path.
    EXPECT_EQ(tracker_sample_folder(), "/var/tmp/zididuroded-tracker");
    ::setenv("TMPDIR", "", 1);
    // An empty TMPDIR counts as none, the same as the unset one below.
    EXPECT_EQ(tracker_sample_folder(), "/tmp/zididuroded-tracker");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(tracker_sample_folder(), "/tmp/zididuroded-tracker");
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (saved) ::setenv("TMPDIR", before.c_str(), 1);
}

// 40 bytes that claim thousands of patterns, instruments and orders import as an empty song, and
// everything the import asks for on the way, freed or not, stays under 100 MB (it once held 3,376
// patterns of 64 x 64 cells: 553 MB).
TEST(MusicImportEntry, ClaimsOfATinyModuleCostLittle) {
    // Built before counting starts, so that the test's own buffer is not charged to the import.
    const std::vector<std::uint8_t> bytes = testing::it_forty_bytes_of_claims();
    testing_alloc::bytes() = 0;
    testing_alloc::counting() = true;
    auto song = import_music_file("claims.it", bytes, TrackerSampleFiles::Named);
    // Counting stops before the checks, which may allocate for their messages.
    testing_alloc::counting() = false;
    ASSERT_TRUE(song.has_value()) << song.error();
    EXPECT_TRUE(song->tracks.empty());
    if (testing_alloc::kCounts) {
        // Without this lower bound a counter that never ran would pass the upper one.
        EXPECT_GT(testing_alloc::bytes(), 0u);
        // 100 << 20 is 104,857,600 bytes.
        EXPECT_LT(testing_alloc::bytes(), std::size_t{100} << 20);
    }
}

// Modules of about 260 KB whose IT patterns are written only late in their 1,024 rows: at row
// 1,023 (245 patterns), or at rows 511 and 512, just past a doubling of 512 rows (510 patterns).
// Reading and playing them asks for a few megabytes in all (it once held 640 to 700 MB: every row
// up to the last one written, 40 bytes a cell, in blocks grown by doubling).
TEST(MusicImportEntry, ModulesWrittenLateInLongPatternsCostLittle) {
    // Rows count from 0, so 1023 is the last row of a 1,024-row pattern.
    const std::vector<unsigned> late = {1023}, past_doubling = {511, 512};
    for (const auto& [patterns, written] : {std::pair{245, late}, std::pair{510, past_doubling}}) {
        const std::vector<std::uint8_t> bytes = testing::it_written_at(patterns, 1024, written);
        // Zeroed on each pass, so the second module is measured alone and not on top of the first.
        testing_alloc::bytes() = 0;
        testing_alloc::counting() = true;
        auto song = import_music_file("late.it", bytes, TrackerSampleFiles::Named);
        testing_alloc::counting() = false;
        ASSERT_TRUE(song.has_value()) << song.error();
        if (testing_alloc::kCounts) {
            // 16 << 20 is 16,777,216 bytes, well under the hundreds of megabytes that storing
            // every row up to the last written one would take.
            EXPECT_LT(testing_alloc::bytes(), std::size_t{16} << 20);
        }
    }
}

// Writes the tracks as a format 1 file and imports it. A failed import is recorded as a test
// failure but does not stop the caller, which gets an empty song; callers therefore check the
// track count, or use at(), before they read a track.
ImportedSong imported(const std::vector<MidiTrack>& tracks, std::uint16_t division = 480) {
    auto song = import_music_file("t.mid", midi_file(1, division, tracks));
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // result that holds a song.
    EXPECT_TRUE(song) << song.error();
    return song ? std::move(*song) : ImportedSong{};
}

// A track that opens with a name event (FF 03) at tick 0. The length is written as one byte, so
// names must stay under 128 bytes: a set top bit would mean that the length continues in the next
// byte. The track is left without an end so that callers can append events.
MidiTrack named(std::string_view name) {
    MidiTrack t;
    t.bytes = {0x00, 0xFF, 0x03, static_cast<std::uint8_t>(name.size())};
    t.bytes.insert(t.bytes.end(), name.begin(), name.end());
    return t;
}

// Besides both ends of the table this checks names that the track naming tests rely on. The
// function, unlike the array, accepts a number past 127 and answers with the first name.
TEST(GmProgramNames, Ends) {
    EXPECT_EQ(gm_program_names[0], "Acoustic Grand Piano");
    EXPECT_EQ(gm_program_names[73], "Flute");
    EXPECT_EQ(gm_program_names[80], "Square Lead");
    EXPECT_EQ(gm_program_names[127], "Gunshot");
    EXPECT_EQ(gm_program_name(128), "Acoustic Grand Piano");
}

// In beats, key 62 starts at 1.0 and 1.5 and is released at 2.0 and 3.0; key 72 starts at 3.0 and
// the track ends 960 ticks later, at 5.0.
TEST(MidiImport, NotePairing) {
    MidiTrack t;
    // A note of no length would be lost to the ear and the eye, so it is expected at the shortest
    // length, 0.05 beats.
    t.on(0, 0, 60, 127).off(0, 0, 60);          // same tick: 0.05 beats
    t.on(480, 0, 62, 64).on(240, 0, 62, 100);   // one key twice
    t.off(240, 0, 62).raw(480, {0x90, 62, 0});  // note on at 0 ends the second
    t.off(0, 0, 70);                            // no such note: ignored
    t.on(0, 0, 72, 90).end(960);                // left open: ends with its track
    const ImportedSong song = imported({t});
    ASSERT_EQ(song.tracks.size(), 1u);
    const auto& n = song.tracks[0].notes;
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[0].start, 0.0);
    EXPECT_EQ(n[0].length, 0.05);
    EXPECT_FLOAT_EQ(n[0].velocity, 1.0f);
    EXPECT_EQ(n[1].key, 62);
    EXPECT_EQ(n[1].start, 1.0);
    EXPECT_EQ(n[1].length, 1.0);  // the first note-off ends the first note-on
    // Velocities are scaled by 127, so 127 gives exactly 1 and 64 gives about 0.504.
    EXPECT_FLOAT_EQ(n[1].velocity, 64 / 127.0f);
    EXPECT_EQ(n[2].start, 1.5);
    EXPECT_EQ(n[2].length, 1.5);
    EXPECT_EQ(n[3].key, 72);
    EXPECT_EQ(n[3].length, 2.0);
    EXPECT_EQ(n[3].lyric, "");
    EXPECT_EQ(n[3].cutoff, 0.5f);
    EXPECT_EQ(song.length_beats, 5.0);
    // With no tempo event in the file, the song states no tempo at all instead of a default of
    // 120.
    EXPECT_FALSE(song.tempo);
    EXPECT_TRUE(song.tempo_map.empty());
    // Without a program change the channel plays program 0, and its name stands in for the missing
    // track name; `named` tells the two sources apart.
    EXPECT_EQ(song.tracks[0].name, "Acoustic Grand Piano");
    EXPECT_FALSE(song.tracks[0].named);
}

// Note-offs end the oldest open note of their key, and cost the same however many are open:
// 20,000 note-ons of one key, then their note-offs, each note as long as the others.
TEST(MidiImport, StackedNotesEndOldestFirst) {
    constexpr std::uint32_t kStacked = 20'000;
    MidiTrack t;
    // Note-on i falls on tick i, and the note-offs below follow from tick 20,000 on, so note-off i
    // falls on tick 20,000 + i. Oldest first, each note lasts 20,000 ticks; newest first, the
    // lengths would run from 1 to 39,999.
    for (std::uint32_t i = 0; i < kStacked; ++i) t.on(i == 0 ? 0 : 1, 0, 60, 100);
    for (std::uint32_t i = 0; i < kStacked; ++i) t.off(1, 0, 60);
    std::uint64_t steps = 0;
    // The pointer refers to a local variable, so it has to be cleared before this test returns, or
    // later imports would write through a dangling pointer.
    import_note_steps_for_tests = &steps;
    const ImportedSong song = imported({t.end()});
    import_note_steps_for_tests = nullptr;
    ASSERT_EQ(song.tracks.size(), 1u);
    const auto& n = song.tracks[0].notes;
    ASSERT_EQ(n.size(), kStacked);
    // A stride of 997 samples about twenty notes across the whole range, which is enough to show a
    // wrong order.
    for (std::uint32_t i = 0; i < kStacked; i += 997) {
        EXPECT_EQ(n[i].start, i / 480.0);
        EXPECT_EQ(n[i].length, kStacked / 480.0) << i;
    }
    // Two steps a note, 40,000 in all. The bound grows in line with the notes, so a search through
    // all open notes at each note-off would break it.
    EXPECT_LE(steps, 2 * kStacked);
}

// Random note-ons and note-offs (and note-ons of velocity 0) on two keys pair as one queue per
// key does: the oldest open note ends first, notes left open end with the track.
TEST(MidiImport, NotesPairAsAQueuePerKey) {
    struct Open {
        std::uint64_t start;
        std::uint8_t velocity;
    };
    struct Done {
        std::uint64_t start, end;
        std::uint8_t key, velocity;
    };
    // A fixed seed gives the same events on every run, so a failure can be repeated.
    std::uint32_t seed = 7;
    const auto next = [&](std::uint32_t n) {
        // Unsigned arithmetic wraps at 2^32, which this generator relies on. The low bits of such
        // a generator repeat after short periods, so the low eight are shifted out before the
        // remainder is taken.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    MidiTrack t;
    // The model that the import is compared with: one queue of open notes per key, filled at the
    // back and emptied from the front.
    std::deque<Open> open[2];
    std::vector<Done> done;
    std::uint64_t tick = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::uint32_t delta = next(4);
        tick += delta;
        const std::uint8_t k = next(2), key = 60 + k;
        // Slightly more note-ons than note-offs, so notes pile up on both keys and some are likely
        // to be still open at the end.
        if (next(100) < 55) {
            // Runs from 1 to 127 and skips 0, because a note-on of velocity 0 would be a note-off.
            const auto velocity = static_cast<std::uint8_t>(1 + i % 127);
            t.on(delta, 0, key, velocity);
            open[k].push_back({tick, velocity});
            continue;
        }
        // Both spellings of a note-off are mixed at random and must act alike.
        if (next(2))
            t.off(delta, 0, key);
        else
            t.on(delta, 0, key, 0);
        // The note-off is already in the track at this point; with nothing open the import has to
        // ignore it, so the model records no note.
        if (open[k].empty()) continue;
        done.push_back({open[k].front().start, tick, key, open[k].front().velocity});
        open[k].pop_front();
    }
    // What is still queued ends at the tick of the last event, where the track ends.
    for (std::uint8_t k = 0; k < 2; ++k)
        for (const Open& o : open[k])
            done.push_back({o.start, tick, std::uint8_t(60 + k), o.velocity});
    // The model gathers notes in the order they end, while the song lists them by start. Stable
    // sorting keeps notes with one start in the order they ended, and the comparison by index
    // below requires the same order from the import.
    std::ranges::stable_sort(done, {}, &Done::start);
    const ImportedSong song = imported({t.end()});
    ASSERT_EQ(song.tracks.size(), 1u);
    const auto& n = song.tracks[0].notes;
    ASSERT_EQ(n.size(), done.size());
    for (std::size_t i = 0; i < n.size(); ++i) {
        const Done& d = done[i];
        EXPECT_EQ(n[i].start, d.start / 480.0) << i;
        // Deltas are at most 3 ticks, so many notes are shorter than 24 ticks, which is 0.05
        // beats, and are expected at that minimum.
        EXPECT_EQ(n[i].length, std::max((d.end - d.start) / 480.0, 0.05)) << i;
        EXPECT_EQ(n[i].key, d.key) << i;
        // Divided as double and then narrowed, since the comparison is exact and a division in
        // float could round differently.
        EXPECT_EQ(n[i].velocity, static_cast<float>(d.velocity / 127.0)) << i;
    }
}

// Controller 64 goes down at beat 0, the key is released at beat 1 and the pedal at beat 2. A
// melodic channel holds the note to beat 2; channel 9, the drums, ignores the pedal and ends it at
// beat 1.
TEST(MidiImport, SustainPedal) {
    for (std::uint8_t ch : {0, 9}) {
        MidiTrack t;
        t.raw(0, {static_cast<std::uint8_t>(0xB0 | ch), 64, 127});
        t.on(0, ch, 40, 100).off(480, ch, 40);
        t.raw(480, {static_cast<std::uint8_t>(0xB0 | ch), 64, 0}).end();
        const ImportedSong song = imported({t});
        ASSERT_EQ(song.tracks.size(), 1u);
        EXPECT_EQ(song.tracks[0].notes[0].length, ch == 9 ? 1.0 : 2.0) << int{ch};
        EXPECT_EQ(song.tracks[0].melodic, ch != 9);
        EXPECT_EQ(song.tracks[0].name, ch == 9 ? "Drums" : "Acoustic Grand Piano");
    }
}

// One track on channel 2 splits into one imported track per program, in the order the programs
// first play. Where a name is shared by several programs, each gets its program name in
// parentheses. With one program "Solo" stays as it is, while "flute" still gets the parenthesis.
TEST(MidiImport, TracksByProgramAndBankNamed) {
    struct Case {
        std::string track_name;
        std::vector<std::uint8_t> programs;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"Lead", {81, 80}, {"Lead (Saw Lead)", "Lead (Square Lead)"}},
        {"flute", {73}, {"flute (Flute)"}},
        {"Solo", {73}, {"Solo"}},
        {"", {73, 81, 73}, {"Flute", "Saw Lead"}},  // a program used again joins its group
    };
    for (const Case& c : cases) {
        MidiTrack t = c.track_name.empty() ? MidiTrack{} : named(c.track_name);
        // The program change comes right before its note, so each program has a note to its name.
        for (std::uint8_t p : c.programs) t.raw(0, {0xC2, p}).on(0, 2, 60, 100).off(480, 2, 60);
        const ImportedSong song = imported({t.end()});
        std::vector<std::string> got;
        for (const auto& track : song.tracks) got.push_back(track.name);
        EXPECT_EQ(got, c.names) << c.track_name;
        ASSERT_FALSE(song.tracks.empty());
        // The first track belongs to the first program used, even where that has the higher
        // number, as with 81 before 80.
        EXPECT_EQ(song.tracks[0].program, c.programs[0]);
        EXPECT_EQ(song.tracks[0].channel, 2);
        EXPECT_EQ(song.tracks[0].named, !c.track_name.empty());
    }
}

// On channel 9 a program change picks another kit but keeps the track, while a bank change opens a
// second one. The bank counts from the next note on, with no program change after it.
TEST(MidiImport, DrumGroupsByBankAlone) {
    MidiTrack t;
    t.raw(0, {0xC9, 0}).on(0, 9, 36, 100).off(120, 9, 36);
    t.raw(0, {0xC9, 25}).on(0, 9, 38, 100).off(120, 9, 38);    // another kit: the same track
    t.raw(0, {0xB9, 0, 1}).on(0, 9, 42, 100).off(120, 9, 42);  // a bank change: a second one
    // A name alone makes no track; only notes do.
    const ImportedSong song = imported({named("Kit").end()});
    EXPECT_TRUE(song.tracks.empty());
    const ImportedSong drums = imported({t.end()});
    ASSERT_EQ(drums.tracks.size(), 2u);
    EXPECT_EQ(drums.tracks[0].name, "Drums");
    EXPECT_EQ(drums.tracks[0].notes.size(), 2u);
    EXPECT_EQ(drums.tracks[1].bank, 1);
    EXPECT_FALSE(drums.tracks[1].melodic);
}

// 25 frames a second of 40 ticks are 1,000 ticks a second, so at 120 beats a minute a beat of half
// a second takes 500 ticks. The note starts one beat in and lasts one beat.
TEST(MidiImport, TimeBases) {
    MidiTrack t;
    t.on(500, 0, 60, 100).off(500, 0, 60).end();
    const ImportedSong smpte = imported({t}, smpte_division(25, 40));  // 500 ticks a beat
    ASSERT_EQ(smpte.tracks.size(), 1u);
    EXPECT_EQ(smpte.tracks[0].notes[0].start, 1.0);
    EXPECT_EQ(smpte.tracks[0].notes[0].length, 1.0);
    // The reader refuses a time base of 0 ticks per quarter note.
    const auto zero = import_music_file("z.mid", midi_file(1, 0, {t}));
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error(), "midi parse: time division of zero");
}

// Tempo in beats a minute is 60,000,000 divided by the microseconds of a quarter note, so 400,000
// gives 150.
TEST(MidiImport, TempoMapMerged) {
    struct Case {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> tempos;  // (delta ticks, micros)
        std::vector<TempoPoint> map;
    };
    // 500,001 microseconds are so near 120 that the second point merges into the first. A first
    // change at beat 4 also sets the tempo from beat 0. In the last row the later of two changes
    // on one tick wins (100), the tempo of 0 microseconds is ignored, and the last change falls on
    // tick 960, beat 2.
    const Case cases[] = {
        {{{0, 500000}, {8 * 480, 500001}}, {{0, 120}}},
        {{{4 * 480, 400000}}, {{0, 150}, {4, 150}}},
        {{{0, 500000}, {0, 600000}, {480, 0}, {480, 400000}}, {{0, 100}, {2, 150}}},
    };
    for (const Case& c : cases) {
        MidiTrack t;
        for (auto [delta, micros] : c.tempos) t.tempo(delta, micros);
        MidiTrack notes;
        notes.on(0, 0, 60, 100).off(480, 0, 60).end();
        // The tempos stand in a track of their own, yet apply to the notes of the other one.
        const ImportedSong song = imported({t.end(), notes});
        ASSERT_EQ(song.tempo_map.size(), c.map.size());
        for (std::size_t i = 0; i < c.map.size(); ++i) {
            EXPECT_DOUBLE_EQ(song.tempo_map[i].beat, c.map[i].beat);
            EXPECT_DOUBLE_EQ(song.tempo_map[i].bpm, c.map[i].bpm);
        }
        ASSERT_TRUE(song.tempo);
        EXPECT_DOUBLE_EQ(*song.tempo, c.map[0].bpm);
    }
}

// The limit is tested at exactly full, with nothing reported, and at three over, where the surplus
// is counted in a message. The import itself still succeeds.
TEST(MidiImport, TempoMapHeldToWhatAProjectTakes) {
    struct Case {
        std::size_t changes;
        std::size_t kept;
        std::string left_out;
    };
    const Case cases[] = {
        {kMaxTempoPoints, kMaxTempoPoints, ""},
        {kMaxTempoPoints + 3, kMaxTempoPoints,
         "3 tempo change(s) left out: a project holds at most 100000 tempo points"},
    };
    for (const Case& c : cases) {
        MidiTrack t;
        // Neighbouring changes alternate between 120 and 150, so none of them can merge and each
        // one counts against the limit.
        for (std::size_t i = 0; i < c.changes; ++i)
            t.tempo(i == 0 ? 0 : 1, i % 2 ? 400000 : 500000);
        const ImportedSong song = imported({t.end()});
        EXPECT_EQ(song.tempo_map.size(), c.kept);
        const std::string said = song.left_out.empty() ? "" : song.left_out.back();
        EXPECT_EQ(said, c.left_out);
    }
}

TEST(MidiImport, TempoMapPlacedInTheProject) {
    // The points move with the song and stay in range; the first is the base's unless the base
    // could not take it.
    struct Case {
        const char* what;
        std::vector<TempoPoint> song;
        // `at` is the beat where the song is put down, added to the beat of each point; `base` is
        // the tempo the project already has.
        double at, base;
        std::vector<TempoPoint> placed;
    };
    // In the first row 120 is the base's own tempo, so that point is dropped, the others move 4
    // beats later, and 500 and 5 are held to 400 and 20. A base of 300 cannot stand for a song at
    // 320, so there the first point is kept. A first tempo of 10 is held to 20, which equals the
    // base, so it is dropped too.
    const Case cases[] = {
        {"the base plays the first point",
         {{0, 120}, {16, 90}, {32, 500}, {40, 5}},
         4,
         120,
         {{20, 90}, {36, 400}, {44, 20}}},
        {"a song faster than the base keeps its tempo from its start",
         {{0, 320}, {8, 160}},
         0,
         300,
         {{0, 320}, {8, 160}}},
        {"placed later, from where it starts", {{0, 320}, {8, 160}}, 4, 300, {{4, 320}, {12, 160}}},
        {"a first tempo past the map's range as its top", {{0, 450}}, 0, 300, {{0, 400}}},
        {"a first tempo below the range, as the base holds it",
         {{0, 10}, {4, 60}},
         0,
         20,
         {{4, 60}}},
        {"no map", {}, 4, 120, {}},
    };
    for (const Case& c : cases) {
        const auto placed = imported_tempo_map(c.song, c.at, c.base);
        ASSERT_EQ(placed.size(), c.placed.size()) << c.what;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // Exact comparison works here because sums of small whole numbers are exact in double.
            EXPECT_EQ(placed[i].beat, c.placed[i].beat) << c.what << " " << i;
            EXPECT_EQ(placed[i].bpm, c.placed[i].bpm) << c.what << " " << i;
        }
    }
}

TEST(MidiImport, LanesKeptAndDropped) {
    MidiTrack flat;  // volume 100 at full expression only, centred bends only
    // A bend of bytes 0 and 64 is 64 x 128 = 8,192, the centre. Values that never move need no
    // lane; the level and pan of the track carry them.
    flat.raw(0, {0xB0, 7, 100}).raw(0, {0xB0, 11, 127}).raw(0, {0xE0, 0, 64});
    flat.raw(480, {0xE0, 0, 64}).on(0, 0, 60, 100).off(480, 0, 60).end();
    // Copied out of the temporary song, so it outlives it; at() throws when there is no track,
    // which fails the test.
    const ImportedTrack a = imported({flat}).tracks.at(0);
    EXPECT_TRUE(a.volume_lane.empty());
    EXPECT_TRUE(a.pitch_lane.empty());
    EXPECT_TRUE(a.pan_lane.empty());
    EXPECT_EQ(a.level, 1.0f);
    EXPECT_EQ(a.pan, 0.0f);

    MidiTrack moving;  // a bend sweep back to centre, pan moves, volume falls; bend range 12
    // Controllers 101 and 100 at 0 select the bend range, and controller 6 then sets it, here to
    // 12. The selection has to come before the value.
    moving.raw(0, {0xB0, 101, 0}).raw(0, {0xB0, 100, 0}).raw(0, {0xB0, 6, 12});
    moving.raw(0, {0xB0, 10, 0}).raw(0, {0xB0, 7, 127});
    moving.on(0, 0, 60, 100).raw(240, {0xE0, 0x7F, 0x7F}).raw(240, {0xE0, 0, 64});
    moving.raw(0, {0xB0, 10, 127}).raw(480, {0xB0, 7, 50}).off(0, 0, 60).end();
    const ImportedTrack b = imported({moving}).tracks.at(0);
    EXPECT_EQ(b.bend_range, 12.0f);
    // Steps: centre from beat 0, up at 0.5, back at 1.
    ASSERT_EQ(b.pitch_lane.size(), 5u);
    EXPECT_EQ(b.pitch_lane[0].value, 0.5f);
    EXPECT_EQ(b.pitch_lane[2].beat, 0.5);
    // The highest bend, 16,383, falls just short of a full 16,384, hence the tolerance.
    EXPECT_NEAR(b.pitch_lane[2].value, 1.0f, 1e-4);
    EXPECT_EQ(b.pitch_lane[4].beat, 1.0);
    EXPECT_EQ(b.pitch_lane[4].value, 0.5f);
    ASSERT_EQ(b.pan_lane.size(), 3u);
    EXPECT_EQ(b.pan_lane[0].value, -1.0f);
    EXPECT_EQ(b.pan, -1.0f);
    ASSERT_EQ(b.volume_lane.size(), 3u);
    // Volume 100 is level 1, so 127 gives 1.27 and the later 50 gives 0.5.
    EXPECT_FLOAT_EQ(b.level, 1.27f);
    EXPECT_FLOAT_EQ(b.volume_lane[1].value, 1.27f);
    EXPECT_FLOAT_EQ(b.volume_lane[2].value, 0.5f);
}

TEST(MidiImport, TrackNameCleaned) {
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow,
    // and "Ba" would be read as two more. Of the bytes after "Bass", the delete character goes,
    // the accented letter stays, the stray FF becomes U+FFFD, and the blanks and the control
    // character at the end are cut.
    MidiTrack t =
        named(std::string(" \t\x01"
                          "Bass\x7F\xC3\xA9\xFF \xC2\x85 "));
    t.raw(0, {0xFF, 0x03, 0x05, 'L', 'a', 't', 'e', 'r'});  // only the first name counts
    t.on(0, 1, 40, 100).off(480, 1, 40).end();
    const ImportedSong song = imported({t});
    ASSERT_EQ(song.tracks.size(), 1u);
    EXPECT_EQ(song.tracks[0].name, "Bass\u00e9\uFFFD");
    // A name that cleans to nothing lets a later one try.
    MidiTrack u = named("\x01\x02");
    u.raw(0, {0xFF, 0x03, 0x04, 'K', 'e', 'y', 's'}).on(0, 1, 40, 100).off(480, 1, 40).end();
    EXPECT_EQ(imported({u}).tracks.at(0).name, "Keys");
}

TEST(MidiImport, LaneCopiesBounded) {
    // 16,384 sounds on one channel, each with a note (256 of them kept), and a pan lane of
    // 65,999 points (33,000 values, each change a step of two points): every track would carry its
    // own copy of the lane.
    MidiTrack t;
    // Pan jumps between its two ends, so no value repeats and each one after the first adds two
    // points: 1 + 2 x 32,999 = 65,999.
    for (int i = 0; i < 33'000; ++i)
        t.raw(i == 0 ? 0 : 240, {0xB0, 10, static_cast<std::uint8_t>(i % 2 ? 127 : 0)});
    // 128 banks of 128 programs give the 16,384 sounds. With 256 tracks kept, the copies would
    // come to 256 x 65,999 = 16,895,744 points.
    for (int bank = 0; bank < 128; ++bank) {
        t.raw(0, {0xB0, 0, static_cast<std::uint8_t>(bank)});
        for (int program = 0; program < 128; ++program)
            t.raw(0, {0xC0, static_cast<std::uint8_t>(program)}).on(0, 0, 60, 100).off(1, 0, 60);
    }
    const auto song = import_music_file("many.mid", midi_file(0, 480, {t.end()}));
    // The whole import is refused; no song with shortened lanes comes back.
    ASSERT_FALSE(song);
    EXPECT_EQ(song.error(), "midi parse: too many automation points");
}

// Notes in a clip count from the start of the clip, so the note at 0.5 in the clip at beat 8 has
// to come back at 8.5. Both clips of the lead return as one list of notes.
TEST(MidiImport, ProjectExportReadsBack) {
    using testing::note;
    using testing::note_clip;
    Project p;
    p.bpm = 96;
    Track lead = track_new("Lead", TrackKind::Instrument, 0, nullptr);
    lead.instrument_kind = "synth";
    lead.clips = {note_clip(2, 4, {note(60, 0, 1, 0.5f), note(64, 0.25, 0.5), note(67, 1, 2)}),
                  note_clip(8, 2, {note(72, 0.5, 0.75)})};
    Track kit = track_new("Kit", TrackKind::Instrument, 0, nullptr);
    kit.instrument_kind = "drums";
    kit.clips = {note_clip(0, 1, {note(36, 0, 0.5), note(42, 0.5, 0.5)})};
    p.tracks.push_back(std::move(lead));
    p.tracks.push_back(std::move(kit));
    // value() throws if the export fails, so the import below never sees missing bytes.
    auto song = import_music_file("p.mid", project_smf_bytes(p).value());
    ASSERT_TRUE(song) << song.error();
    ASSERT_TRUE(song->tempo);
    EXPECT_DOUBLE_EQ(*song->tempo, 96.0);
    ASSERT_EQ(song->tracks.size(), 2u);
    EXPECT_EQ(song->tracks[0].name, "Lead");
    EXPECT_EQ(song->tracks[1].name, "Kit");
    EXPECT_FALSE(song->tracks[1].melodic);
    struct Want {
        std::size_t track;
        std::uint8_t key;
        double start, length;
    };
    const Want want[] = {{0, 60, 2, 1},      {0, 64, 2.25, 0.5}, {0, 67, 3, 2},
                         {0, 72, 8.5, 0.75}, {1, 36, 0, 0.5},    {1, 42, 0.5, 0.5}};
    // The next note to compare in each track; the rows are in start order within a track, so one
    // pass covers both.
    std::size_t at[2] = {0, 0};
    for (const Want& w : want) {
        const auto& notes = song->tracks[w.track].notes;
        ASSERT_LT(at[w.track], notes.size());
        const Note& n = notes[at[w.track]++];
        EXPECT_EQ(n.key, w.key);
        EXPECT_DOUBLE_EQ(n.start, w.start);
        EXPECT_DOUBLE_EQ(n.length, w.length);
    }
    EXPECT_EQ(song->tracks[0].notes.size(), 4u);
    // The file stores velocity in 7 bits, so 0.5 can come back off by up to one step of 1/127.
    EXPECT_NEAR(song->tracks[0].notes[0].velocity, 0.5f, 1 / 127.0f);
    // The end of the last note, 8.5 + 0.75, and not the end of its clip at beat 10.
    EXPECT_DOUBLE_EQ(song->length_beats, 9.25);
}

}  // namespace
}  // namespace zunt::daw
