/*
 * Checks how routes order the tracks and what they carry between them, by rendering small engines
 * and reading the state left behind. Each test builds an engine, writes tracks, clips and routes
 * straight into its project, and renders; a change to the project shows only after the next
 * render. Results are read from the engine's order, waves and track outputs, or from a probe
 * effect that records the key, modulator and triggers it was given. Most checks depend on
 * rendering 64 frames, one sub-block, at a time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zunt/daw/engine.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

// An empty `keys` lets every note trigger a duck; the other route kinds ignore it.
Route route(std::size_t from, std::size_t to, RouteKind kind, float amount = 1.0f,
            std::vector<std::uint8_t> keys = {}) {
    return Route{std::move(keys), from, to, amount, kind};
}

// An engine whose track `index` sounds a sine from beat 0 for four bars.
void sound(DawEngine& engine, std::size_t index, std::uint8_t key = 69) {
    engine.project.tracks[index].clips.push_back(note_clip(0, 16, {note(key, 0, 16)}));
    engine.playing = true;
}

// A wave holds tracks that need nothing from each other, so a track comes in a later wave than its
// sources. With routes 2 to 1 and 1 to 0, tracks 2 and 3 go first, then 1, then 0. In a cycle the
// lowest index goes first.
TEST(RenderOrder, SourcesComeFirstAndCyclesBreakByIndex) {
    struct Case {
        std::size_t tracks;
        std::vector<std::pair<std::size_t, std::size_t>> routes;
        std::vector<std::size_t> order;
        std::vector<std::vector<std::size_t>> waves;
    };
    // In the last case a route from a track to itself and one from a track that does not exist
    // split no wave, yet the expected order still puts track 1 last.
    for (const Case& c : std::vector<Case>{
             {3, {}, {0, 1, 2}, {{0, 1, 2}}},
             {3, {{2, 0}}, {1, 2, 0}, {{1, 2}, {0}}},
             {4, {{2, 1}, {1, 0}}, {2, 3, 1, 0}, {{2, 3}, {1}, {0}}},
             {2, {{0, 1}, {1, 0}}, {0, 1}, {{0}, {1}}},
             {3, {{1, 1}, {5, 0}}, {0, 2, 1}, {{0, 1, 2}}},
         }) {
        auto engine = plain_engine();
        for (std::size_t t = 0; t < c.tracks; ++t) add_track(*engine, nullptr);
        for (auto [from, to] : c.routes)
            engine->project.routes.push_back(route(from, to, RouteKind::Send));
        // The order is worked out while rendering, even with the transport stopped, so a render
        // must come before the checks.
        render_frames(*engine, 64);
        EXPECT_EQ(engine->render_order, c.order);
        EXPECT_EQ(engine->render_waves, c.waves);
    }
}

TEST(RenderOrder, RebuiltWhenTheRoutesChange) {
    auto engine = plain_engine();
    for (int t = 0; t < 3; ++t) add_track(*engine, nullptr);
    render_frames(*engine, 64);
    EXPECT_EQ(engine->render_waves.size(), 1u);
    const auto before = engine->route_hash;
    // A duck carries no audio, yet its target still has to wait for its source, so track 2 moves
    // to a second wave.
    engine->project.routes.push_back(route(0, 2, RouteKind::Duck));
    render_frames(*engine, 64);
    EXPECT_NE(engine->route_hash, before);
    EXPECT_EQ(engine->render_waves, (std::vector<std::vector<std::size_t>>{{0, 1}, {2}}));
    // The routes stay the same here: a new track alone must also bring a rebuild, and having no
    // sources it joins the first wave.
    add_track(*engine, nullptr);
    render_frames(*engine, 64);
    EXPECT_EQ(engine->render_waves, (std::vector<std::vector<std::size_t>>{{0, 1, 3}, {2}}));
}

// Track 0 renders before track 1, so the route from 1 back to 0 can only deliver what track 1 made
// one sub-block earlier: nothing at first, then the first sub-block's output.
TEST(Routes, ACycleRendersItsBackEdgeFromThePreviousSubBlock) {
    auto engine = plain_engine();
    add_track(*engine, nullptr);
    add_sine_track(*engine);
    sound(*engine, 1);
    engine->project.routes = {route(0, 1, RouteKind::Send), route(1, 0, RouteKind::Send, 0.5f)};
    render_frames(*engine, 64);
    EXPECT_EQ(peak(engine->tracks[0].output), 0.0f) << "track 1 had no output yet";
    // Copied because the next render overwrites the track's output.
    const std::vector<float> earlier = engine->tracks[1].output;
    render_frames(*engine, 64);
    ASSERT_EQ(engine->tracks[0].output.size(), earlier.size());
    for (std::size_t s = 0; s < earlier.size(); ++s)
        EXPECT_NEAR(engine->tracks[0].output[s], earlier[s] * 0.5f * 0.8f, 1e-6f) << s;
}

// Muting stops only the send: the source is still rendered, so its peak and output stay available
// to the sidechain and the modulator.
TEST(Routes, SilencedTracksFeedNoSendButStillKeyAndModulate) {
    auto engine = plain_engine();
    add_sine_track(*engine);
    add_track(*engine, nullptr);
    sound(*engine, 0);
    auto* fx = add_probe_effect(engine->project.tracks[1].effects);
    engine->project.routes = {route(0, 1, RouteKind::Send), route(0, 1, RouteKind::Sidechain, 0.5f),
                              route(0, 1, RouteKind::Mod, 0.25f)};
    engine->project.tracks[0].muted = true;
    // Three sub-blocks of 64 frames. The probe's modulator holds the last one alone, 128
    // interleaved samples, which is also what the source's output holds by then, so their peaks
    // can be compared.
    render_frames(*engine, 192);
    EXPECT_EQ(peak(engine->tracks[1].output), 0.0f) << "a muted source sends nothing";
    ASSERT_TRUE(fx->key);
    EXPECT_NEAR(*fx->key, engine->tracks[0].peak * 0.5f, 1e-6f);
    EXPECT_GT(*fx->key, 0.0f);
    ASSERT_TRUE(fx->modulated);
    EXPECT_EQ(fx->modulator.size(), 128u);
    EXPECT_NEAR(peak(fx->modulator), peak(engine->tracks[0].output) * 0.25f, 1e-6f);

    engine->project.tracks[0].muted = false;
    render_frames(*engine, 64);
    EXPECT_GT(peak(engine->tracks[1].output), 0.0f) << "an audible source sends";
}

TEST(Routes, MuteAndSolo) {
    struct Case {
        bool mute0, solo0, mute1, solo1;
        bool sounds0, sounds1;
    };
    // The third case shows both rules at once: mute beats solo on track 0, while its solo still
    // silences track 1.
    for (Case c : {Case{false, false, false, false, true, true},
                   Case{false, true, false, false, true, false},
                   Case{true, true, false, false, false, false},
                   Case{true, true, false, true, false, true},
                   Case{false, false, true, false, true, false}}) {
        // Only one track has notes in each run, so sound in the mix can come from that track
        // alone.
        for (std::size_t who : {0u, 1u}) {
            auto engine = plain_engine();
            add_sine_track(*engine);
            add_sine_track(*engine);
            sound(*engine, who);
            auto& tracks = engine->project.tracks;
            tracks[0].muted = c.mute0;
            tracks[0].solo = c.solo0;
            tracks[1].muted = c.mute1;
            tracks[1].solo = c.solo1;
            const bool expected = who == 0 ? c.sounds0 : c.sounds1;
            EXPECT_EQ(peak(render_frames(*engine, 256)) > 0, expected)
                << who << " mute " << c.mute0 << c.mute1 << " solo " << c.solo0 << c.solo1;
        }
    }
}

TEST(Routes, TheLargestSidechainWinsAndNoneIsNotZero) {
    auto engine = plain_engine();
    add_sine_track(*engine);
    add_sine_track(*engine);
    add_track(*engine, nullptr);
    add_track(*engine, nullptr);
    sound(*engine, 0);
    sound(*engine, 1);
    auto* keyed = add_probe_effect(engine->project.tracks[2].effects);
    auto* unkeyed = add_probe_effect(engine->project.tracks[3].effects);
    // Both sources play the same note, so the amounts decide: 0.5 must win, where a sum would give
    // 0.8 of the peak.
    engine->project.routes = {route(0, 2, RouteKind::Sidechain, 0.3f),
                              route(1, 2, RouteKind::Sidechain, 0.5f),
                              route(3, 3, RouteKind::Sidechain, 1.0f)};
    render_frames(*engine, 256);
    ASSERT_TRUE(keyed->key);
    EXPECT_NEAR(*keyed->key, engine->tracks[1].peak * 0.5f, 1e-6f);
    EXPECT_TRUE(unkeyed->key_seen);
    EXPECT_EQ(unkeyed->key, std::nullopt) << "a route to itself does nothing";
}

TEST(Routes, DuckTriggersFromTheSourcesNotes) {
    auto engine = plain_engine();
    add_probe_track(*engine);
    add_track(*engine, nullptr);
    auto* fx = add_probe_effect(engine->project.tracks[1].effects);
    // Beats per frame at 120 bpm and 48000 Hz, used to place notes at exact frames.
    const double bpf = 2.0 / 48000.0;
    // Sub-block 0 spans [0, 64 bpf): notes at its start, inside it and at its end.
    engine->project.tracks[0].clips.push_back(note_clip(
        0, 4, {note(36, 0, 0.1, 0.5f), note(38, 10 * bpf, 0.1), note(36, 20.5 * bpf, 0.1, 0.9f),
               note(36, 64 * bpf, 0.1)}));
    // An audio clip on the source track has no notes and must add no trigger.
    Clip audio = clip_new("a", 0, 4);
    audio.content = AudioContent{};
    engine->project.tracks[0].clips.push_back(audio);
    // The filter drops key 38. Amount 2 takes velocity 0.5 to 1.0, and 0.9 to 1.8, which is
    // clamped to 1.0.
    engine->project.routes = {route(0, 1, RouteKind::Duck, 2.0f, {36})};
    engine->playing = true;
    render_frames(*engine, 64);
    EXPECT_EQ(fx->triggers, (std::vector<DuckTrigger>{{0, 1.0f}, {20, 1.0f}}));
    render_frames(*engine, 64);
    EXPECT_EQ(fx->triggers, (std::vector<DuckTrigger>{{0, 1.0f}})) << "a note at the end is the next's";
    // With no filter key 38 counts too, and amount 0.5 halves each velocity, so 0.9 gives 0.45.
    // Going back to position 0 plays the same notes again.
    engine->project.routes[0].keys.clear();
    engine->project.routes[0].amount = 0.5f;
    engine->song_position = 0;
    render_frames(*engine, 64);
    EXPECT_EQ(fx->triggers, (std::vector<DuckTrigger>{{0, 0.25f}, {10, 0.5f}, {20, 0.45f}}));
    // Once stopped, the probe must get an empty list, not the previous triggers again.
    engine->playing = false;
    render_frames(*engine, 64);
    EXPECT_TRUE(fx->triggers.empty());
}

}  // namespace
}  // namespace zunt::daw
