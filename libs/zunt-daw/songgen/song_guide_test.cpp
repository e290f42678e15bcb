/*
 * Exercises the guide analysis at two levels. Most tests build an imported song in memory, hand it
 * to guide_from_song and check the key, form, chord loop and bar count that come back. The
 * GuideFiles tests write real MIDI files into a temporary directory and go through guide_analyse
 * or the daw_song_guide call. Analyses are kept per path for the whole run, so new content written
 * to a path already analysed is not seen.
 */
#include "songgen/song_guide.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "interchange/music_import.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/midi_builder.hpp"

namespace zunt::daw {
namespace {

using music::testing::midi_file;
using music::testing::MidiTrack;
using testing::note;

// Puts one hit of key 36 on the first beat of each bar, one beat long, so the bars differ only in
// loudness: levels {1.0, 0.5} give hits at beats 0 and 4.
ImportedTrack drum_track(const std::vector<float>& bar_levels) {
    ImportedTrack t;
    t.name = "Drums";
    t.melodic = false;
    for (std::size_t bar = 0; bar < bar_levels.size(); ++bar)
        t.notes.push_back(note(36, 4.0 * static_cast<double>(bar), 1, bar_levels[bar]));
    return t;
}

// The tempo differs from GuideAnalysis's default of 120, so a bpm of 128 in the result must have
// come from the song.
ImportedSong song_of(std::vector<ImportedTrack> tracks) {
    ImportedSong s;
    s.tempo = 128;
    s.tracks = std::move(tracks);
    return s;
}

TEST(SongGuide, DrumsGiveFormButNoKeyOrChords) {
    const auto guide = guide_from_song(song_of({drum_track(std::vector<float>(8, 1.0f))}));
    ASSERT_TRUE(guide);
    ASSERT_EQ(guide->parts.size(), 1u);
    EXPECT_EQ(guide->parts[0].role, PartRole::Drums);
    EXPECT_EQ(guide->bars, 8u);
    EXPECT_EQ(guide->sections.size(), 1u);
    // A minor is the answer when nothing suggests a key. The struct's defaults are major and tonic
    // 0, so the analysis has to set both; the score of 0 marks the key as a fallback.
    EXPECT_TRUE(guide->minor);
    EXPECT_EQ(guide->tonic, 9);
    EXPECT_EQ(guide->key_score, 0);
    EXPECT_EQ(guide->chords, "");
    EXPECT_EQ(guide->bpm, 128);

    // Six bars make no form; no notes at all make no guide.
    EXPECT_TRUE(
        guide_from_song(song_of({drum_track(std::vector<float>(6, 1.0f))}))->sections.empty());
    ImportedTrack silent;
    silent.name = "Silent";
    EXPECT_EQ(guide_from_song(song_of({silent})), nullptr);
}

TEST(SongGuide, FarAndBrokenTimesAreBounded) {
    ImportedTrack t = drum_track({1.0f});
    // Beat 1e12 is 2.5e11 bars, beyond both the limit of 65536 and what a 32-bit bar count can
    // hold.
    t.notes.push_back(note(36, 1e12, 1, 1.0f));
    t.notes.push_back(note(36, std::nan(""), 1, 1.0f));
    t.notes.push_back(note(36, -8, std::numeric_limits<double>::infinity(), 1.0f));
    const auto guide = guide_from_song(song_of({t}));
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->bars, kGuideBarLimit);
    // Notes with unusable times still count among the part's notes; only the measured length is
    // bounded.
    EXPECT_EQ(guide->parts[0].notes.size(), 4u);
}

TEST(SongGuide, FormFromBarActivity) {
    // Alternating 4-bar blocks after 16 even bars are each too short to stand alone: one segment
    // of 30 bars, the loudest, so a chorus, capped at 24 bars.
    std::vector<float> levels(16, 1.0f);
    // The level changes at bars 16, 20, 24 and 28, and the total is 16 + 12 + 2 = 30 bars.
    for (float level : {0.5f, 1.0f, 0.5f}) levels.insert(levels.end(), 4, level);
    levels.insert(levels.end(), 2, 1.0f);
    const auto one = guide_from_song(song_of({drum_track(levels)}));
    ASSERT_EQ(one->sections.size(), 1u);
    EXPECT_EQ(one->sections[0], (SongSection{"chorus", 1.0, 24}));

    // Runs of 16 loud bars in a row: a second chorus at an odd place becomes a drop.
    using Names = std::vector<std::string>;
    const auto names_of = [](std::size_t quiet_start) {
        std::vector<float> levels(quiet_start, 0.3f);
        levels.insert(levels.end(), 32, 1.0f);
        levels.insert(levels.end(), 8, 0.3f);
        Names names;
        const auto guide = guide_from_song(song_of({drum_track(levels)}));
        for (const SongSection& s : guide->sections)
            names.push_back(s.name + " " + std::to_string(s.bars));
        return names;
    };
    // Places count from 0. Without an intro the second loud run is section 1, so it turns into a
    // drop; after an 8-bar intro it is section 2 and stays a chorus.
    EXPECT_EQ(names_of(0), (Names{"chorus 16", "drop 16", "outro 8"}));
    EXPECT_EQ(names_of(8), (Names{"intro 8", "chorus 16", "chorus 16", "outro 8"}));
}

TEST(SongGuide, ChordLoopInTheGuidesKey) {
    // A minor: i i VI VI III III VII VII, the bass on the roots.
    const std::uint8_t roots[] = {57, 57, 53, 53, 48, 48, 55, 55};
    const std::uint8_t thirds[] = {60, 60, 57, 57, 52, 52, 59, 59};
    const std::uint8_t fifths[] = {64, 64, 60, 60, 55, 55, 62, 62};
    ImportedTrack chords, bass;
    chords.name = "Chords";
    chords.program = 0;
    bass.name = "Bass";
    bass.program = 33;
    for (int bar = 0; bar < 8; ++bar) {
        const double at = 4.0 * bar;
        const float loud = bar < 2 ? 1.0f : 0.5f;  // the tonic chord leans the key to A minor
        for (std::uint8_t k : {roots[bar], thirds[bar], fifths[bar]})
            chords.notes.push_back(note(k, at, 4, loud));
        bass.notes.push_back(note(static_cast<std::uint8_t>(roots[bar] - 24), at, 4, loud));
    }
    const auto guide =
        guide_from_song(song_of({chords, bass, drum_track(std::vector<float>(8, 1))}));
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->minor);
    EXPECT_EQ(guide->tonic, 9);
    EXPECT_GT(guide->key_score, 0);
    // Each chord lasts two bars, yet the loop names it once: eight bars give four numerals.
    EXPECT_EQ(guide->chords, "i VI III VII");
}

class GuideFiles : public TempDirTest {
  protected:
    // A MIDI file of `tracks` piano tracks on channels other than the drums', 2 bars each.
    std::string write_midi(const std::string& name, int tracks, std::uint8_t key) {
        std::vector<MidiTrack> chunks;
        for (int i = 0; i < tracks; ++i) {
            // Channel 9 is the drum channel, so track 9 moves to channel 10. This holds for at
            // most 15 tracks: a sixteenth would get channel 16, which spills into the status bits
            // of the bytes built from it.
            const auto channel = static_cast<std::uint8_t>(i < 9 ? i : i + 1);
            MidiTrack t;
            t.raw(0, {static_cast<std::uint8_t>(0xC0 | channel), 0});
            // At 480 ticks a beat, 480 * 8 ticks are 8 beats, the two bars promised.
            t.on(0, channel, key, 100).off(480 * 8, channel, key).end();
            chunks.push_back(t);
        }
        const std::vector<std::uint8_t> bytes = midi_file(1, 480, chunks);
        const std::string p = path(name);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
};

TEST_F(GuideFiles, OneAnalysisPerTrimmedPath) {
    const std::string p = write_midi("guide.mid", 1, 60);
    const auto first = guide_analyse("  " + p + " \n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bars, 2u);
    // The file changes and then goes: the path still answers with what was read first.
    write_midi("guide.mid", 3, 40);
    // Comparing shared pointers compares addresses, so this demands the very same analysis, not
    // merely an equal one.
    EXPECT_EQ(guide_analyse(p), first);
    std::filesystem::remove(p);
    EXPECT_EQ(guide_analyse(p + " "), first);

    EXPECT_EQ(guide_analyse("   "), nullptr);
    EXPECT_EQ(guide_analyse(path("missing.mid")), nullptr);
    EXPECT_EQ(guide_analyse(dir_.string()), nullptr);
}

TEST_F(GuideFiles, SummaryNamesAtMostEightParts) {
    const std::string p = write_midi("twelve.mid", 12, 67);
    auto state = testing::quiet_state();
    const DawResult out = testing::call(*state, "daw_song_guide", {testing::S(p)});
    const DawList* values = out.value.as_list();
    ASSERT_TRUE(values && values->size() == 5u) << testing::values_text(out);
    const std::string summary = *(*values)[0].as_str();
    // The file sets no tempo, so MIDI's default of 120 applies.
    EXPECT_TRUE(summary.starts_with("2 bars at 120 bpm in ")) << summary;
    // Counting starts after the first "; ", so only brackets in the parts list count, one for each
    // part named.
    const std::string parts = summary.substr(summary.find("; ") + 2);
    EXPECT_EQ(std::ranges::count(parts, '('), 8) << summary;
}

}  // namespace
}  // namespace zunt::daw
