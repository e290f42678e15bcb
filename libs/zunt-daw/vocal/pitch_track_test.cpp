/*
 * Checks the pitch tracker and the note finder, first on inputs whose results can be worked out by
 * hand, then against an independent tool. Synthetic sines go through the whole chain from samples
 * to notes. Hand-written frame lists enter at the cleaning step or at the note finder, so its
 * thresholds can be hit to the exact frame. The last test compares single frames with aubio's
 * output and is skipped where that program is missing.
 */
#include "vocal/pitch_track.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

#include "zunt/common/test_dir.hpp"
#include "zunt/daw/audio_file.hpp"

namespace zunt::daw {
namespace {

// The phase comes from the sample index and is not accumulated, so rounding does not build up over
// the length.
std::vector<float> track_sine(double hz, double seconds, double rate, float amp = 0.5f) {
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
    return x;
}

TEST(PitchTrack, EmptyAndSilentInputHaveNoVoice) {
    const PitchTrack empty = track_pitch({}, 44100);
    // No samples still give 0 / hop + 1 = 1 frame, so the list is never empty.
    EXPECT_EQ(empty.frames, std::vector<float>{0.0f});
    EXPECT_TRUE(vocal_notes_from_pitch(empty).empty());

    const std::vector<float> silence(44100, 0.0f);
    const PitchTrack quiet = track_pitch(silence, 44100);
    // Decimation by 4 leaves 11025 values, and 11025 / 55 + 1 in whole numbers is 201 frames.
    EXPECT_EQ(quiet.frames.size(), 44100u / 4 / 55 + 1);
    // The gate relative to the recording's energy is 0 here and lets each frame pass; the fixed
    // floor of 0.0001 is what leaves them unvoiced.
    for (float f : quiet.frames) EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(track_pitch(silence, std::nanf("")).frames, std::vector<float>{0.0f});
}

TEST(PitchTrack, SteadyToneGivesOneNote) {
    // 44.1 kHz decimates by 4 to 11025 Hz: hop 55, window 396, lags 13 .. 157.
    const std::vector<float> tone = track_sine(220, 1.0, 44100);
    const PitchTrack track = track_pitch(tone, 44100);
    EXPECT_DOUBLE_EQ(track.frame_period, 55.0 / 11025.0);
    EXPECT_EQ(track.frames.size(), 11025u / 55 + 1);
    // Eight frames are left out at each end because windows there reach into the zero padding. A
    // window extends 198 samples from its centre and the longest lag adds 157, together 355
    // samples or about 6.5 hops of 55.
    for (std::size_t i = 8; i + 8 < track.frames.size(); ++i)
        EXPECT_NEAR(track.frames[i], 220.0, 0.5) << i;
    const auto notes = vocal_notes_from_pitch(track);
    ASSERT_EQ(notes.size(), 1u);
    // 220 Hz is one octave below 440 Hz, so 69 - 12 = 57.
    EXPECT_NEAR(notes[0].pitch, 57.0, 0.05);
    EXPECT_LT(notes[0].start, 0.03);
    EXPECT_GT(notes[0].end, 0.97);
    EXPECT_FLOAT_EQ(notes[0].strength, 0.8f);
    // Out of range: 1.2 kHz is above the shortest lag.
    const auto high = vocal_notes_from_pitch(track_pitch(track_sine(1200, 0.5, 44100), 44100));
    // The shortest lag, 13, stands for about 848 Hz, while 1200 Hz needs a lag near 9.2. The
    // tracker may find nothing or a wrong pitch such as a lower octave; either passes, as long as
    // no note lies within a semitone of the true one.
    for (const VocalNote& n : high) EXPECT_GT(std::fabs(n.pitch - hz_to_midi(1200)), 1);
}

TEST(PitchTrack, CleaningSmoothsAndClearsLoneFrames) {
    struct Case {
        std::vector<float> raw, want;
    };
    // The median touches only index 2 up to the third-last, so rows need at least five frames to
    // exercise it; with six, indexes 2 and 3 change.
    const Case cases[] = {
        {{0, 0, 200, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},                    // lone frame cleared
        {{200, 0, 0, 0, 0, 300}, {200, 0, 0, 0, 0, 300}},              // ends kept
        {{100, 100, 300, 100, 100, 0}, {100, 100, 100, 100, 100, 0}},  // spike smoothed
        {{0, 100, 200, 0, 0, 0, 0}, {0, 100, 200, 0, 0, 0, 0}},        // upper median of 100, 200
        {{0, 0, 150, 0, 150, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},  // no cascade needed, both alone
    };
    // Exact comparison of floats works because the median picks one of the input values and never
    // averages two.
    for (const Case& c : cases) EXPECT_EQ(pitch_frames_cleaned(c.raw), c.want);
}

// A track of 5 ms frames from MIDI pitches (NaN = unvoiced).
PitchTrack track_of(std::vector<double> midi) {
    PitchTrack t;
    t.frame_period = 0.005;
    // Unvoiced is NaN in the lists but 0 Hz in a track; the note finder turns 0 back into NaN.
    // Pitches pass through single precision on the way, so results are compared after rounding.
    for (double m : midi)
        t.frames.push_back(std::isnan(m) ? 0.0f
                                         : static_cast<float>(440 * std::exp2((m - 69) / 12)));
    return t;
}
std::vector<double> run(double midi, std::size_t n) {
    return std::vector<double>(n, midi);
}
std::vector<double> join(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(VocalNotes, BlipsGapsAndMerges) {
    const double u = std::nan("");
    struct Case {
        const char* what;
        std::vector<double> midi;
        std::vector<std::pair<double, double>> want;  // (rounded pitch, end in frames)
    };
    // At 5 ms a frame, 13 frames last 65 ms, below the 70 ms minimum. A frame over 0.7 semitones
    // off ends the note only if three of the four frames from it on are off: two stray frames
    // pass, while 65, 65, 60, 65 splits at frame 20. Up to 12 unvoiced frames are bridged. After
    // 13 the note ends, and 65 ms is too far for the merge, which needs under 50 ms; the dropped
    // run of 61 leaves just 20 ms, so its neighbours join.
    const Case cases[] = {
        {"short run dropped", run(60, 13), {}},
        {"two stray frames keep the note",
         join({run(60, 20), run(65, 2), run(60, 20)}),
         {{60, 42}}},
        {"three off in four split",
         join({run(60, 20), {65, 65, 60, 65}, run(65, 20)}),
         {{60, 20}, {65, 44}}},
        {"gap of 12 bridged", join({run(60, 20), run(u, 12), run(60, 20)}), {{60, 52}}},
        {"gap of 13 on the same key: 65 ms apart",
         join({run(60, 20), run(u, 13), run(60, 20)}),
         {{60, 20}, {60, 53}}},
        {"a dropped short run between joins the same key",
         join({run(60, 20), run(61, 4), run(60, 20)}),
         {{60, 44}}},
        {"touching notes on two keys stay apart",
         join({run(60, 20), run(62, 20)}),
         {{60, 20}, {62, 40}}},
    };
    for (const Case& c : cases) {
        const auto notes = vocal_notes_from_pitch(track_of(c.midi));
        // Dividing by the frame period and rounding turns the end time back into a whole frame
        // count, free of floating-point residue.
        std::vector<std::pair<double, double>> got;
        for (const VocalNote& n : notes)
            got.emplace_back(std::round(n.pitch), std::round(n.end / 0.005));
        EXPECT_EQ(got, c.want) << c.what;
    }
}

// A harmonic line with vibrato, tracked here and by aubio's YIN: the steady frames agree within
// 20 cents.
class PitchTrackPeer : public TempDirTest {};

TEST_F(PitchTrackPeer, AgreesWithAubioOnASungLine) {
    if (std::system("command -v aubiopitch > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "aubiopitch is not installed";
    const double rate = 44100;
    const double notes[] = {60, 62, 64, 67};
    std::vector<float> mono;
    // The phase carries on across notes, so pitch changes cause no jump in the waveform, and
    // summing it per sample makes the vibrato bend the frequency itself.
    double phase = 0;
    for (double midi : notes)
        for (int i = 0; i < static_cast<int>(0.6 * rate); ++i) {
            // Time restarts with each note, so each one begins at the centre of its vibrato, which
            // swings 0.3 semitones either way five times a second.
            const double t = i / rate;
            const double hz =
                440 * std::exp2((midi - 69 + 0.3 * std::sin(2 * std::numbers::pi * 5 * t)) / 12);
            phase += 2 * std::numbers::pi * hz / rate;
            mono.push_back(static_cast<float>(0.4 * std::sin(phase) + 0.2 * std::sin(2 * phase) +
                                              0.1 * std::sin(3 * phase)));
        }
    const PitchTrack ours = track_pitch(mono, static_cast<float>(rate));
    std::vector<float> stereo;
    for (float s : mono) stereo.insert(stereo.end(), {s, s});
    const std::string wav = path("line.wav");
    AudioFileSettings settings;
    settings.sample_rate = static_cast<float>(rate);
    settings.bit_depth = 32;
    ASSERT_TRUE(write_audio_file(settings, stereo, wav));
    const std::string out = path("aubio.txt");
    ASSERT_EQ(std::system(("aubiopitch -p yin -i '" + wav + "' > '" + out + "'").c_str()), 0);
    std::FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    double t = 0, hz = 0;
    std::size_t compared = 0;
    while (std::fscanf(f, "%lf %lf", &t, &hz) == 2) {
        // Steady: away from the note changes.
        const double in_note = std::fmod(t, 0.6);
        // The line is 2.4 s long; the cut at 2.3 s drops later readings, for which the remainder
        // would start again from zero and look steady.
        if (in_note < 0.08 || in_note > 0.45 || hz <= 0 || t > 2.3) continue;
        // aubio stamps a reading with the end of its 2,048-sample buffer: the centre lies 1,024
        // before.
        const auto frame =
            static_cast<std::size_t>(std::lround((t - 1024 / rate) / ours.frame_period));
        // The time is at least 0.08 s here and the shift about 0.023 s, so the index was never
        // negative; a reading at 0.1 s maps to frame 15. Frames we call unvoiced are skipped, not
        // counted as errors.
        if (frame >= ours.frames.size() || ours.frames[frame] <= 0) continue;
        EXPECT_LT(std::fabs(1200 * std::log2(ours.frames[frame] / hz)), 20) << t;
        ++compared;
    }
    std::fclose(f);
    // Without this minimum the test would pass even if every reading had been skipped.
    EXPECT_GT(compared, 200u);
}

}  // namespace
}  // namespace zunt::daw
