#include "api_song_build.hpp"

#include <gtest/gtest.h>

#include "zunt/daw/testing/api_test_kit.hpp"

namespace zunt::daw {
namespace {

using testing::call;
using testing::engine_of;
using testing::N;
using testing::quiet_state;
using testing::S;
using testing::str_of;
using testing::values_text;

DawResult build(DawState& state, const std::string& plan, const std::string& lyrics = "",
                double seed = 3) {
    return call(state, "daw_song_build", {S(plan), S(""), S(lyrics), S(""), N(seed)});
}

TEST(SongBuild, NoPartsNoVoice) {
    auto state = quiet_state();
    const DawResult r = build(*state,
                              "genre=trance; bpm=140; key=D minor; structure=intro 4, drop 8, "
                              "outro 4; parts=; voice=none");
    EXPECT_EQ(values_text(r), "0|-1|-9|0|trance at 140 bpm in D minor: 16 bars, 0 tracks|");
    EXPECT_TRUE(engine_of(*state).project.tracks.empty());
    EXPECT_EQ(engine_of(*state).project.bpm, 140);
    EXPECT_EQ(values_text(call(*state, "daw_arr_tags")), "0|16|intro|16|48|drop|48|64|outro|");
    EXPECT_EQ(values_text(call(*state, "daw_key_get")).substr(0, 4), "2|1|");
    EXPECT_EQ(str_of(call(*state, "daw_status")),
              "AI song: trance at 140 bpm in D minor: 16 bars, 0 tracks");
    EXPECT_TRUE(state->dirty);
}

TEST(SongBuild, SummaryTracksAndClips) {
    auto state = quiet_state();
    const std::uint64_t before = state->revision;
    const DawResult r =
        build(*state,
              "genre=house; bpm=124; key=A minor; structure=intro 8, verse 16, chorus 8; "
              "parts=drums, sub bass, piano, warm pad; voice=aria");
    EXPECT_EQ(values_text(r),
              "5|4|-9|0|house at 124 bpm in A minor: 32 bars, 5 tracks, sung by aria|");
    EXPECT_EQ(str_of(call(*state, "daw_status")),
              "AI song: house at 124 bpm in A minor: 32 bars, 5 tracks, sung by aria");
    EXPECT_GT(state->revision, before);
    const auto& tracks = engine_of(*state).project.tracks;
    ASSERT_EQ(tracks.size(), 5u);
    const char* names[] = {"Drums", "Sub Bass", "Piano", "Warm Pad", "Vocal (aria)"};
    const char* kinds[] = {"drums", "prism", "synth", "prism", "voice"};
    const double starts[] = {0, 32, 96};
    const char* sections[] = {"intro", "verse", "chorus"};
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        EXPECT_EQ(tracks[t].name, names[t]);
        EXPECT_EQ(tracks[t].instrument_kind, kinds[t]) << t;
        for (const Clip& clip : tracks[t].clips) {
            const auto* notes = std::get_if<NoteContent>(&clip.content);
            ASSERT_NE(notes, nullptr);
            EXPECT_FALSE(notes->notes.empty()) << names[t] << " " << clip.name;
            std::size_t s = 0;
            while (s < 3 && sections[s] != clip.name) ++s;
            ASSERT_LT(s, 3u) << clip.name;
            EXPECT_EQ(clip.start, starts[s]);
            EXPECT_EQ(clip.length, s == 1 ? 64 : 32);
        }
    }
    // Without lyrics the voice sings the chorus alone, to its stand-in syllables.
    ASSERT_EQ(tracks[4].clips.size(), 1u);
    EXPECT_EQ(tracks[4].clips[0].name, "chorus");
}

TEST(SongBuild, LyricsChooseTheSungSections) {
    auto state = quiet_state();
    const DawResult r =
        build(*state,
              "genre=pop; bpm=100; key=C major; structure=intro 4, verse 8, chorus 8, outro 4; "
              "parts=; voice=mei",
              "[Verse]\nwalking down the road tonight\n\n[Chorus]\nla la la la la la la la");
    EXPECT_EQ(values_text(r).substr(0, 5), "1|0|-");
    const auto& clips = engine_of(*state).project.tracks.at(0).clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].name, "verse");
    EXPECT_EQ(clips[1].name, "chorus");
    EXPECT_FALSE(clips[0].lyric_lang.empty());  // fitted to its words
}

TEST(SongBuild, RefusedTracksStayOutOfTheSong) {
    auto state = quiet_state();
    for (int i = 0; i < 254; ++i) call(*state, "daw_track_add", {S("synth"), S("")});
    const DawResult r =
        build(*state,
              "genre=rock; bpm=120; key=E minor; structure=verse 4, chorus 4, outro 4; "
              "parts=drums, bass, guitar, piano; voice=kai");
    EXPECT_EQ(values_text(r).substr(0, 5), "2|-1|");
    EXPECT_EQ(engine_of(*state).project.tracks.size(), 256u);
    EXPECT_EQ(engine_of(*state).project.tracks[255].name, "Bass");
}

TEST(SongBuild, ASungSectionWithoutNotesGetsABareClip) {
    auto state = quiet_state();
    call(*state, "daw_track_add", {S("voice"), S("")});
    const SongSection chorus{"chorus", 0.8, 4};
    EXPECT_EQ(song_sing_section(*state, 0, 16, chorus, {}, "la la"), 0);
    EXPECT_EQ(
        song_sing_section(*state, 0, 32, chorus, {{0, 1, 0.8f, 69}, {1, 1, 0.8f, 71}}, "la la"), 1);
    EXPECT_EQ(song_sing_section(*state, 7, 0, chorus, {{0, 1, 0.8f, 69}}, "la"), -1);
    const auto& clips = engine_of(*state).project.tracks.at(0).clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].start, 16);
    EXPECT_EQ(clips[0].length, 16);
    EXPECT_NE(clips[0].name, "chorus");
    EXPECT_TRUE(clips[0].lyric_lang.empty());
    EXPECT_TRUE(std::get<NoteContent>(clips[0].content).notes.empty());
    EXPECT_EQ(clips[1].name, "chorus");
    EXPECT_FALSE(clips[1].lyric_lang.empty());
}

TEST(SongBuild, NamesAndPrograms) {
    EXPECT_EQ(song_track_name("sub bass"), "Sub Bass");
    EXPECT_EQ(song_track_name("a  b"), "A  B");
    EXPECT_EQ(song_track_name(""), "");
    const std::pair<const char*, int> programs[] = {
        {"keys", 5},   {"bell", 15},  {"woodwind", 74}, {"guitar", 25}, {"brass", 62},
        {"choir", 53}, {"organ", 20}, {"strings", 49},  {"piano", 1},   {"pad", 1}};
    for (const auto& [part, program] : programs) EXPECT_EQ(song_gm_program(part), program) << part;
}

}  // namespace
}  // namespace zunt::daw
