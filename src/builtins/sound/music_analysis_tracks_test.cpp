// The track analyses on tracks that this test holds itself: it links the analysis family alone
// and stands in for the music engine's track store with its own `find_loaded_track`, so the
// builtins run exactly as on loaded tracks, at a player position the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "builtins/registry.hpp"
#include "builtins/sound/loaded_track.hpp"
#include "builtins/sound/spectrum_record.hpp"
#include "zunt/music/signals.hpp"

namespace zunt {

namespace {

struct HeldTrack {
    std::vector<float> mono;
    std::uint32_t rate = 44100;
};
std::vector<HeldTrack> held;
double held_position = 0;

}  // namespace

std::optional<LoadedTrackView> find_loaded_track(Interp&, std::int64_t handle) {
    if (handle < 0 || static_cast<std::uint64_t>(handle) >= held.size()) return std::nullopt;
    const HeldTrack& t = held[static_cast<std::size_t>(handle)];
    return LoadedTrackView{t.mono, t.rate, held_position};
}

namespace {

using music::testing::chord;
using music::testing::click_track;
using music::testing::sine;

class TrackAnalysis : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { install_music_analysis_builtins(builtin_registry()); }
    void SetUp() override {
        held = {{click_track(120, 44100, 8, 0.3)},
                {chord({261.63, 329.63, 392.00}, 44100, 44100)},
                {click_track(120.08, 44060, 8), 44060}};
        held_position = 0;
    }
    void TearDown() override { held.clear(); }

    Value call(BuiltinId id, Args args = {}) {
        EvalResult r = builtin_table().get(id)(st, args);
        EXPECT_EQ(r.signal, SignalKind::None) << r.message();
        return r.value;
    }
    static std::vector<double> numbers(const Value& list) {
        std::vector<double> out;
        for (const Value& v : list.as_list()) out.push_back(v.as_number());
        return out;
    }
    Interp st;
};

Value num(double x) {
    return Value::number(x);
}

TEST_F(TrackAnalysis, TempoKeyOnsetsAndGrid) {
    EXPECT_EQ(display_string(call(BuiltinId::music_bpm)), "120.19999694824219");
    EXPECT_EQ(display_string(call(BuiltinId::music_bpm, {num(2.5)})), "120.0999984741211");
    EXPECT_EQ(display_string(call(BuiltinId::music_key, {num(1)})), "C major");
    const auto onsets = numbers(call(BuiltinId::music_onsets));
    ASSERT_EQ(onsets.size(), 16u);
    EXPECT_NEAR(onsets[0], 0.3, 0.025);
    const auto grid = numbers(call(BuiltinId::music_beat_grid, {num(0.9)}));
    ASSERT_EQ(grid.size(), 16u);  // beats at 0.3 + 60 / 120.2 × k up to 8 s
    EXPECT_NEAR(grid[0], onsets[0], 0.001);
    EXPECT_NEAR(grid[15] - grid[0], 15 * 60 / 120.2, 0.01);
    // A handle past the tracks selects nothing.
    EXPECT_EQ(display_string(call(BuiltinId::music_bpm, {num(3)})), "0");
    EXPECT_EQ(display_string(call(BuiltinId::music_key, {num(-1)})), "");
}

TEST_F(TrackAnalysis, SpectrumAtThePlayersPosition) {
    // At 1 s the analyser is fed samples 44,100 .. 46,147 of the track.
    held = {{sine(1000, 44100, 50000)}};
    held_position = 1.0;
    const Value bands = call(BuiltinId::music_fft, {num(0), num(8)});
    EXPECT_EQ(bands.as_list().size(), 8u);
    const auto w = spectrum_of(st).window();
    EXPECT_EQ(w[0], held[0].mono[44100]);
    EXPECT_EQ(w[2047], held[0].mono[46147]);
    EXPECT_NEAR(spectrum_of(st).dominant_freq(), 1000.0f, 21.6f);
    // With 64 samples or fewer left nothing is fed; the bands are those of the window as it is.
    held_position = (50000.0 - 64) / 44100;
    EXPECT_EQ(display_string(call(BuiltinId::music_fft, {num(0), num(8)})), display_string(bands));
    EXPECT_EQ(spectrum_of(st).window()[0], held[0].mono[44100]);
    held_position = (50000.0 - 65) / 44100;
    call(BuiltinId::music_fft);
    EXPECT_EQ(spectrum_of(st).window()[2047], held[0].mono[49999]);
}

TEST_F(TrackAnalysis, BandLevelsAtThePlayersPosition) {
    held = {{sine(100, 44100, 44100)}};
    held_position = 0.5;
    const auto levels = numbers(call(BuiltinId::music_fft_groups));
    ASSERT_EQ(levels.size(), 7u);
    EXPECT_EQ(std::max_element(levels.begin(), levels.end()) - levels.begin(), 1);  // 74 to 180 Hz
    EXPECT_EQ(numbers(call(BuiltinId::music_fft_groups, {num(0), num(8192), num(0)})).size(), 1u);
    EXPECT_EQ(numbers(call(BuiltinId::music_fft_groups, {num(0), num(100), num(3)})).size(), 3u);
    EXPECT_EQ(numbers(call(BuiltinId::music_fft_groups, {num(4)})), std::vector<double>(7, 0.0));
    held_position = 100;  // past the end: silence
    EXPECT_EQ(numbers(call(BuiltinId::music_fft_groups)), std::vector<double>(7, 0.0));
}

}  // namespace
}  // namespace zunt
