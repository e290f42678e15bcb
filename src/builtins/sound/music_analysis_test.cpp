/*
 * Runs short scripts through the spectrum and music analysis builtins and compares the printed
 * result or error text with the expected one. No track is ever loaded, so handles select nothing
 * and only the analyser, the argument handling and the pure scoring functions are exercised. Tests
 * that push samples keep one Interp across their scripts, because the analyser lives in it; they
 * then read its window and the kept bands directly, so the order of their cases matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builtins/family_test.hpp"
#include "builtins/graphics/texture_record.hpp"
#include "builtins/sound/spectrum_record.hpp"

namespace zunt {
namespace {

using namespace family_test;

// Pushes `n` samples of a full-scale sine of `hz` at 44,100 Hz.
std::string push_sine(int hz, int n = 2048) {
    // The default of 2,048 samples fills the analyser's window in one push, so no earlier silence
    // is left in it. The script ends with the push, which makes its result the unit value.
    return "bind xs = []\nbind i = 0\nwhile i < " + std::to_string(n) +
           " {\n bind xs = list_push(xs, sin(2 * pi() * " + std::to_string(hz) +
           " * i / 44100))\n bind i = i + 1\n}\nfft_push(xs)\n";
}

TEST(SpectrumBuiltins, AFreshRunReadsSilence) {
    EXPECT_EQ(eval("[fft_beat(), fft_beat_ratio(), fft_rms(), fft_bands(4), fft_bands(0)]"),
              ok("[false, 0, 0, [0, 0, 0, 0], []]"));
}

TEST(SpectrumBuiltins, ASineSeenThroughEveryReader) {
    Interp st;
    ASSERT_EQ(eval_in(st, push_sine(1000)), ok("()"));
    // One bin is 44,100 / 2,048 = 21.53 Hz wide, hence the 21.6 tolerance. The level of a
    // full-scale sine is 1 / √2 = 0.7071, matched loosely because 1,000 Hz does not fit a whole
    // number of cycles into the window.
    const Case cases[] = {
        {"abs(fft_dominant_freq() - 1000) <= 21.6", ok("true")},
        {"abs(fft_rms() - 0.7071) < 0.001", ok("true")},
        {"len(fft_bands())", ok("32")},
        {"bind b = fft_bands(8)\nbind r = [b[4] > 0.4, b[3] < 0.05, b[6] < 0.05]\nr",
         ok("[true, true, true]")},
        {"fft_beat()", ok("false")},  // the slow average starts above a sine's energy
        {"fft_beat_ratio() < 1", ok("true")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
    // fft_bands keeps its bands for the band texture; other band readers do not.
    const auto& kept = record_of<TextureRecord>(st).band_scratch;
    // Eight, not 32: fft_bands(8) ran after fft_bands() and replaced what it had kept.
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept, spectrum_of(st).log_bands(8));
    // Copied before the call, so that the last check compares against the samples as they were.
    const std::vector<float> window(spectrum_of(st).window().begin(),
                                    spectrum_of(st).window().end());
    EXPECT_EQ(eval_in(st, "len(music_fft(0, 3))"), ok("3"));  // no track: nothing fed
    EXPECT_EQ(record_of<TextureRecord>(st).band_scratch.size(), 8u);
    EXPECT_TRUE(std::equal(window.begin(), window.end(), spectrum_of(st).window().begin()));
}

TEST(SpectrumBuiltins, PushesTakeNumbersOnly) {
    Interp st;
    const Case cases[] = {
        // Texts are skipped; a push of no numbers still recomputes, so the average moves.
        {"fft_push([\"a\", \"b\"])", ok("()")},
        {"fft_push(5)", ok("()")},
        {"fft_push()", ok("()")},
        {"fft_push([1, \"x\", 3, [4], true])", ok("()")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
    const auto w = spectrum_of(st).window();
    // New samples enter at the end of the window. Only 1 and 3 count as numbers; had true been
    // taken as 1, the last three would read 1, 3, 1.
    EXPECT_EQ(w[2045], 0.0f);
    EXPECT_EQ(w[2046], 1.0f);
    EXPECT_EQ(w[2047], 3.0f);
    // Two recomputes (the text push, the number push): 0.001 × 0.992², plus the energy's share.
    EXPECT_LT(spectrum_of(st).average_energy(), 0.001f);
}

TEST(SpectrumBuiltins, Counts) {
    Interp st;
    const Case cases[] = {
        {"len(fft_bands(-3))", ok("0")},
        {"len(fft_bands(2.9))", ok("2")},
        {"len(fft_bands(0 / 0))", ok("0")},
        {"len(fft_bands(1000000000000))", ok("65536")},
        {"len(fft_bands(\"5\"))", ok("5")},
        {"fft_bands(\"many\")", err("cannot convert 'many' to number")},
        {"len(music_fft(0, 1000000000000000))", ok("65536")},
        {"len(music_fft())", ok("16")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
}

TEST(SpectrumBuiltins, NaNSamplesStillGiveADominantFrequency) {
    Interp st;
    ASSERT_EQ(eval_in(st, "fft_push([0 / 0, 1, 0 / 0])"), ok("()"));
    // A NaN result would fail both comparisons, so this also proves the answer is a real number
    // below half the sample rate.
    EXPECT_EQ(eval_in(st, "bind f = fft_dominant_freq()\nf >= 0 && f < 22050"), ok("true"));
}

TEST(MusicAnalysisBuiltins, TracksThatAreNotLoadedGiveEmptyAnswers) {
    // Band counts are clamped to 1 through 256 even without a track, so 0 gives one band and 1000
    // gives 256. Arguments are converted before the missing track is considered, which is why a
    // bad number is still an error.
    const Case cases[] = {
        {"[music_bpm(), music_bpm(-1), music_bpm(1.9), music_bpm(0 / 0)]", ok("[0, 0, 0, 0]")},
        {"[music_key(), music_key(3)]", ok("[, ]")},
        {"[music_onsets(), music_beat_grid(1000000000000000000000000)]", ok("[[], []]")},
        {"music_fft_groups(5)", ok("[0, 0, 0, 0, 0, 0, 0]")},
        {"music_fft_groups(0, 8192, 0)", ok("[0]")},
        {"len(music_fft_groups(0, 8192, 1000))", ok("256")},
        {"music_bpm(\"one\")", err("cannot convert 'one' to number")},
        {"music_fft_groups(0, [])", err("expected number, got List([])")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

TEST(MusicAnalysisBuiltins, PitchScoresAndGrades) {
    // An octave counts as the same pitch; 452.89 Hz is half a semitone above 440 and scores about
    // half, 466.16 Hz is a full semitone and scores almost nothing. Timing errors are graded by
    // size, so -45 gives 1 rather than 0, and 140 is still inside grade 3. Grade numbers are
    // truncated before naming: 2.9 reads as 2, 0.5 as 0.
    const Case cases[] = {
        {"music_pitch_score(440, 880)", ok("1")},
        {"abs(music_pitch_score(440, 452.89) - 0.5) < 0.01", ok("true")},
        {"music_pitch_score(440, 466.16) < 0.01", ok("true")},
        {"[music_pitch_score(), music_pitch_score(0, 440), music_pitch_score(-5, 440)]",
         ok("[0, 0, 0]")},
        {"[music_judge(-45), music_judge(30), music_judge(140), music_judge(140.5), music_judge()]",
         ok("[1, 0, 3, 4, 4]")},
        {"music_judge(0 / 0)", ok("4")},
        {"[music_grade_name(2.9), music_grade_name(3.9), music_grade_name(-1), "
         "music_grade_name(7), music_grade_name(), music_grade_name(0.5), "
         "music_grade_name(1000000000000000000000000)]",
         ok("[GOOD, OK, MISS, MISS, MISS, PERFECT, MISS]")},
        {"music_judge(\"late\")", err("cannot convert 'late' to number")},
        {"判定名(1)", ok("GREAT")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
