#include "songgen/import_describe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using testing::note;

// Sets three fields and leaves the others at their defaults; tests that need drums, a sampler or
// audio clips change the returned track.
ImportedTrack gm_track(std::string name, std::uint8_t program, std::vector<Note> notes) {
    ImportedTrack t;
    t.name = std::move(name);
    t.program = program;
    t.notes = std::move(notes);
    return t;
}

// Cuts at line breaks and drops them. Text behind the last break would not be in the result, so
// the check at the end fails if there is any.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    EXPECT_EQ(from, text.size()) << "the description ends with a line break";
    return lines;
}

TEST(NoteOverlap, ChordsAndBackToBackNotes) {
    const std::vector<Note> chord{note(60, 0, 1, 0.8f), note(64, 0, 1, 0.8f), note(67, 0, 1, 0.8f),
                                  note(71, 0, 1, 0.8f)};
    const NoteOverlap c = note_overlap_stats(chord);
    EXPECT_EQ(c.most, 4u);
    EXPECT_FLOAT_EQ(c.mean, 2.5f);  // (1 + 2 + 3 + 4) / 4

    // The first note ends at beat 1, exactly where the second starts, so this fails if starts are
    // ever sorted before ends.
    const std::vector<Note> back_to_back{note(60, 0, 1, 0.8f), note(62, 1, 1, 0.8f)};
    const NoteOverlap b = note_overlap_stats(back_to_back);
    EXPECT_EQ(b.most, 1u);
    EXPECT_FLOAT_EQ(b.mean, 1.0f);

    // Empty input must not divide by the number of starts.
    EXPECT_EQ(note_overlap_stats({}).most, 0u);
    EXPECT_EQ(note_overlap_stats({}).mean, 0.0f);
}

// 42 lines are the two header lines and the forty described parts; the last of those has index 39.
TEST(SongDescription, HeaderCountsEveryTrackButDescribesForty) {
    ImportedSong song;
    // 16.5 beats are 4.125 bars, which round up to the 5 in the header.
    song.length_beats = 16.5;
    for (int i = 0; i < 45; ++i) song.tracks.push_back(gm_track("T", 0, {}));
    const std::vector<std::string> lines = lines_of(flp_channel_description("big.mid", song));
    ASSERT_EQ(lines.size(), 42u);
    EXPECT_EQ(lines[0], "File: big.mid");
    EXPECT_EQ(lines[1], "Tempo: unknown BPM, length 5 bars, 45 parts.");
    EXPECT_EQ(lines[2], "Part 0: \"T\" - GM program 1 \"Acoustic Grand Piano\", no notes");
    EXPECT_EQ(lines.back().substr(0, 9), "Part 39: ");

    // Without any tracks the text is just the header, and the length is still one bar.
    ImportedSong empty;
    empty.tempo = 126.5;  // an exact half goes to the even neighbour
    EXPECT_EQ(flp_channel_description("e.mid", empty),
              "File: e.mid\nTempo: 126 BPM, length 1 bars, 0 parts.\n");
}

// One track for each way a part line can be worded, all in a song of 8 bars, so the density is the
// note count divided by 8.
TEST(SongDescription, PartLines) {
    ImportedSong song;
    song.tempo = 128;
    song.length_beats = 32;  // 8 bars

    // Each bar holds four notes of 4 beats that end where the next bar starts, so at most 4 sound
    // at once and the overlap mean is 2.5. The 32 sorted keys have 64 at index 16, the middle
    // register, and 32 / 8 = 4 a bar is sparse.
    std::vector<Note> pad;
    for (int bar = 0; bar < 8; ++bar)
        for (std::uint8_t k : {57, 60, 64, 67}) pad.push_back(note(k, bar * 4.0, 4, 0.5f));
    song.tracks.push_back(gm_track("Pad", 89, pad));

    // 48 notes in 8 bars are 6 a bar, "busy". At 0.1 beats they would be staccato if the track
    // were melodic.
    ImportedTrack kit = gm_track("Kit", 0, {});
    kit.melodic = false;
    kit.source_instrument = "FPC";
    for (int i = 0; i < 48; ++i) kit.notes.push_back(note(36, i * 0.5, 0.1, 1.0f));
    song.tracks.push_back(kit);

    // "Deep Bass" holds "ep", so the keyboards group answers before the bass group.
    ImportedTrack bass =
        gm_track("Bass", 38, {note(36, 0, 0.25, 0.8f), note(43, 0.25, 0.25, 0.8f)});
    // With two notes the median is the upper one, 43, which is still below the bass bound of 45.
    bass.source_instrument = "Deep Bass";
    song.tracks.push_back(bass);

    ImportedTrack audio = gm_track("Vox", 0, {});
    // The clips stay empty, since the line shows just how many there are.
    audio.audio_clips.resize(3);
    song.tracks.push_back(audio);

    ImportedTrack sample = gm_track("Hit", 0, {note(50, 0, 1, 0.8f), note(62, 4, 1, 0.8f)});
    // A sampler being present is enough to switch to the sample wording; program 0 is then not
    // mentioned.
    sample.sampler.emplace();
    sample.percussive = true;
    song.tracks.push_back(sample);

    ImportedTrack odd = gm_track("Odd", 0, {note(60, 0, 1, 0.8f)});
    // No plug-in group matches this name, so nothing in brackets follows it. A length of 1 beat
    // gets no articulation words either.
    odd.source_instrument = "Mystery";
    song.tracks.push_back(odd);

    const std::vector<std::string> lines = lines_of(flp_channel_description("song.mid", song));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "Tempo: 128 BPM, length 8 bars, 6 parts.");
    EXPECT_EQ(lines[2],
              "Part 0: \"Pad\" - GM program 90 \"Warm Pad\", middle register, chords of up to 4 "
              "notes, long sustained notes, sparse (32 notes, range A3-G4), avg velocity 0.50");
    // A drum track never names its plug-in nor gets articulation words.
    EXPECT_EQ(lines[3],
              "Part 1: \"Kit\" - drums (General MIDI percussion), bass register, single notes, "
              "busy (48 notes, range C2-C2), avg velocity 1.00");
    EXPECT_EQ(lines[4],
              "Part 2: \"Bass\" - GM program 39 \"Synth Bass 1\" played by the FL Studio plugin "
              "\"Deep Bass\" (keyboards), bass register, single notes, staccato, sparse (2 notes, "
              "range C2-G2), avg velocity 0.80");
    EXPECT_EQ(lines[5], "Part 3: \"Vox\" - audio samples (3 placements); no instrument is needed");
    EXPECT_EQ(lines[6],
              "Part 4: \"Hit\" - a drum / percussion sample (its own sample, played at different "
              "pitches for variety), 2 notes, range D3-D4");
    EXPECT_EQ(lines[7],
              "Part 5: \"Odd\" - GM program 1 \"Acoustic Grand Piano\" played by the FL Studio "
              "plugin \"Mystery\", middle register, single notes, sparse (1 notes, range C4-C4), "
              "avg velocity 0.80");
}

TEST(SongDescription, DensityAndRegisterBounds) {
    // 13 notes a bar is very busy, 12 only busy; median key 79 is very high.
    ImportedSong song;
    // Four beats are one bar, so the note count is also the density.
    song.length_beats = 4;
    std::vector<Note> busy, high;
    for (int i = 0; i < 13; ++i) busy.push_back(note(40, i * 0.25, 0.25, 0.8f));
    for (int i = 0; i < 12; ++i) high.push_back(note(79, i * 0.25, 0.25, 0.8f));
    song.tracks.push_back(gm_track("A", 0, busy));
    song.tracks.push_back(gm_track("B", 0, high));
    const std::vector<std::string> lines = lines_of(flp_channel_description("d.mid", song));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find("staccato, very busy (13 notes"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("very high register, single notes, staccato, busy (12"),
              std::string::npos)
        << lines[3];
}

}  // namespace
}  // namespace zunt::daw
