/*
 * Checks the drum kit from outside: hits and settings go in through the instrument's public
 * methods, and the results are read from rendered audio or from the accessors for voices, bus and
 * inserts. The tests fall into three groups: rules of control (key map, choke, stealing,
 * parameters, saving), measured sound (bursts, gates, lives, ducking, boom, pitch) and guarantees
 * of the render (no allocation, the same bits for any block size or lane width). Each test builds
 * its own instruments, so none depends on another. The random generator starts from a fixed seed,
 * which is why two instruments given the same hits can be compared sample by sample.
 */
#include "drums.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <span>
#include <tuple>
#include <vector>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "vector_build_testing.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/instrument_conformance.hpp"
#include "zunt/daw/testing/instrument_render.hpp"

namespace zunt::daw::dsp {
namespace {

// Times in seconds are turned into frame counts with this rate, and every instrument here is built
// at it.
constexpr float kDrumRate = 48000.0f;

// Root mean square of one channel (0 left, 1 right) of interleaved stereo from `from_s` up to but
// not including `to_s`. The window must lie inside the buffer and hold at least one frame, or the
// division is by zero.
double drum_rms(const std::vector<float>& stereo, std::size_t channel, double from_s, double to_s) {
    const auto a = static_cast<std::size_t>(from_s * kDrumRate),
               b = static_cast<std::size_t>(to_s * kDrumRate);
    double sum = 0;
    for (std::size_t i = a; i < b; ++i)
        sum += double(stereo[2 * i + channel]) * stereo[2 * i + channel];
    return std::sqrt(sum / double(b - a));
}

// The frequency a mode turns at, from its rotation.
double mode_hz(const DrumMode& m) {
    // The angle is the turn per sample in radians: about 0.0068 at 48000 Hz is 52 Hz.
    return std::atan2(double(m.s), double(m.c)) * kDrumRate / (2 * std::numbers::pi);
}

std::size_t active_voices(const DrumInstrument& d) {
    std::size_t n = 0;
    for (const DrumVoice& v : d.voices()) n += v.active;
    return n;
}

TEST(Drums, Conforms) {
    // The probe key has to be one the map knows, since keys outside 35 to 82 play nothing. Insert
    // settings at their defaults are left out of a save, hence `saves_changes_only`.
    testing::check_instrument_conformance(
        [] { return std::make_unique<DrumInstrument>(kDrumRate); },
        {.defines_variants = true, .probe_key = 38, .saves_changes_only = true});
}

TEST(Drums, TheFactoryBuildsTheKit) {
    const auto inst = instrument_create("drums", kDrumRate);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->name(), "Zunt Membrane");
    const auto params = inst->params();
    // 28 piece, 14 insert and 7 bus parameters. The names checked next are the first and last of
    // each group, which pins both the order and the borders.
    ASSERT_EQ(params.size(), 49u);
    EXPECT_EQ(params[0].name, "tune");
    EXPECT_EQ(params[27].name, "vary");
    EXPECT_EQ(params[28].name, "fx filter");
    EXPECT_EQ(params[41].name, "fx widen");
    EXPECT_EQ(params[42].name, "bus duck");
    EXPECT_EQ(params[48].name, "bus air");
    EXPECT_EQ(inst->get_param("tune"), 0.45f);  // the kick's own default
    const auto names = inst->variant_names();
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[3], "Closed Hat");
    // Per-piece defaults.
    const std::tuple<std::size_t, std::string_view, float> defaults[] = {
        {1, "body", 0.55f},    {2, "pan", 0.42f},    {3, "hardness", 0.8f}, {3, "pan", 0.62f},
        {5, "pan", 0.35f},     {6, "pan", 0.66f},    {7, "level", 0.9f},    {7, "human", 0.15f},
        {4, "hardness", 0.5f}, {0, "bus boom", 0.5f}};
    // The bus entry gives the same value whichever piece is selected; the others depend on
    // `set_variant`.
    for (const auto& [piece, name, value] : defaults) {
        inst->set_variant(piece);
        EXPECT_EQ(inst->get_param(name), value) << piece << " " << name;
    }
}

TEST(Drums, TheKeyMap) {
    // The keys just outside both ends of the table.
    EXPECT_FALSE(drum_key_map(34));
    EXPECT_FALSE(drum_key_map(83));
    const std::tuple<std::uint8_t, DrumPiece, float, float, std::uint8_t> keys[] = {
        {35, kKick, -1.0f, 0.85f, 0},    {37, kSnare, 5.0f, 0.3f, 1},
        {41, kTom, -5.2f, 1.0f, 0},      {45, kTom, 0.0f, 1.0f, 0},
        {50, kTom, 6.5f, 1.0f, 0},       {53, kRide, 5.0f, 0.5f, 3},
        {56, kClosedHat, 0.0f, 4.0f, 2}, {60, kTom, 19.0f, 0.3f, 0},
        {74, kOpenHat, 4.0f, 0.3f, 0},   {81, kRide, 16.0f, 0.4f, 3},
        {82, kClosedHat, 3.0f, 1.0f, 0}};
    for (const auto& [key, piece, offset, decay, variant] : keys) {
        const auto hit = drum_key_map(key);
        ASSERT_TRUE(hit) << int(key);
        EXPECT_EQ(hit->piece, piece) << int(key);
        EXPECT_FLOAT_EQ(hit->offset, offset) << int(key);
        EXPECT_EQ(hit->decay, decay) << int(key);
        EXPECT_EQ(hit->variant, variant) << int(key);
    }
    DrumInstrument d(kDrumRate);
    // An unmapped key must not even take a voice, and the output has to be exactly zero rather
    // than merely quiet.
    d.note_on(34, 1.0f);
    d.note_on(83, 1.0f);
    EXPECT_EQ(active_voices(d), 0u);
    const auto out = testing::render_in_blocks(d, 256);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST(Drums, AClosedHatChokesAnOpenHatButACowbellDoesNot) {
    DrumInstrument d(kDrumRate);
    // The open hat takes voice 0. The cowbell of key 56 is a closed hat of variant 2, so it leaves
    // the open hat sounding and takes voice 1.
    d.note_on(46, 1.0f);
    testing::render_in_blocks(d, 480);
    d.note_on(56, 1.0f);
    EXPECT_TRUE(d.voices()[0].active);
    d.note_on(42, 1.0f);
    // The open hat's voice is free at once and the closed hat takes it.
    EXPECT_EQ(d.voices()[0].piece, kClosedHat);
    EXPECT_TRUE(d.voices()[1].active);
    // The cowbell and the closed hat; the open hat is gone.
    EXPECT_EQ(active_voices(d), 2u);
    d.note_off(42);  // hits ring out
    EXPECT_EQ(active_voices(d), 2u);
}

TEST(Drums, StealingTakesVoiceOneThenTwo) {
    DrumInstrument d(kDrumRate);
    // Fills all 24 voices, so the next hit has to steal. The first steal lands on voice 1, because
    // the counter moves before it is used.
    for (int i = 0; i < 24; ++i) d.note_on(36, 0.8f);
    d.note_on(38, 0.8f);
    EXPECT_EQ(d.voices()[1].piece, kSnare);
    EXPECT_EQ(d.voices()[0].piece, kKick);
    d.note_on(39, 0.8f);
    EXPECT_EQ(d.voices()[2].piece, kClap);
    d.all_notes_off();
    EXPECT_EQ(active_voices(d), 0u);
}

TEST(Drums, VariantsAndParameterRules) {
    DrumInstrument d(kDrumRate);
    // An index past the end selects the last piece, the clap.
    d.set_variant(12);
    EXPECT_EQ(d.variant(), 7u);
    d.set_param("tune", 0.8f);
    EXPECT_EQ(d.piece_values(kClap)[kDrTune], 0.8f);
    EXPECT_EQ(d.params()[0].value, 0.8f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<std::string_view, float> sets[] = {
        {"decay", 1.7f}, {"decay", nan}, {"Decay", 0.2f}, {"decay ", 0.2f}};
    // 1.7 is clamped to 1. The NaN, the capital letter and the trailing space must each leave that
    // 1 in place.
    const float expected[] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < std::size(sets); ++i) {
        d.set_param(sets[i].first, sets[i].second);
        EXPECT_EQ(d.get_param("decay"), expected[i]) << sets[i].first;
    }
    // The changes went to the clap alone, so the kick still has its default.
    EXPECT_EQ(d.piece_values(kKick)[kDrDecay], 0.5f);
}

TEST(Drums, SaveAndLoadUnderPieceWords) {
    DrumInstrument d(kDrumRate);
    auto saved = d.save_params();
    // 8 × 28 piece values and 7 bus values, with no insert entries while all of those are at their
    // defaults.
    ASSERT_EQ(saved.size(), 231u);
    EXPECT_EQ(saved[0].name, "kick.tune");
    // Piece 3, parameter 1: entries run piece by piece, 28 each.
    EXPECT_EQ(saved[3 * 28 + 1].name, "closed_hat.decay");
    EXPECT_EQ(saved[224].name, "bus.duck");
    EXPECT_EQ(saved[230].name, "bus.air");
    for (const SavedParam& s : saved) EXPECT_EQ(s.name.find(".fx"), std::string::npos);
    d.set_variant(1);
    d.set_param("fx verb", 0.5f);
    saved = d.save_params();
    ASSERT_EQ(saved.size(), 232u);
    // The snare's own values fill 28 to 55, so its one changed insert setting comes at 56 and
    // pushes the tom's first entry from 56 to 57.
    EXPECT_EQ(saved[56], (SavedParam{"snare.fx verb", 0.5f}));
    EXPECT_EQ(saved[57].name, "tom.tune");

    DrumInstrument e(kDrumRate);
    e.set_variant(3);
    // A selection other than the snare shows that loading writes to the piece named in the entry
    // and then returns to the piece selected before.
    e.load_params(saved);
    EXPECT_EQ(e.variant(), 3u);
    EXPECT_EQ(e.insert_params(kSnare).verb, 0.5f);

    // Only "bus.room" and "tom.tune" are valid. The rest fail in four ways: an unknown piece, no
    // dot, wrong case and an unknown bus name.
    const std::vector<SavedParam> foreign = {{"cowbell.decay", 0.9f}, {"decay", 0.9f},
                                             {"kick.Decay", 0.9f},    {"bus.room", 0.6f},
                                             {"bus.bogus", 0.3f},     {"tom.tune", 0.25f}};
    e.load_params(foreign);
    EXPECT_EQ(e.variant(), 3u);
    EXPECT_EQ(e.bus()[kBusRoom], 0.6f);
    EXPECT_EQ(e.piece_values(kTom)[kDrTune], 0.25f);
    for (std::size_t piece = 0; piece < kDrumPieces; ++piece)
        if (piece != kTom) {
            EXPECT_EQ(e.piece_values(piece), drum_piece_defaults(static_cast<DrumPiece>(piece)));
        }
}

TEST(Drums, TheClapBurstsAt0And11And23Milliseconds) {
    DrumInstrument d(kDrumRate);
    d.note_on(39, 1.0f);
    const auto out = testing::render_in_blocks(d, 4800);
    // Compares the 1.5 ms just before a burst with 1.5 ms starting 0.2 ms after it. Each window is
    // 72 frames, short enough to hold one burst only.
    for (double at : {0.011, 0.023}) {
        const double before = drum_rms(out, 0, at - 0.0015, at);
        const double after = drum_rms(out, 0, at + 0.0002, at + 0.0017);
        EXPECT_GT(after, 3 * before) << at;
    }
    // Nothing comes before the first burst, so it is compared with the quiet stretch before the
    // second.
    EXPECT_GT(drum_rms(out, 0, 0.0002, 0.0017), 3 * drum_rms(out, 0, 0.0095, 0.011));
}

TEST(Drums, AGateEndsACrashAfter245Milliseconds) {
    DrumInstrument d(kDrumRate);
    d.set_variant(kCrash);
    d.set_param("gate", 0.5f);
    d.note_on(49, 1.0f);
    // Stops 1 ms short of the end. The 96 frames rendered below are 2 ms more and carry the voice
    // past 245 ms.
    const auto out = testing::render_in_blocks(d, static_cast<std::size_t>(0.244 * kDrumRate));
    EXPECT_TRUE(d.voices()[0].active);
    EXPECT_GT(drum_rms(out, 0, 0.2, 0.23), 0.0);
    testing::render_in_blocks(d, 96);
    EXPECT_FALSE(d.voices()[0].active);
}

TEST(Drums, EachPieceLivesItsFullLife) {
    // Key and life in seconds. Each voice is looked at 10 ms before its end and again 10 ms after
    // it.
    const std::pair<std::uint8_t, double> lives[] = {{36, 1.5}, {46, 2.5}, {49, 4.0}, {51, 2.5}};
    for (const auto& [key, life] : lives) {
        DrumInstrument d(kDrumRate);
        d.note_on(key, 1.0f);
        testing::render_in_blocks(d, static_cast<std::size_t>((life - 0.01) * kDrumRate));
        EXPECT_TRUE(d.voices()[0].active) << int(key);
        testing::render_in_blocks(d, static_cast<std::size_t>(0.02 * kDrumRate));
        EXPECT_FALSE(d.voices()[0].active) << int(key);
    }
}

TEST(Drums, TheDefaultBusGivesSevenTenthsOfTheSum) {
    DrumInstrument a(kDrumRate), b(kDrumRate);
    // So small a step away from the default of 0.5 must still give the same samples to the bit.
    b.set_param("bus boom", 0.5004f);
    for (DrumInstrument* d : {&a, &b}) {
        d->note_on(36, 1.0f);
        d->note_on(42, 0.8f);
        d->note_on(38, 0.9f);
    }
    for (int block = 0; block < 40; ++block) {
        std::vector<float> x(128, 0.0f), y(128, 0.0f);
        a.render(x);
        b.render(y);
        ASSERT_EQ(x, y);
        // A block is 64 frames, so 126 and 127 are the left and right of its last frame, the one
        // `last_sum` describes.
        EXPECT_EQ(x[126], 0.7f * a.last_sum()[0]);
        EXPECT_EQ(x[127], 0.7f * a.last_sum()[1]);
    }
}

TEST(Drums, DuckingLowersTheHatUpTo85PercentButNotTheKick) {
    // The kick hard left, the hat hard right: each channel shows one piece.
    auto make = [](float duck) {
        // A new instrument has the kick selected, so this first pan is the kick's; the second is
        // the hat's.
        auto d = std::make_unique<DrumInstrument>(kDrumRate);
        d->set_param("pan", 0.0f);
        d->set_variant(kClosedHat);
        d->set_param("pan", 1.0f);
        d->set_param("bus duck", duck);
        d->note_on(36, 1.0f);
        d->note_on(42, 1.0f);
        return d;
    };
    auto ducked = make(1.0f), plain = make(0.0f);
    const auto x = testing::render_in_blocks(*ducked, 4800),
               y = testing::render_in_blocks(*plain, 4800);
    double least = 1;
    for (std::size_t i = 0; i < 4800; ++i) {
        EXPECT_NEAR(x[2 * i], y[2 * i], 1e-6f) << i;
        // Near zero crossings the ratio would be mostly rounding error, so very small samples are
        // passed over.
        if (std::fabs(y[2 * i + 1]) > 1e-4f) {
            const double ratio = x[2 * i + 1] / y[2 * i + 1];
            EXPECT_GE(ratio, 0.15 - 1e-4) << i;
            EXPECT_LE(ratio, 1.0 + 1e-4) << i;
            least = std::min(least, ratio);
        }
    }
    // Full ducking takes away 85 percent and leaves 0.15. The smallest ratio must come close to
    // that, which shows the duck reaches its full depth.
    EXPECT_NEAR(least, 0.15, 0.01);
}

TEST(Drums, BoomLiftsTheLowsOrChangesNothing) {
    // A sine through the bus: (frequency, boom, expected gain in dB).
    const std::tuple<double, float, double, double> cases[] = {
        {80.0, 1.0f, 6.2, 6.8}, {20.0, 1.0f, 8.6, 9.1}, {2000.0, 1.0f, -0.1, 0.4}};
    for (const auto& [hz, boom, low_db, high_db] : cases) {
        DrumInstrument d(kDrumRate);
        d.set_param("bus boom", boom);
        double in = 0, out = 0;
        for (std::size_t i = 0; i < 96000; ++i) {
            const float x = static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / kDrumRate));
            float l = x, r = x;
            d.bus_frame(l, r, 0.0f, 0.0f);
            // The first second is left out so that the filters have settled before anything is
            // measured.
            if (i >= 48000) {
                in += double(x) * x;
                out += double(l) * l;
            }
        }
        // Both sums are of squares over the same frames, so their ratio is one of power and takes
        // a factor of 10, not 20.
        const double db = 10 * std::log10(out / in);
        EXPECT_GT(db, low_db) << hz;
        EXPECT_LT(db, high_db) << hz;
    }
}

TEST(Drums, AKickSweepsFrom123HzTowards49Hz) {
    DrumInstrument d(kDrumRate);
    d.set_param("human", 0.0f);
    d.note_on(36, 1.0f);
    // 52 × 2^-0.08 is about 49.2 Hz, and 2.5 times that is 123 Hz. It is read before any render,
    // so the hit itself must have set the rotation to the start of the sweep.
    EXPECT_NEAR(mode_hz(d.voices()[0].modes[0]), 52 * std::exp2(-0.08) * 2.5, 0.05);
    testing::render_in_blocks(d, static_cast<std::size_t>(0.2 * kDrumRate));
    EXPECT_NEAR(mode_hz(d.voices()[0].modes[0]), 52 * std::exp2(-0.08), 0.3);
}

TEST(Drums, TomsFollowTheirKeys) {
    // Key 45 has offset 0 and key 41 has -5.2 semitones, which gives about 88.9 Hz.
    const std::pair<std::uint8_t, double> toms[] = {{45, 120.0},
                                                    {41, 120.0 * std::exp2(-5.2 / 12)}};
    for (const auto& [key, hz] : toms) {
        DrumInstrument d(kDrumRate);
        // The tom must be selected first, because "human" is kept per piece.
        d.set_variant(kTom);
        d.set_param("human", 0.0f);
        d.note_on(key, 1.0f);
        testing::render_in_blocks(d, static_cast<std::size_t>(0.3 * kDrumRate));
        // The difference in cents; ten of them are about 0.7 Hz at 120 Hz.
        EXPECT_NEAR(1200 * std::log2(mode_hz(d.voices()[0].modes[0]) / hz), 0.0, 10.0) << int(key);
    }
}

TEST(Drums, HitsAndRenderAllocateNothing) {
    DrumInstrument d(kDrumRate);
    // All settings come before the counting starts, as changing an insert or the room may make
    // buffers.
    d.set_variant(kSnare);
    d.set_param("fx echo", 0.4f);
    d.set_param("fx verb", 0.3f);
    d.set_param("bus room", 0.5f);
    d.set_param("bus glue", 0.5f);
    d.set_variant(kCrash);
    d.set_param("analog", 0.7f);
    std::vector<float> out(128);
    testing_alloc::count() = 0;
    testing_alloc::counting() = true;
    // Eighty hits in about half a second are far more than 24 voices can hold, so stealing is
    // covered as well as free voices.
    for (int round = 0; round < 10; ++round) {
        for (std::uint8_t key : {36, 38, 42, 46, 49, 51, 39, 56}) d.note_on(key, 0.9f);
        for (int i = 0; i < 40; ++i) d.render(out);
    }
    // Counting stops before the check so that the test framework's own allocations stay out of it.
    testing_alloc::counting() = false;
    EXPECT_EQ(testing_alloc::count(), 0);
}

// A busy kit in which every layer the metals' lanes take runs beside the single-voice pieces,
// rendered in blocks of `frames` frames with hits at the same times whatever the blocks: each
// piece's settings set the lanes' layers (analogue squares, swell, gate, drive, vary), and the mix
// of metals, bells, cowbells, membranes and claps interleaves their draws of the one generator.
std::vector<float> busy_kit(std::size_t frames, bool lanes) {
    DrumInstrument d(kDrumRate);
    d.set_lanes(lanes);
    const std::tuple<DrumPiece, std::string_view, float> settings[] = {
        {kCrash, "analog", 0.7f},    {kCrash, "swell", 0.4f},        {kRide, "analog", 0.3f},
        {kRide, "drive", 0.6f},      {kOpenHat, "vary", 0.8f},       {kOpenHat, "analog", 1.0f},
        {kClosedHat, "gate", 0.05f}, {kClosedHat, "hardness", 0.1f}, {kSnare, "vary", 0.5f},
        {kRide, "body", 0.1f}};
    for (const auto& [piece, name, value] : settings) {
        // Selecting comes first, since `set_param` writes to the selected piece.
        d.set_variant(piece);
        d.set_param(name, value);
    }
    const std::uint8_t keys[] = {49, 42, 36, 51, 46, 53, 38, 56, 39, 57, 44, 59, 45, 52, 55, 81};
    std::vector<float> out(2 * static_cast<std::size_t>(2.2 * kDrumRate));
    const std::size_t total = out.size() / 2;
    std::size_t at = 0;
    for (std::size_t hit = 0; at < total; ++hit) {
        if (hit < 40)
            d.note_on(keys[hit % std::size(keys)], 0.4f + 0.015f * static_cast<float>(hit));
        // Gaps of 1500, 2200 and 2900 frames in turn. After the fortieth hit, one last stretch
        // renders the ringing tail to the end, which also ends the outer loop.
        const std::size_t until = hit < 40 ? std::min(total, at + 1500 + 700 * (hit % 3)) : total;
        // A block is cut short where the next hit is due, so that hit falls on the same frame for
        // any block size.
        for (; at < until; at += std::min(frames, until - at))
            d.render(std::span(out).subspan(2 * at, 2 * std::min(frames, until - at)));
    }
    return out;
}

using DrumLanesTest = VectorBuildTest;

TEST_P(DrumLanesTest, TheMetalsLanesAndChunksSoundAsFrameByFrame) {
    // One frame a render is the plain frame by frame order of the voices and their draws.
    const std::vector<float> reference = busy_kit(1, false);
    // A silent reference would let every comparison below pass without testing anything.
    EXPECT_GT(drum_rms(reference, 0, 0.0, 2.2), 0.01);
    // With chunks of 64 frames these are a single frame, one full chunk, a chunk and 36 more, and
    // five chunks and 13 more.
    for (const std::size_t frames : {1, 64, 100, 333})
        for (const bool lanes : {false, true}) {
            // This pair is the reference itself.
            if (frames == 1 && !lanes) continue;
            const std::vector<float> out = busy_kit(frames, lanes);
            // Bits are compared because 0 and -0 are equal as floats. Counting the differences
            // gives one message per case instead of one per sample.
            std::size_t differ = 0;
            for (std::size_t i = 0; i < out.size(); ++i)
                differ += std::bit_cast<std::uint32_t>(out[i]) !=
                          std::bit_cast<std::uint32_t>(reference[i]);
            EXPECT_EQ(differ, 0u) << frames << " frames, lanes " << lanes;
        }
}

// Runs the comparison once for each vector build. The reference is rendered anew in each run, so a
// build is held against its own single-voice output.
INSTANTIATE_TEST_SUITE_P(Builds, DrumLanesTest, kEveryVectorBuild, vector_build_test_name);

}  // namespace
}  // namespace zunt::daw::dsp
