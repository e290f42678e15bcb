#include "api_song_build.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <map>
#include <tuple>

#include "theory/note_events.hpp"
#include "theory/theory_text.hpp"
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

// Start, length and key of the notes of every clip of a track, in order.
std::vector<std::tuple<double, double, int>> track_notes(DawState& state, std::size_t track) {
    std::vector<std::tuple<double, double, int>> out;
    for (const Clip& clip : engine_of(state).project.tracks.at(track).clips)
        if (const auto* notes = std::get_if<NoteContent>(&clip.content))
            for (const Note& n : notes->notes)
                out.emplace_back(clip.start + n.start, n.length, n.key);
    return out;
}

TEST(SongBuild, AWrittenProgressionPlaysAsWrittenOrIsTold) {
    const std::string form = "; structure=intro 4, verse 4, outro 4; parts=piano; voice=none";
    // Chord names play as the same chords written as numerals would.
    auto names = quiet_state();
    build(*names, "genre=jazz; key=C major; prog=Dm7 G7 Cmaj7 A7" + form);
    auto numerals = quiet_state();
    build(*numerals, "genre=jazz; key=C major; prog=ii7 V7 Imaj7 VI7" + form);
    ASSERT_FALSE(track_notes(*names, 0).empty());
    EXPECT_EQ(track_notes(*names, 0), track_notes(*numerals, 0));
    EXPECT_EQ(str_of(call(*names, "daw_status")),
              "AI song: jazz at 112 bpm in C major: 12 bars, 1 tracks");
    // A progression that does not read is told, with what played in its place.
    auto unread = quiet_state();
    build(*unread, "genre=jazz; key=C major; prog=la la" + form);
    const std::string status = str_of(call(*unread, "daw_status"));
    const std::string told =
        "AI song: jazz at 112 bpm in C major: 12 bars, 1 tracks; prog \"la la\" "
        "did not read: played the genre's ";
    ASSERT_TRUE(status.starts_with(told)) << status;
    EXPECT_NE(status.find("Imaj7"), std::string::npos) << status;
    // Read in part: what did not read and what played.
    auto part = quiet_state();
    build(*part, "genre=jazz; key=C major; prog=Dm7 la G7" + form);
    EXPECT_EQ(str_of(call(*part, "daw_status")),
              "AI song: jazz at 112 bpm in C major: 12 bars, 1 tracks; prog \"Dm7 la G7\": \"la\" "
              "did not read, played Dm7 G7");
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

// What a built song's clips say of its harmony, bar by bar over the whole song.
struct SongHarmony {
    std::size_t bars = 0;          // bars where two or more chord parts start notes
    std::size_t disagreeing = 0;   // of those, bars whose chord parts play different chords
    std::size_t bass_notes = 0;    // bass notes on a beat under a chord part
    std::size_t clashing = 0;      // of those, a semitone or a major seventh from a chord part
    std::size_t on_last_beat = 0;  // of those, on a bar's last beat
};

using PitchClasses = std::bitset<12>;

// Chord parts are the chord, pad and arpeggio parts (not the riser, which holds the tonic); they
// play the same chord in a bar when the pitch classes one of them starts there hold all that the
// others start. A bass note on a beat clashes with a chord part's notes sounding there when one
// is a semitone or a major seventh away and the part does not sound the bass's pitch class too
// (the root of a major seventh chord). Clashes on a bar's last beat are also counted apart: a
// walking bass steps into its next root by a semitone there.
SongHarmony song_harmony(const Project& project) {
    std::vector<std::vector<NoteEvent>> chord_parts;
    std::vector<NoteEvent> bass;
    for (const Track& t : project.tracks) {
        if (t.instrument_kind == "drums" || t.instrument_kind == "voice") continue;
        const std::string part = theory_lower(t.name);
        const PartRole role = part_role_of(part);
        std::vector<NoteEvent> notes;
        for (const Clip& c : t.clips)
            for (const NoteEvent& n : clip_note_events(c)) notes.push_back(n);
        if (role == PartRole::Bass)
            bass.insert(bass.end(), notes.begin(), notes.end());
        else if ((role == PartRole::Chords || role == PartRole::Pad || role == PartRole::Arp) &&
                 part != "riser")
            chord_parts.push_back(std::move(notes));
    }
    SongHarmony h;
    // Humanising moves starts by a few hundredths of a beat, a bar's first beat only later.
    std::map<long, std::vector<PitchClasses>> by_bar;
    for (std::size_t p = 0; p < chord_parts.size(); ++p)
        for (const NoteEvent& n : chord_parts[p]) {
            std::vector<PitchClasses>& parts =
                by_bar[std::lround(std::floor((n.start + 0.05) / 4))];
            parts.resize(chord_parts.size());
            parts[p].set(n.key % 12);
        }
    for (const auto& [bar, parts] : by_bar) {
        PitchClasses all;
        std::size_t playing = 0;
        for (const PitchClasses& p : parts) {
            all |= p;
            playing += p.any();
        }
        if (playing < 2) continue;
        ++h.bars;
        h.disagreeing +=
            std::ranges::none_of(parts, [&](const PitchClasses& p) { return p == all; });
    }
    for (const NoteEvent& b : bass) {
        if (std::abs(b.start - std::round(b.start)) > 0.06) continue;
        const double at = b.start + 0.1;
        const int pc = b.key % 12;
        bool under = false, clash = false;
        for (const std::vector<NoteEvent>& part : chord_parts) {
            PitchClasses sounding;
            for (const NoteEvent& n : part)
                if (n.start <= at && at < n.start + n.length) sounding.set(n.key % 12);
            under |= sounding.any();
            clash |= !sounding[pc] && (sounding[(pc + 1) % 12] || sounding[(pc + 11) % 12]);
        }
        h.bass_notes += under;
        h.clashing += clash;
        h.on_last_beat += clash && std::fmod(std::round(b.start), 4) == 3;
    }
    return h;
}

TEST(SongBuild, ThePartsOfASongPlayOneProgression) {
    struct Case {
        const char* plan;
        const char* prompt;
        double seed;
        bool walking = false;  // a walking bass, whose chromatic approach notes may clash
    };
    const Case cases[] = {
        {"", "a rock song in A minor at 140 bpm", 9},
        {"", "", 4},  // the default pop song
        {"structure=verse 8, chorus 8, bridge 4, chorus 8", "a rock song in E major", 2},
        {"", "a disco song in D minor", 5},
        {"", "a disco song in F major", 12},
        {"", "a drum and bass track in C minor", 7},
        {"", "a cinematic piece in G minor", 3},
        {"", "a pop song in Bb major", 31},
        {"", "a trance song in A minor", 3},
        {"", "an ambient piece in C major", 3},
        {"parts=drums, pluck bass, guitar, organ, strings, arp", "a folk song in D major", 6},
        // Walking basses.
        {"", "a lofi song in F major", 2, true},
        {"", "a jazz song in Bb major", 3, true},
        // Written progressions: the verse's, and the chorus's beside it.
        {"prog=i iv VII III", "a rock song in A minor at 140 bpm", 9},
        {"prog=I V vi IV; chorus=vi IV I V", "a pop song in G major", 8},
        {"prog=ii7 V7 Imaj7 vi7", "a disco song in C major", 5},
        // One that does not read (letter names): the genre's own.
        {"prog=Dm7 G7 Cmaj7 Cmaj7", "a disco song in C major", 5},
    };
    std::size_t bass_notes = 0;
    for (const Case& c : cases) {
        auto state = quiet_state();
        call(*state, "daw_song_build", {S(c.plan), S(c.prompt), S(""), S(""), N(c.seed)});
        const SongHarmony h = song_harmony(engine_of(*state).project);
        const std::string name = std::string(c.prompt) + " / " + c.plan;
        EXPECT_GE(h.bars, 16u) << name;
        EXPECT_EQ(h.disagreeing, 0u) << name << ": of " << h.bars << " bars";
        EXPECT_EQ(h.clashing, c.walking ? h.on_last_beat : 0)
            << name << ": of " << h.bass_notes << " bass notes";
        bass_notes += h.bass_notes;
    }
    EXPECT_GT(bass_notes, 1500u);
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
