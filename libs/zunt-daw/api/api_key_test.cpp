/*
 * Calls the key builtins by name on a fresh state and checks the lists they answer, the project
 * they leave behind and the count of revisions. The fixture puts clips straight into the project
 * in two ways: silent takes whose analysis is planted in the key cache, which lets a test choose
 * key, level and melody exactly, and real tones, which the tuning needs because it reads the
 * samples. Planting works only while the cache key built here equals the one the analysis looks
 * up. Files go to a temporary directory provided by the base class.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "api_key.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "theory/key_profiles.hpp"
#include "vocal/vocal_key.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The Krumhansl-Kessler profiles rotated to a key: a chroma that reads as that key with score 1.
std::array<double, 12> chroma_of(int tonic, bool minor) {
    static constexpr double kMajor[] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                        2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
    static constexpr double kMinor[] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                        2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
    std::array<double, 12> out{};
    double sum = 0;
    for (int k = 0; k < 12; ++k) sum += minor ? kMinor[k] : kMajor[k];
    // Dividing by the sum makes the twelve shares add up to 1. For A minor (tonic 9) entry 3 of
    // the table, the minor third, lands at (9 + 3) % 12 = 0, which is C.
    for (int k = 0; k < 12; ++k) out[(tonic + k) % 12] = (minor ? kMinor[k] : kMajor[k]) / sum;
    return out;
}

// The defaults describe a chordal mix: nothing voiced or steady and 3 pitches at once, so
// is_melodic refuses it and the automatic mode moves it. The tests fill it by position, so the
// order of the fields matters.
struct Fake {
    std::array<double, 12> chroma{};
    double tuning = 0, rms = 0.1, voiced = 0, steady = 0, polyphony = 3;
};

Fake melodic(std::array<double, 12> chroma) {
    // Voiced 0.9, steady 0.95 and one pitch at once pass the limits of 0.3, 0.72 and 1.7.
    return {chroma, 0, 0.1, 0.9, 0.95, 1.0};
}

std::vector<std::string> key_lines_of(const DawResult& r) {
    std::vector<std::string> out;
    // An error answer becomes one marker text, so a failing comparison shows it and the test does
    // not dereference a missing list.
    if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {"(not a list)"};
    for (const DawValue& v : *r.value.as_list()) out.push_back(v.as_str() ? *v.as_str() : "(num)");
    return out;
}

// The items of a List answer; one text item saying what came instead.
DawList items_of(const DawResult& r) {
    if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {DawValue::str("(no list)")};
    return *r.value.as_list();
}

// A harmonic tone of `hz` at 44.1 kHz, stereo.
std::vector<float> held_tone(double hz, double seconds) {
    std::vector<float> out;
    double phase = 0;
    for (int i = 0; i < static_cast<int>(seconds * 44100); ++i) {
        phase += 2 * std::numbers::pi * hz / 44100;
        // The amplitudes add up to 0.53, so the wave stays within -1..1. Each value is written
        // twice, for left and right: 2 seconds make 88200 frames and 176400 values.
        const auto s = static_cast<float>(0.3 * std::sin(phase) + 0.15 * std::sin(2 * phase) +
                                          0.08 * std::sin(3 * phase));
        out.insert(out.end(), {s, s});
    }
    return out;
}

class KeyBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
    }
    Project& project() { return engine_of(*state).project; }

    // Returns the index by which the builtins address the track. The instrument word is what
    // is_drum_track looks at, so "drums" here makes a drum track whatever `kind` says.
    std::size_t add_track(std::string name, std::string kind_word, TrackKind kind) {
        Track t = track_new(std::move(name), kind, 0, nullptr);
        t.instrument_kind = std::move(kind_word);
        project().tracks.push_back(std::move(t));
        return project().tracks.size() - 1;
    }
    // A clip of notes a beat long each, one after another.
    void add_notes(std::size_t track, std::vector<int> keys, double length = 1) {
        NoteList notes;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Note n;
            // Starts are one beat apart whatever the length, so a length of 2 makes neighbours
            // overlap.
            n.start = static_cast<double>(i);
            n.length = length;
            n.velocity = 0.8f;
            n.key = static_cast<std::uint8_t>(keys[i]);
            notes.edit().push_back(n);
        }
        Clip c = clip_new("notes", 0, static_cast<double>(keys.size()) + 1);
        c.content = NoteContent{std::move(notes)};
        project().tracks[track].clips.push_back(std::move(c));
    }
    std::vector<int> keys_of(std::size_t track, std::size_t clip = 0) {
        std::vector<int> out;
        for (const Note& n :
             std::get<NoteContent>(project().tracks[track].clips[clip].content).notes)
            out.push_back(n.key);
        return out;
    }
    // A silent take of `seconds` at 8 kHz whose analysis is `fake`, in a clip of its own.
    std::shared_ptr<SharedAudio> add_take(std::size_t track, double seconds, const Fake& fake,
                                          float pitch = 0) {
        auto audio = std::make_shared<SharedAudio>();
        // The running number gives each take its own path, and so its own entry in the cache even
        // for equal lengths.
        audio->name = fmt::format("take{}", ++takes);
        audio->path = fmt::format("/nowhere/{}.wav", audio->name);
        audio->rate = 8000;
        audio->samples.assign(static_cast<std::size_t>(seconds * 8000) * 2, 0.0f);
        if (!state->vocal_keys) state->vocal_keys = std::make_shared<VocalKeyCache>();
        VocalKeyAnalysis a;
        a.summary = {fake.chroma, fake.tuning, fake.rms, fake.polyphony};
        a.voiced = fake.voiced;
        a.steady = fake.steady;
        // Must be spelled exactly as the lookup spells it: path, count of samples, rate, so
        // "/nowhere/take1.wav|32000|8000" for a first take of 2 seconds. Under another key the
        // builtin would analyse the silent samples and the planted values would go unseen.
        state->vocal_keys
            ->entries[fmt::format("{}|{}|{}", audio->path, audio->samples.size(), audio->rate)]
            .analysis = a;
        add_clip_of(track, audio, pitch);
        return audio;
    }
    void add_clip_of(std::size_t track, std::shared_ptr<SharedAudio> audio, float pitch = 0) {
        Clip c = clip_new(audio->name, 0, 8);
        c.content = AudioContent{.pitch = pitch, .audio = std::move(audio)};
        project().tracks[track].clips.push_back(std::move(c));
    }
    // A harmonic tone of `hz` at 44.1 kHz named `name`, in a clip of its own.
    std::shared_ptr<SharedAudio> add_tone(std::size_t track, std::string name, double hz,
                                          double seconds, std::string file = "") {
        auto take = std::make_shared<SharedAudio>();
        take->name = std::move(name);
        take->path = std::move(file);
        take->rate = 44100;
        take->samples = held_tone(hz, seconds);
        add_clip_of(track, take);
        return take;
    }
    float pitch_of(std::size_t track, std::size_t clip = 0) {
        return std::get<AudioContent>(project().tracks[track].clips[clip].content).pitch;
    }
    std::unique_ptr<DawState> state;
    int takes = 0;
};

TEST_F(KeyBuiltins, SetAndGet) {
    struct Case {
        std::vector<DawValue> args;
        std::string want;  // empty: no key stored
    };
    // Gb and F# are the same tonic 6, spelled by mode. 14 wraps to 2, the text "3" is read as a
    // number and "x" as none, 256 has a zero low byte, -5 is clamped to 0, and 0.6 is above the
    // limit of 0.5 for minor. The pair (2, -1) removes the key.
    const Case cases[] = {
        {{N(9), N(1)}, "A minor"}, {{N(6), N(0)}, "Gb major"},     {{N(6), N(1)}, "F# minor"},
        {{N(14)}, "D major"},      {{S("3"), S("1")}, "Eb minor"}, {{N(256), S("x")}, "C major"},
        {{N(2), N(-1)}, ""},       {{N(-5), N(0.6)}, "C minor"},
    };
    for (const Case& c : cases) {
        // E major is stored first so that a removal has something to remove and a set has
        // something to replace.
        call(*state, "daw_key_set", {N(4), N(0)});
        const std::uint64_t before = state->revision;
        EXPECT_EQ(call(*state, "daw_key_set", c.args).kind, DawResult::Kind::Value);
        EXPECT_EQ(state->revision, before + 1);
        const DawResult got = call(*state, "daw_key_get");
        if (c.want.empty()) {
            EXPECT_EQ(got.value, DawValue::list({})) << c.want;
            continue;
        }
        const Key key = *key_from_text(c.want);
        EXPECT_EQ(got.value, DawValue::list({N(key.tonic), N(key.minor ? 1 : 0), S(c.want)}));
        EXPECT_EQ(project().meta.back(), (std::pair<std::string, std::string>("song_key", c.want)));
    }
    // A loaded project with two pairs: read by the first (in its canonical form), both replaced.
    project().meta = {{"song_key", "f#m"}, {"style", "x"}, {"song_key", "C"}};
    EXPECT_EQ(call(*state, "daw_key_get").value, DawValue::list({N(6), N(1), S("F# minor")}));
    daw_key_set(*state, Key{2, false});
    // Other meta pairs are kept; the new key goes to the end.
    EXPECT_EQ(project().meta, (std::vector<std::pair<std::string, std::string>>{
                                  {"style", "x"}, {"song_key", "D major"}}));
    // Text that does not parse is answered like no key at all.
    project().meta = {{"song_key", "not a key"}};
    EXPECT_EQ(call(*state, "daw_key_get").value, DawValue::list({}));
    EXPECT_EQ(error_of(call(*state, "daw_key_foo")), "unknown builtin daw_key_foo");
}

TEST_F(KeyBuiltins, DetectionReadsNotesAndTheLongestAudio) {
    EXPECT_EQ(call(*state, "daw_key_detect").value, DawValue::list({}));
    const std::size_t drums = add_track("Drums", "drums", TrackKind::Instrument);
    add_notes(drums, {36, 38, 42, 36, 38, 42});
    EXPECT_EQ(call(*state, "daw_key_detect").value, DawValue::list({}));

    // Audio of 1 second is ignored, however clearly it is in a key.
    const std::size_t vocals = add_track("Vocals", "", TrackKind::Audio);
    add_take(vocals, 1.0, melodic(chroma_of(4, false)));
    EXPECT_EQ(call(*state, "daw_key_detect").value, DawValue::list({}));

    add_take(vocals, 2.0, melodic(chroma_of(9, true)));
    DawList got = items_of(call(*state, "daw_key_detect"));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], N(9));
    EXPECT_EQ(got[1], N(1));
    // The weight of 0.7 scales the whole profile alike and so does not lower the score.
    EXPECT_NEAR(got[2].as_num() ? *got[2].as_num() : 0, 1.0, 1e-9);
    EXPECT_EQ(got[4], S("A minor"));
    EXPECT_EQ(got[5], S("1 audio clip"));

    // Notes in D major outweigh the audio (weighed 0.7).
    const std::size_t keys = add_track("Keys", "synth", TrackKind::Instrument);
    // Twelve notes with extra weight on D, F# and A, so the profile points to D major and not to
    // its relative, B minor.
    add_notes(keys, {62, 64, 66, 67, 69, 71, 73, 74, 62, 66, 69, 62}, 2);
    got = items_of(call(*state, "daw_key_detect"));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[4], S("D major"));
    EXPECT_EQ(got[5], S("12 notes and 1 audio clip"));

    // 15 long clips (the A minor take, 11 longer ones, 3 as long as it but later): the 12 longest
    // are analysed (the other 3 have no analysis and would need one made); silent ones count too.
    project().tracks[keys].clips.clear();
    for (int i = 0; i < 11; ++i) {
        Fake fake = melodic(chroma_of(7, false));
        // Takes 0, 4 and 8 are silent: they add nothing to the chroma but fill three of the twelve
        // places. The other eight in G major outweigh the one in A minor.
        if (i % 4 == 0) fake.rms = 0;
        add_take(vocals, 3.0 + i, fake);
    }
    auto unanalysed = std::make_shared<SharedAudio>();
    unanalysed->name = "short";
    unanalysed->rate = 8000;
    unanalysed->samples.assign(2 * 8000 * 2, 0.0f);  // 2 s: shorter than the 12 above
    for (int i = 0; i < 3; ++i) add_clip_of(vocals, unanalysed);
    got = items_of(call(*state, "daw_key_detect"));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[4], S("G major"));
    EXPECT_EQ(got[5], S("12 audio clips"));
    // No fresh analysis was made: the twelve chosen clips were found in the cache, and the three
    // without an entry were cut off before one was asked for.
    EXPECT_EQ(state->vocal_keys->analyses, 0u);
}

TEST_F(KeyBuiltins, TrackReport) {
    const std::size_t five = add_track("Five", "synth", TrackKind::Instrument);
    add_notes(five, {60, 62, 64, 66, 67});
    const std::size_t drums = add_track("Drums", "drums", TrackKind::Instrument);
    add_notes(drums, {36, 37});
    // No notes and no audio, so this track gets no row; it still takes index 2, which is why the
    // third row below starts with 3.
    add_track("Empty", "synth", TrackKind::Instrument);
    const std::size_t scale = add_track("Scale", "synth", TrackKind::Instrument);
    add_notes(scale, {60, 62, 64, 65, 67, 69, 71, 72});
    const std::size_t voice = add_track("Voice", "", TrackKind::Audio);
    add_take(voice, 2, melodic(chroma_of(0, false)));
    const std::size_t mix = add_track("Mix", "", TrackKind::Audio);
    Fake chords{chroma_of(2, false)};
    add_take(mix, 2, chords);

    const DawList got = items_of(call(*state, "daw_key_tracks", {N(0), N(0)}));
    ASSERT_EQ(got.size(), 5u * 9);
    auto row = [&](std::size_t r) { return DawList(got.begin() + 9 * r, got.begin() + 9 * r + 9); };
    // 5 notes: no key, but a real fit (F# is 1 of 5 equal beats).
    EXPECT_EQ(row(0),
              (DawList{N(0), N(0), S("Five"), N(0), N(0), N(0), N(80), N(0), S("5 notes")}));
    EXPECT_EQ(row(1)[1], N(2));
    // Of the two equal notes 36 (C) is in C major and 37 (C#) is not, so half the length fits.
    EXPECT_EQ(row(1)[6], N(50));
    EXPECT_EQ(row(1)[8], S("drums: left alone"));
    EXPECT_EQ(row(2)[0], N(3));
    EXPECT_EQ(row(2)[3], N(0));
    EXPECT_GT(*row(2)[5].as_num(), 0.5);
    EXPECT_EQ(row(2)[6], N(100));
    EXPECT_EQ(row(3)[1], N(1));
    EXPECT_NEAR(*row(3)[5].as_num(), 1, 1e-9);
    EXPECT_EQ(row(3)[7], N(1));
    EXPECT_EQ(row(3)[8], S("melodic audio: tuned onto the scale"));
    EXPECT_EQ(row(4)[3], N(2));
    EXPECT_EQ(row(4)[7], N(0));
    EXPECT_EQ(row(4)[8], S("audio mix: moved to the key"));
    // The share of D major's chroma on C major's pitch classes.
    const auto d = chroma_of(2, false);
    const auto c_major = key_scale_mask(false, 0);
    double in = 0;
    for (int k = 0; k < 12; ++k)
        if (c_major[k]) in += d[k];
    EXPECT_EQ(row(4)[6], N(std::round(100 * in)));
}

TEST_F(KeyBuiltins, ApplyMovesAndSnapsNotes) {
    const std::vector<int> d_major = {62, 64, 66, 67, 69, 71, 73, 74};
    const std::size_t seven = add_track("Seven", "synth", TrackKind::Instrument);
    // One note short of the 8 needed for a move, otherwise the same notes as the next track.
    add_notes(seven, {62, 64, 66, 67, 69, 71, 73});
    const std::size_t eight = add_track("Eight", "synth", TrackKind::Instrument);
    add_notes(eight, d_major);
    const std::size_t a_minor = add_track("Aminor", "synth", TrackKind::Instrument);
    add_notes(a_minor, {69, 71, 72, 74, 76, 77, 79, 81, 69, 64});
    const std::size_t stray = add_track("Stray", "synth", TrackKind::Instrument);
    add_notes(stray, {66, 61, 64});
    add_track("Drums", "drums", TrackKind::Instrument);

    const std::uint64_t before = state->revision;
    // Track 4 is drums and 99 does not exist; neither gets a line. Track 1 is listed twice: by its
    // second turn it is already in C major, so it answers differently.
    const auto lines = key_lines_of(
        call(*state, "daw_key_apply",
             {N(0), N(0), L({0, 1, 2, 4, 99, 1}), N(0), N(0), N(0), N(0), N(1), N(0)}));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Seven: already in the key", "Eight: 1 clip moved into C major (8 notes)",
                         "Aminor: already in the key", "Eight: already in the key"}));
    // D major goes down a whole tone, degree by degree: 62 to 60, 66 to 64, 67 to 65.
    EXPECT_EQ(keys_of(eight), (std::vector<int>{60, 62, 64, 65, 67, 69, 71, 72}));
    EXPECT_EQ(keys_of(seven), (std::vector<int>{62, 64, 66, 67, 69, 71, 73}));
    EXPECT_EQ(state->revision, before + 1);

    EXPECT_EQ(key_lines_of(call(*state, "daw_key_apply",
                                {N(0), N(0), L({3}), N(0), N(0), N(0), N(0), N(0), N(1)})),
              std::vector<std::string>{"Stray: 2 stray notes snapped onto the scale"});
    // Both strays have a scale note one semitone to either side and take the lower: 66 becomes 65
    // and 61 becomes 60.
    EXPECT_EQ(keys_of(stray), (std::vector<int>{65, 60, 64}));

    // Nothing to do still marks the project changed.
    EXPECT_EQ(call(*state, "daw_key_apply", {N(0), N(0), L({})}).value, DawValue::list({}));
    EXPECT_EQ(call(*state, "daw_key_apply", {N(0), N(0), S("0")}).value, DawValue::list({}));
    EXPECT_EQ(state->revision, before + 4);
    EXPECT_TRUE(state->dirty);
}

TEST_F(KeyBuiltins, ApplyMovesAudioMixes) {
    struct Case {
        const char* what;
        Fake fake;
        int tonic;
        bool minor;
        double mode;
        float pitch;
        std::string message;
        float want_pitch;
    };
    Fake tuned_sharp{chroma_of(0, false)};
    // 20 cents sharp is taken off the move of 3 semitones, giving 2.8. The 12 cents below sit
    // exactly on the limit, which is not yet corrected.
    tuned_sharp.tuning = 20;
    Fake slightly{chroma_of(0, false)};
    slightly.tuning = 12;
    // Equal shares point to no key, so the score falls below 0.35.
    std::array<double, 12> flat{};
    flat.fill(1.0 / 12);
    // The expected pitch follows from the shift to the target: B minor is first taken as its
    // relative D, then goes 2 down to C. In "pitched clip" the take is in C but the clip raises it
    // by 2, so it already sounds in D. Modes 1 and 5 show that values other than 0 and 2 move the
    // audio even when it is a clear melody.
    const Case cases[] = {
        {"up", {chroma_of(4, true)}, 9, true, 0, 0, "E minor -> A minor: moved 5 semitones up", 5},
        {"relative", {chroma_of(7, false)}, 4, true, 0, 0, "already in G major", 0},
        {"down",
         {chroma_of(11, true)},
         0,
         false,
         0,
         0,
         "B minor -> C major: moved 2 semitones down",
         -2},
        {"tuning", tuned_sharp, 3, false, 1, 0, "C major -> Eb major: moved 3 semitones up", 2.8f},
        {"12 cents is in tune", slightly, 3, false, 1, 0,
         "C major -> Eb major: moved 3 semitones up", 3},
        {"pitched clip", {chroma_of(0, false)}, 2, false, 0, 2, "already in D major", 2},
        {"one",
         {chroma_of(0, false)},
         1,
         false,
         0,
         0,
         "C major -> Db major: moved 1 semitone up",
         1},
        {"silent", {}, 0, false, 0, 0, "silent", 0},
        {"no clear key", {flat}, 0, false, 0, 0, "no clear key", 0},
        {"mode 1 moves a melody", melodic(chroma_of(2, false)), 0, false, 1, 0,
         "D major -> C major: moved 2 semitones down", -2},
        {"mode 5 too", melodic(chroma_of(2, false)), 0, false, 5, 0,
         "D major -> C major: moved 2 semitones down", -2},
    };
    for (const Case& c : cases) {
        // Starting over keeps the track at index 0 with one clip. The cache is not emptied, but
        // `takes` counts on, so no case meets the analysis of an earlier one.
        project().tracks.clear();
        const std::size_t t = add_track("Mix", "", TrackKind::Audio);
        add_take(t, 2, c.fake, c.pitch);
        const auto lines = key_lines_of(call(*state, "daw_key_apply",
                                             {N(c.tonic), N(c.minor ? 1 : 0), L({0}), N(1), N(5),
                                              N(0), N(0), N(0), N(0), N(c.mode)}));
        EXPECT_EQ(lines, std::vector<std::string>{"Mix: " + c.message}) << c.what;
        EXPECT_FLOAT_EQ(pitch_of(t), c.want_pitch) << c.what;
    }
    // Mode 2 tunes even a chordal mix: this silent take has no melody to tune.
    project().tracks.clear();
    const std::size_t t = add_track("Mix", "", TrackKind::Audio);
    // The choice to tune comes from the mode; the tuner then reads the real samples, which are
    // silent.
    add_take(t, 2, {chroma_of(2, false)});
    EXPECT_EQ(key_lines_of(call(*state, "daw_key_apply",
                                {N(0), N(0), L({0}), N(1), N(5), N(0), N(0), N(0), N(0), N(2)})),
              std::vector<std::string>{"Mix: no clear melody to tune"});
    // An audio track without long audio.
    project().tracks[t].clips.clear();
    EXPECT_EQ(key_lines_of(call(*state, "daw_key_apply", {N(0), N(0), L({0})})),
              std::vector<std::string>{"Mix: nothing to do"});
}

TEST_F(KeyBuiltins, ApplyTunesAMelodyIntoNewFiles) {
    state->project_path = path("song.zunt");
    const std::size_t t = add_track("Voice", "", TrackKind::Audio);
    // A4, 40 cents flat.
    const auto take = add_tone(t, "x", 440 * std::exp2(-0.4 / 12), 2.0, path("x.wav"));
    // Strength 1, a retune time of 20 ms, and mode 2, which tunes without asking whether the take
    // is melodic.
    const std::vector<DawValue> args = {N(0), N(0), L({0}), N(1), N(20),
                                        N(0), N(0), N(0),   N(0), N(2)};
    const auto first = key_lines_of(call(*state, "daw_key_apply", args));
    ASSERT_EQ(first.size(), 1u);
    int before = 0, now = 0;
    ASSERT_EQ(std::sscanf(first[0].c_str(),
                          "Voice: 1 notes tuned onto the scale (%d cents off on average, now %d)",
                          &before, &now),
              2)
        << first[0];
    EXPECT_NEAR(before, 40, 2);
    EXPECT_LE(now, 5);
    const fs::path file = fs::path(path("audio")) / "x in key.wav";
    EXPECT_TRUE(fs::is_regular_file(file));
    const auto& tuned = std::get<AudioContent>(project().tracks[t].clips[0].content).audio;
    EXPECT_EQ(tuned->name, "x (in key)");
    EXPECT_EQ(tuned->path, file.string());
    EXPECT_EQ(tuned->frames(), take->frames());
    EXPECT_EQ(audio_map_get(file.string(), state->audio_map).value_or(nullptr), tuned);

    // Again (the source is now "x (in key)"): the name is taken, so "x in key 2.wav"; and a file
    // placed at the next name is never overwritten.
    key_lines_of(call(*state, "daw_key_apply", args));
    EXPECT_TRUE(fs::is_regular_file(fs::path(path("audio")) / "x in key 2.wav"));
    std::ofstream(fs::path(path("audio")) / "x in key 3.wav") << "mine";
    key_lines_of(call(*state, "daw_key_apply", args));
    EXPECT_TRUE(fs::is_regular_file(fs::path(path("audio")) / "x in key 4.wav"));
    std::ifstream kept(fs::path(path("audio")) / "x in key 3.wav");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
}

TEST_F(KeyBuiltins, TuningWithoutAProjectWritesToCacheKey) {
    // "cache/key" is taken from the working directory, so the test moves into its temporary
    // directory first.
    const fs::path home = fs::current_path();
    fs::current_path(dir_);
    const std::size_t t = add_track("Voice", "", TrackKind::Audio);
    add_tone(t, "y (tuned)", 440, 1.5);
    const auto lines = key_lines_of(call(
        *state, "daw_key_apply", {N(0), N(0), L({0}), N(0), N(5), N(0), N(0), N(0), N(0), N(2)}));
    // Back before the checks, because a failing ASSERT leaves the function at once and would
    // strand later tests in the wrong directory.
    fs::current_path(home);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Voice: 1 notes tuned onto the scale (")) << lines[0];
    EXPECT_TRUE(fs::is_regular_file(dir_ / "cache" / "key" / "y in key.wav"));
}

TEST_F(KeyBuiltins, AFileErrorEndsTheCallButKeepsTheChanges) {
    // A plain file stands where the project's directory should be, so the folder for the tuned
    // take cannot be made and the system's error 20 comes back.
    std::ofstream(path("plain")) << "x";
    state->project_path = path("plain/song.zunt");
    const std::size_t notes = add_track("Keys", "synth", TrackKind::Instrument);
    add_notes(notes, {66, 60});
    const std::size_t t = add_track("Voice", "", TrackKind::Audio);
    add_tone(t, "z", 440, 1.5);
    const std::uint64_t before = state->revision;
    // Track 0 is snapped before the tuning of track 1 fails; the call then ends with the error and
    // without lines.
    const DawResult r = call(*state, "daw_key_apply",
                             {N(0), N(0), L({0, 1}), N(1), N(5), N(0), N(0), N(0), N(1), N(2)});
    EXPECT_EQ(error_of(r), "Not a directory (os error 20)");
    EXPECT_EQ(keys_of(notes), (std::vector<int>{65, 60}));
    // The failing path marks the project itself, since the mark at the end of key_apply is not
    // reached.
    EXPECT_EQ(state->revision, before + 1);
    EXPECT_TRUE(state->dirty);
}

}  // namespace
}  // namespace zunt::daw
