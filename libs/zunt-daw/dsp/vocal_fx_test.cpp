/*
 * Renders noise, sines and clicks through the three vocal effects and compares the output, or the
 * state the effects expose, with worked-out numbers. The signals are interleaved stereo at 44.1
 * kHz, and the helpers build them, feed them in short sub-blocks and measure levels from them.
 * Steady-level tests measure only the second half of a render, so that the start of the followers
 * and filters stays out of the figure. Tests of a bypassed mix ask for bit-equal samples, while
 * measured levels and times get a tolerance.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "vocal_halo.hpp"
#include "vox_fx.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/testing/fx_made.hpp"

namespace zunt::daw::dsp {
namespace {

using zunt::daw::testing::fx_made;
constexpr float kVocalRate = 44100.0f;

// The seed is fixed per caller, so a test sees the same signal each run. Left and right are drawn
// separately, which gives the signal a side part as well as a mid.
std::vector<float> vocal_noise(std::size_t frames, unsigned seed, float level = 0.3f) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> v(2 * frames);
    for (float& x : v) x = d(gen);
    return v;
}

// Both channels carry the same sample, so (left − right) / 2 is zero and a mid/side effect sees
// only the mid.
std::vector<float> vocal_sine(float hz, float amplitude, std::size_t frames) {
    std::vector<float> v(2 * frames);
    for (std::size_t f = 0; f < frames; ++f)
        v[2 * f] = v[2 * f + 1] =
            amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * f / kVocalRate));
    return v;
}

// Runs a whole buffer through an effect in sub-blocks of `block` frames.
void run_blocks(Effect& fx, std::vector<float>& buffer, std::size_t block = 64) {
    // The last sub-block takes whatever remains: 2000 frames in blocks of 64 end with one of 16.
    // The effect works in place, so `buffer` holds the output afterwards.
    for (std::size_t at = 0; at < buffer.size(); at += 2 * block)
        fx.process(std::span<float>(buffer).subspan(at, std::min(2 * block, buffer.size() - at)));
}

// RMS in dB of one channel over frames [from, to).
double channel_db(const std::vector<float>& v, std::size_t ch, std::size_t from, std::size_t to) {
    // `to` must lie above `from`. The 1e-30 keeps the logarithm off zero, so a silent window reads
    // −300 dB instead of minus infinity and can still be compared. A sine of amplitude 0.1 reads
    // about −23 dB.
    double sum = 0;
    for (std::size_t f = from; f < to; ++f) sum += double{v[2 * f + ch]} * v[2 * f + ch];
    return 10 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}

void set_all(Effect& fx, std::initializer_list<std::pair<const char*, float>> values) {
    for (auto [name, v] : values) fx.set_param(name, v);
}

// Odd blocks keep their last sample, empty blocks change nothing, and a steady run allocates
// nothing; every vocal effect.
TEST(VocalFx, OddEmptyBlocksAndNoAllocation) {
    for (const char* name : {"Vocal Halo", "Vox Reverb", "Vox Filter"}) {
        SCOPED_TRACE(name);
        auto slot = fx_create(name, kVocalRate);
        ASSERT_TRUE(slot.has_value());
        EXPECT_EQ(slot->effect->name(), name);
        // 33 frames and one stray sample make 67 values; the stray one has no partner and must
        // come back untouched.
        std::vector<float> odd = vocal_noise(33, 4);
        odd.push_back(0.75f);
        slot->effect->process(std::span<float>(odd).first(0));
        slot->effect->process(odd);
        EXPECT_EQ(odd.back(), 0.75f);
        std::vector<float> block = vocal_noise(256, 5);
        // The calls above have already run the effect once. From here set_param is counted along
        // with process, and the block alternates between 512 and 128 samples, so neither a
        // parameter change nor a change of block size may allocate.
        testing_alloc::count() = 0;
        testing_alloc::counting() = true;
        for (int i = 0; i < 50; ++i) {
            slot->effect->set_param("mix", 0.5f + 0.01f * static_cast<float>(i % 3));
            slot->effect->process(std::span<float>(block).first(i % 2 ? 128 : 512));
        }
        // Counting stops before the expectation, so that the test framework's own allocations stay
        // out of the count.
        testing_alloc::counting() = false;
        EXPECT_EQ(testing_alloc::count(), 0);
    }
}

TEST(VocalHalo, WidthHalfAloneHighPassesTheSide) {
    auto halo = fx_made<VocalHaloEffect>("Vocal Halo", kVocalRate);
    // Width enters as 2 × width × side, so 0.5 leaves the side at its own level. The other amounts
    // at 0 drop their stages out, and mix 1 leaves no dry signal, so only the focus high-pass on
    // the side remains.
    set_all(halo.fx, {{"width", 0.5f},
                      {"halo", 0},
                      {"double", 0},
                      {"presence", 0},
                      {"air", 0},
                      {"deess", 0},
                      {"punch", 0},
                      {"bloom", 0},
                      {"mix", 1}});
    const std::vector<float> in = vocal_noise(3000, 1);
    std::vector<float> out = in;
    run_blocks(halo.fx, out);
    VocalBiquad focus;
    // 160 Hz is what a focus of 0.5 gives, 80 × 2^(2 × 0.5). The constructor alone designs this
    // filter at 150 Hz, so the comparison also needs the parameter to have been applied.
    vocal_highpass(focus, 160, kVocalRate);
    for (std::size_t f = 0; f < 3000; ++f) {
        const float mid = (in[2 * f] + in[2 * f + 1]) / 2;
        const float s = focus.run((in[2 * f] - in[2 * f + 1]) / 2);
        ASSERT_FLOAT_EQ(out[2 * f], mid + s) << f;
        ASSERT_FLOAT_EQ(out[2 * f + 1], mid - s) << f;
    }
    // Mix 0 gives the input back while everything runs (the bloom too).
    auto dry = fx_made<VocalHaloEffect>("Vocal Halo", kVocalRate);
    // The wet path still runs and is multiplied by 0, which gives the exact input only while each
    // wet sample is finite.
    dry.fx.set_param("mix", 0);
    out = in;
    run_blocks(dry.fx, out);
    EXPECT_EQ(out, in);
}

TEST(VocalHalo, ALowBloomKeepsTheReverbPaused) {
    // The effect tests bloom > 0.01f, so the threshold value itself still counts as off. A comb
    // position still at 0 after 640 frames shows that the reverb was never run.
    for (auto [bloom, runs] : {std::pair{0.01f, false}, {0.02f, true}}) {
        auto halo = fx_made<VocalHaloEffect>("Vocal Halo", kVocalRate);
        halo.fx.set_param("bloom", bloom);
        EXPECT_EQ(halo.fx.bloom_reverb().wet, 1.0f);
        EXPECT_EQ(halo.fx.bloom_reverb().feedback, 0.764f);
        EXPECT_EQ(halo.fx.bloom_reverb().damping, 0.55f);
        std::vector<float> v = vocal_noise(640, 2);
        run_blocks(halo.fx, v);
        EXPECT_EQ(halo.fx.bloom_reverb().left_combs[0].position != 0, runs) << bloom;
    }
}

TEST(VocalHalo, TheDoublerTapsLieWhereTheirDelaysSay) {
    auto halo = fx_made<VocalHaloEffect>("Vocal Halo", kVocalRate);
    // 0.08 s at 44.1 kHz is 3528 samples, and the 8 spare ones make 3536.
    const std::size_t n = halo.fx.doubler_length();
    EXPECT_EQ(n, 3536u);
    // Modulation −1 and 1 give the ends of each tap's swing: (0.017 − 0.0012) × 44100 = 696.78 and
    // (0.017 + 0.0012) × 44100 = 802.62.
    EXPECT_NEAR(vocal_halo_tap_delay(0.017f, 0.0012f, -1, kVocalRate, n), 696.78, 0.01);
    EXPECT_NEAR(vocal_halo_tap_delay(0.017f, 0.0012f, 1, kVocalRate, n), 802.62, 0.01);
    EXPECT_NEAR(vocal_halo_tap_delay(0.027f, 0.0016f, -1, kVocalRate, n), 1120.14, 0.01);
    EXPECT_NEAR(vocal_halo_tap_delay(0.027f, 0.0016f, 1, kVocalRate, n), 1261.26, 0.01);
    // Both ends of the clamp: a whole second is held to n − 2 = 3534 samples, and no delay at all
    // is raised to 1.
    EXPECT_EQ(vocal_halo_tap_delay(1.0f, 0, 0, kVocalRate, n), 3534.0f);
    EXPECT_EQ(vocal_halo_tap_delay(0, 0, 0, kVocalRate, n), 1.0f);
    // A click through the doubler alone: its echo peaks within each tap's range.
    set_all(halo.fx, {{"halo", 0},
                      {"double", 1},
                      {"presence", 0},
                      {"air", 0},
                      {"deess", 0},
                      {"punch", 0},
                      {"bloom", 0}});
    std::vector<float> v(2 * 2000, 0.0f);
    v[0] = v[1] = 1.0f;
    run_blocks(halo.fx, v);
    // Each channel has a tap of its own, so the allowed ranges differ: the left one is the 17 ms
    // tap's swing and the right one the 27 ms tap's, rounded to whole frames. The search starts at
    // frame 10 to pass over the direct click at frame 0.
    for (auto [ch, lo, hi] : {std::tuple{0u, 697u, 803u}, {1u, 1120u, 1262u}}) {
        std::size_t peak = 10;
        for (std::size_t f = 10; f < 2000; ++f)
            if (std::fabs(v[2 * f + ch]) > std::fabs(v[2 * peak + ch])) peak = f;
        EXPECT_GE(peak, lo) << ch;
        EXPECT_LE(peak, hi) << ch;
    }
}

TEST(VocalHalo, DeEssingTakesASteadySibilantBandDownNineDecibels) {
    double level[2];
    for (int deess : {0, 1}) {
        auto halo = fx_made<VocalHaloEffect>("Vocal Halo", kVocalRate);
        set_all(halo.fx, {{"halo", 0},
                          {"double", 0},
                          {"presence", 0},
                          {"air", 0},
                          {"punch", 0},
                          {"bloom", 0},
                          {"deess", static_cast<float>(deess)}});
        // At 7 kHz, the centre of the sibilance band, the band equals the mid, so the gain acts on
        // the whole sine. Its follower settles near the peak of 0.1, or −20 dB, which is 12 dB
        // above the −32 dB threshold; 0.75 × 12 gives the 9 dB. The follower rides slightly below
        // the peak, hence the 1 dB of tolerance.
        std::vector<float> v = vocal_sine(7000, 0.1f, 22050);
        run_blocks(halo.fx, v);
        level[deess] = channel_db(v, 0, 11025, 22050);
    }
    // With de-essing at 0 the sine has to keep its own RMS level, so the change measured below
    // comes from the de-esser alone.
    EXPECT_NEAR(level[0], 20 * std::log10(0.1 / std::sqrt(2.0)), 0.2);
    RecordProperty("deess_change_db", std::to_string(level[1] - level[0]));
    EXPECT_NEAR(level[1] - level[0], -9.0, 1.0);
}

TEST(VoxReverb, LinesDelaysAndGainsAtTheDefaults) {
    auto rv = fx_made<VoxReverbEffect>("Vox Reverb", kVocalRate);
    const std::size_t want[] = {1816, 2319, 2653, 3105, 3513, 4053, 4676, 5349};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(rv.fx.lines()[i].buffer.size(), want[i]) << i;
    EXPECT_EQ(rv.fx.predelay_line_length(), 11474u);
    EXPECT_EQ(rv.fx.early_line_length(), 5300u);
    // 882 samples are 20 ms at this rate.
    EXPECT_EQ(rv.fx.predelay(), 882u);
    EXPECT_NEAR(rv.fx.decay_s(), 0.875, 5e-4);
    EXPECT_NEAR(rv.fx.size(), 1.1, 1e-6);
    rv.fx.update();
    EXPECT_NEAR(rv.fx.gains()[0], 0.816, 5e-4);
    EXPECT_NEAR(rv.fx.gains()[7], 0.542, 5e-4);
    for (float g : rv.fx.gains()) EXPECT_LE(g, 0.9995f);
}

TEST(VoxReverb, MixZeroPassesTheDryAndALoudVoiceDucksTheWet) {
    auto rv = fx_made<VoxReverbEffect>("Vox Reverb", kVocalRate);
    rv.fx.set_param("mix", 0);
    std::vector<float> in = vocal_noise(2000, 3);
    // Sample 10 is the left channel of frame 5. Even with mix 0 a NaN must come out as 0, and the
    // samples after it must be exact, which shows that it did not spread.
    in[10] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> out = in;
    run_blocks(rv.fx, out);
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], i == 10 ? 0.0f : in[i]) << i;
    // The render is 2000 frames long, more than this line's 1816 samples, so index 1000 lies in
    // the part already written.
    EXPECT_NE(rv.fx.lines()[0].buffer[1000], 0.0f) << "the lines keep filling";
    // Duck 1 under a loud dry signal settles the wet level at 8 %.
    auto ducked = fx_made<VoxReverbEffect>("Vox Reverb", kVocalRate);
    ducked.fx.set_param("duck", 1);
    std::vector<float> loud = vocal_sine(300, 0.5f, 44100);
    run_blocks(ducked.fx, loud);
    EXPECT_NEAR(ducked.fx.duck_gain(), 0.08, 1e-3);
}

// The windowed levels of an impulse's tail: the time the level takes to fall 60 dB from the
// loudest 50 ms window.
double fall_60_db(const std::vector<double>& windows_db, double window_s) {
    // Returns −1 if the level never falls that far, or if there are no windows. The first window
    // found always lies after the peak, since the peak cannot be 60 dB below itself, so reading
    // index i − 1 is valid. With the peak at window 0 and −10 dB, and windows 2 and 3 at −60 and
    // −80 dB, the −70 dB crossing is at 2.5 windows, or 0.125 s for 50 ms windows.
    std::size_t peak = 0;
    for (std::size_t i = 0; i < windows_db.size(); ++i)
        if (windows_db[i] > windows_db[peak]) peak = i;
    for (std::size_t i = peak; i < windows_db.size(); ++i)
        if (windows_db[i] <= windows_db[peak] - 60) {
            // Linear between the two windows around the crossing.
            const double a = windows_db[i - 1], b = windows_db[i], t = windows_db[peak] - 60;
            return (static_cast<double>(i - 1 - peak) + (a - t) / (a - b)) * window_s;
        }
    return -1;
}

TEST(VoxReverb, AnImpulseFallsSixtyDecibelsInTheDecayTime) {
    auto rv = fx_made<VoxReverbEffect>("Vox Reverb", kVocalRate);
    // Damping and modulation are off so that the decay setting alone shapes the tail. A decay of
    // 0.4 stands for 0.875 s, and the tolerance below is 20 % of that.
    set_all(rv.fx, {{"mix", 1}, {"damp", 0}, {"mod", 0}, {"decay", 0.4f}});
    const std::size_t frames = 2 * 44100;
    std::vector<float> v(2 * frames, 0.0f);
    v[0] = v[1] = 1.0f;
    run_blocks(rv.fx, v);
    v[0] = v[1] = 0.0f;  // the dry click itself is not part of the tail
    // 2205 frames are 50 ms, so the two seconds give 40 windows.
    const std::size_t window = 2205;
    std::vector<double> own;
    for (std::size_t at = 0; at + window <= frames; at += window)
        own.push_back(channel_db(v, 0, at, at + window));
    const double t60 = fall_60_db(own, 0.05);
    RecordProperty("fall_60_db_s", std::to_string(t60));
    EXPECT_NEAR(t60, 0.875, 0.175);
    // The same measured by sox on the file, where sox is installed.
    if (std::system("command -v sox > /dev/null 2>&1") != 0) GTEST_SKIP() << "no sox";
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vox_reverb_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "tail.wav").string();
    ASSERT_TRUE(write_audio_file({kVocalRate, "wav", 32, 0.5f}, v, wav).has_value());
    std::vector<double> by_sox;
    for (std::size_t k = 0; k + 1 < own.size(); ++k) {
        // sox prints its statistics on the error stream, hence the redirection before awk picks
        // the figure. Only the first channel is read, the one channel_db measured.
        const std::string cmd = "sox '" + wav + "' -n remix 1 trim " + std::to_string(k * 0.05) +
                                " 0.05 stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'";
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[64] = {};
        // The pipe is closed before the assertion on `got`, because a failed ASSERT returns from
        // the test at once.
        const bool got = std::fgets(line, sizeof line, p) != nullptr;
        ::pclose(p);
        ASSERT_TRUE(got) << cmd;
        const double db = std::strtod(line, nullptr);
        // A silent window can be reported as minus infinity, which would spoil the interpolation
        // in fall_60_db; −200 dB stands in for it.
        by_sox.push_back(std::isfinite(db) ? db : -200.0);
    }
    std::filesystem::remove_all(dir);
    const double by_sox_t60 = fall_60_db(by_sox, 0.05);
    RecordProperty("sox_fall_60_db_s", std::to_string(by_sox_t60));
    EXPECT_NEAR(by_sox_t60, 0.875, 0.175);
}

TEST(VoxFilter, DefaultsAndSlopes) {
    auto vf = fx_made<VoxFilterEffect>("Vox Filter", kVocalRate);
    // An empty block: it gives the effect a process call before its state is read, without any
    // audio.
    vf.fx.process({});
    EXPECT_NEAR(vf.fx.hp_hz(), 87.5, 0.1);
    EXPECT_EQ(vf.fx.high_pass_stages(), 2u);
    EXPECT_FALSE(vf.fx.low_pass_used());
    EXPECT_FALSE(vf.fx.tilt_used());
    VocalBiquad want;
    // The last argument is 2Q, so the second stage is expected to have a Q of 1.30656296 × 1.4,
    // about 1.83.
    vocal_highpass(want, vf.fx.hp_hz(), kVocalRate, 2 * 1.30656296 * 1.4);
    EXPECT_NEAR(vf.fx.high_pass_stage(1).a2, want.a2, 1e-9);
    EXPECT_NEAR(vf.fx.high_pass_stage(1).b0, want.b0, 1e-9);
    // The pairs bracket the two switching points closely, one between 0.33 and 0.34 and the other
    // between 0.669 and 0.67. The count is read straight after set_param, with no block in
    // between.
    for (auto [slope, stages] : {std::pair{0.33f, 1u}, {0.34f, 2u}, {0.669f, 2u}, {0.67f, 4u}}) {
        vf.fx.set_param("slope", slope);
        EXPECT_EQ(vf.fx.high_pass_stages(), stages) << slope;
    }
    // Mix 0 gives the input back.
    auto dry = fx_made<VoxFilterEffect>("Vox Filter", kVocalRate);
    dry.fx.set_param("mix", 0);
    const std::vector<float> in = vocal_noise(1000, 7);
    std::vector<float> out = in;
    run_blocks(dry.fx, out);
    EXPECT_EQ(out, in);
}

TEST(VoxFilter, CutsTheLowsAndRaisesItsCutoffWhileTheVoiceIsQuiet) {
    struct Case {
        float hz, amplitude, dyn;
        double want_db, tolerance;
    };
    // 24 dB/octave at 87.5 Hz with a little resonance: 22 Hz is some 48 dB down, 1 kHz passes.
    const Case cases[] = {
        {1000, 0.5f, 0, 0, 0.1},
        {22, 0.5f, 0, -47, 3},
        {175, 0.5f, 0, 0, 0.6},
    };
    // Dyn is 0 in each case, so the cutoff stays at hp. 22 Hz lies about two octaves below 87.5
    // Hz, which makes 2 × 24 = 48 dB before the resonance.
    for (const Case& c : cases) {
        auto vf = fx_made<VoxFilterEffect>("Vox Filter", kVocalRate);
        vf.fx.set_param("dyn", c.dyn);
        std::vector<float> v = vocal_sine(c.hz, c.amplitude, 44100);
        run_blocks(vf.fx, v);
        const double db =
            channel_db(v, 0, 22050, 44100) - 20 * std::log10(c.amplitude / std::sqrt(2.0));
        EXPECT_NEAR(db, c.want_db, c.tolerance) << c.hz;
    }
    // The dynamic cutoff: a loud voice keeps it at hp, a quiet one raises it by 3 × dyn octaves.
    for (auto [amplitude, octaves] : {std::pair{0.5f, 0.0}, {0.001f, 0.9}}) {
        // Dyn is left as created here: the expected 0.9 octaves are 3 × 0.3. The half second of
        // sine gives the level detection time to settle before the cutoff is read.
        auto vf = fx_made<VoxFilterEffect>("Vox Filter", kVocalRate);
        std::vector<float> v = vocal_sine(1000, amplitude, 22050);
        run_blocks(vf.fx, v);
        EXPECT_NEAR(std::log2(vf.fx.current_cutoff() / vf.fx.hp_hz()), octaves, 0.02) << amplitude;
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
