/*
 * Plays short synthetic samples through a Sampler and checks the result sample by sample or
 * through the state of its voices. Small builders make the sample data, a zone over it and a
 * sampler holding both; a test then starts notes, renders a number of frames and looks at the
 * output, the voice list or the configuration. The ramp sample makes the output tell which frame
 * was read, while the constant one leaves envelopes, pan and gain as what changes. The last test
 * goes through the JSON configuration with a fake file loader instead. Zones and samples are
 * matched by index throughout, so a test that adds zones has to supply as many samples.
 */
#include "sampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "zunt/daw/testing/instrument_conformance.hpp"

namespace zunt::daw::dsp {
namespace {

// Equals the default rate of the test samples, so a note at its zone's root advances one sample
// frame per output frame.
constexpr float kSamplerRate = 48000.0f;
// The angle of a centred pan; reads() divides by its cosine to get the sample value back.
constexpr float kQuarterPiForTests = 0.7853982f;
using Samples = std::shared_ptr<const SampleData>;

// Frame i holds (i + 1) on the left and -(i + 1) on the right, so a read tells where it was.
Samples ramp(std::size_t frames, std::uint32_t rate = 48000) {
    auto data = std::make_shared<SampleData>();
    data->rate = rate;
    for (std::size_t i = 0; i < frames; ++i) {
        data->samples.push_back(static_cast<float>(i + 1));
        data->samples.push_back(-static_cast<float>(i + 1));
    }
    return data;
}

Samples constant(std::size_t frames, float value = 0.5f) {
    auto data = std::make_shared<SampleData>();
    data->rate = 48000;
    data->samples.assign(2 * frames, value);
    return data;
}

// Sets the loop end to the frame count, the value sampler_from_config fills in for 0, because
// these tests hand the sampler its configuration directly.
Zone zone_over(std::size_t frames) {
    Zone z = sampler_zone_new("z", "z.wav");
    z.loop_end = static_cast<std::uint32_t>(frames);
    return z;
}

// Sample i belongs to zone i, and a null entry stands for a file that did not load.
std::unique_ptr<Sampler> sampler_of(Config config, std::vector<Samples> samples) {
    auto s = std::make_unique<Sampler>(kSamplerRate);
    s->set_config(std::move(config), std::move(samples));
    return s;
}

// The setup runs once the zone is in place, so it can change c.zones[0]. One sample is passed
// along, so a setup that adds zones needs a second set_config with a sample for each.
std::unique_ptr<Sampler> one_zone(const Zone& z, Samples data,
                                  const std::function<void(Config&)>& setup = {}) {
    Config c;
    c.zones = {z};
    if (setup) setup(c);
    return sampler_of(std::move(c), {std::move(data)});
}

// Renders in blocks of 64 frames with a shorter last one: 100 frames are cut into 64 and 36.
// Rendering 0 frames does not call the instrument at all.
std::vector<float> render(Instrument& inst, std::size_t frames) {
    std::vector<float> out(2 * frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += 64)
        inst.render(
            std::span<float>(out).subspan(2 * at, 2 * std::min<std::size_t>(64, frames - at)));
    return out;
}

TEST(Sampler, Conforms) {
    // The factory builds a new sampler at every call, over one second of sound, so the checks
    // start from a fresh state.
    testing::check_instrument_conformance(
        [] { return std::unique_ptr<Instrument>(one_zone(zone_over(48000), constant(48000))); },
        {.clamps_infinities = true, .defines_command = true});
}

TEST(Sampler, NotesFindTheirZones) {
    const auto two_layers = [](Config& c) { c.zones.push_back(c.zones[0]); };
    // Velocities are compared on the 0 to 127 scale. 0.5 / 127 scales to 0.5 and rounds up to 1,
    // which the new zone accepts, while 0.8 scales to about 102 and misses a zone that stops at
    // 100.
    const struct {
        const char* what;
        std::function<void(Config&)> setup;
        std::uint8_t key;
        float velocity;
        std::size_t voices;
    } cases[] = {
        {"a plain note", {}, 60, 0.8f, 1},
        {"velocity 0 is below the new zone's lowest velocity", {}, 60, 0.0f, 0},
        {"velocity 1/127 rounds to the lowest", {}, 60, 0.5f / 127.0f, 1},
        {"a key above the zone", [](Config& c) { c.zones[0].hi = 59; }, 60, 1.0f, 0},
        {"a velocity above the zone", [](Config& c) { c.zones[0].vhi = 100; }, 60, 0.8f, 0},
        {"two zones over the same key both sound", two_layers, 60, 1.0f, 2},
        {"a start at the end starts nothing", [](Config& c) { c.zones[0].start = 1000; }, 60, 1.0f,
         0},
        {"a start past a set end starts nothing",
         [](Config& c) {
             // The end is exclusive, so a start equal to it leaves no frame to play.
             c.zones[0].start = 10;
             c.zones[0].end = 10;
         },
         60, 1.0f, 0},
        {"an end past the sample is the sample's end",
         [](Config& c) {
             // The end is cut to the sample's 1000 frames, so frame 999 is left and the note still
             // gets a voice.
             c.zones[0].start = 999;
             c.zones[0].end = 5000;
         },
         60, 1.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = one_zone(zone_over(1000), ramp(1000), c.setup);
        // The two-layer case has a second zone without a sample, since one_zone supplies one. Both
        // get data here, or the second could not sound.
        if (s->config().zones.size() == 2) s->set_config(s->config(), {ramp(1000), ramp(1000)});
        s->note_on(c.key, c.velocity);
        EXPECT_EQ(s->voices().size(), c.voices);
    }
    // A zone whose file did not load starts nothing.
    auto s = one_zone(zone_over(1000), nullptr);
    s->note_on(60, 1.0f);
    EXPECT_TRUE(s->voices().empty());
}

TEST(Sampler, EachVoiceDrawsItsOwnRandomValuesAndSkippedZonesDrawNone) {
    const auto spread = [](Config& c) {
        // At full amounts the random values can be read straight from the voice: the pan is 2u - 1
        // and the gain 1 - u.
        c.rnd_pan = 1.0f;
        c.rnd_vol = 1.0f;
    };
    // The first draws of the generator as the note start uses them (pan from the second draw).
    std::uint32_t x = 0x5EED1234u;
    std::vector<float> u;
    // A voice takes four draws, the first for its volume and the second for its pan. Eight draws
    // cover two voices, with the second starting at u[4]. Any change to the number or order of
    // draws in the sampler has to be matched here.
    for (int i = 0; i < 8; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        u.push_back(static_cast<float>(x) * 0x1p-32f);
    }
    auto layered = one_zone(zone_over(100), ramp(100), [&](Config& c) {
        spread(c);
        Zone skipped = c.zones[0];
        skipped.start = 500;  // past the end: no voice, no draws
        c.zones = {skipped, c.zones[0], c.zones[0]};
    });
    // Three zones need three samples. The skipped zone gets one as well, so it is its start past
    // the end that stops it, not missing data.
    layered->set_config(layered->config(), {ramp(100), ramp(100), ramp(100)});
    layered->note_on(60, 1.0f);
    ASSERT_EQ(layered->voices().size(), 2u);
    const auto& v = layered->voices();
    // The zone number counts the skipped zone, but the serial counts voices started. Draws made
    // for the skipped zone would shift the pan and gain expected below by whole positions.
    EXPECT_EQ(v[0].zone, 1u);
    EXPECT_EQ(v[0].serial, 1u);
    EXPECT_EQ(v[1].serial, 2u);
    EXPECT_EQ(v[0].pan, 2.0f * u[1] - 1.0f);
    EXPECT_EQ(v[1].pan, 2.0f * u[5] - 1.0f);
    EXPECT_EQ(v[0].gain, 1.0f - u[0]);
    EXPECT_EQ(v[1].gain, 1.0f - u[4]);
}

TEST(Sampler, TheFortyFirstVoiceTakesTheOldestPlace) {
    auto s = one_zone(zone_over(1000), ramp(1000));
    // Keys 20 to 60 are played, one voice each. The voice of key 20, serial 1, is the one that
    // goes, leaving serials 2 to 41 in order of age.
    for (int i = 0; i < 41; ++i) s->note_on(static_cast<std::uint8_t>(20 + i), 1.0f);
    ASSERT_EQ(s->voices().size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(s->voices()[i].serial, i + 2);
        EXPECT_EQ(s->voices()[i].key, 21 + i);
    }
}

// A voice's reads, frame by frame, as the left channel tells them (the ramp's frame + 1), while
// it sounds: the voice plays at unit gain, centre pan, full level.
std::vector<float> reads(Sampler& s, std::size_t frames,
                         const std::function<void(std::size_t)>& at = {}) {
    // One frame is rendered per call, which lets the voice list be looked at after each one.
    std::vector<float> out;
    for (std::size_t f = 0; f < frames; ++f) {
        if (at) at(f);
        float frame[2] = {0, 0};
        s.render(frame);
        // The frame in which the voice ends is not recorded, so the list holds just the frames
        // after which it still sounds.
        if (s.voices().empty()) break;
        // Undoes the output factor of a centred voice, 1.2 * cos(pi/4), about 0.849. A ramp value
        // of 5 comes out near 4.243 and is brought back to 5, with rounding to remove the float
        // error.
        out.push_back(std::round(frame[0] / (1.2f * std::cos(kQuarterPiForTests))));
    }
    return out;
}

// Both ends are included and have to be whole numbers, or the comparison with `to` would never
// match and the loop would not stop. run(3, 1) gives 3, 2, 1, and equal ends give one value.
std::vector<float> run(float from, float to) {  // from, from +- 1, ..., to
    std::vector<float> v;
    for (float x = from;; x += from <= to ? 1.0f : -1.0f) {
        v.push_back(x);
        if (x == to) return v;
    }
}
std::vector<float> join(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST(Sampler, PlayWaysReadTheirFrames) {
    // Expected values are frame numbers plus 1, so a start at frame 5 begins with 6. The looping
    // cases add up to 40 values, the number of frames asked for, while the others are shorter
    // because the voice ends.
    const struct {
        const char* what;
        std::function<void(Zone&)> setup;
        std::vector<float> reads;  // frame + 1, until the voice ends or 40 frames
    } cases[] = {
        {"forward, ending before the last frame", {}, run(1, 19)},
        {"from a start", [](Zone& z) { z.start = 5; }, run(6, 19)},
        {"to a set end", [](Zone& z) { z.end = 10; }, run(1, 9)},
        {"reverse from the last frame down to the start", [](Zone& z) { z.reverse = true; },
         run(20, 1)},
        {"reverse down to a start",
         [](Zone& z) {
             // The start is inclusive in reverse too: frame 3 is the last one read and shows as 4.
             z.reverse = true;
             z.start = 3;
         },
         run(20, 4)},
        {"a forward loop",
         [](Zone& z) {
             // The loop end is exclusive. After frame 15, read as 16, the voice goes back to frame
             // 4, read as 5, so a pass is 12 frames long and 16 + 12 + 12 makes the 40 values.
             z.loop_mode = 1;
             z.loop_start = 4;
             z.loop_end = 16;
         },
         join({run(1, 16), run(5, 16), run(5, 16)})},
        {"a loop no longer than eight frames is ignored",
         [](Zone& z) {
             // 12 - 4 is exactly eight frames, the longest loop that is still ignored.
             z.loop_mode = 1;
             z.loop_start = 4;
             z.loop_end = 12;
         },
         run(1, 19)},
        {"a loop past the sample is ignored",
         [](Zone& z) {
             // One past the 20 frames of the sample. The whole loop is dropped rather than
             // shortened, so the voice ends as if it had none.
             z.loop_mode = 1;
             z.loop_start = 4;
             z.loop_end = 21;
         },
         run(1, 19)},
        {"back and forth between the loop points",
         [](Zone& z) {
             // Here the loop end itself is read: the voice turns at frame 16, shown as 17, and
             // again at frame 4, shown as 5. Neither turning point sounds twice, hence 17 + 12 +
             // 11 values.
             z.loop_mode = 2;
             z.loop_start = 4;
             z.loop_end = 16;
         },
         join({run(1, 17), run(16, 5), run(6, 16)})},
        {"reverse into a forward loop",
         [](Zone& z) {
             // The voice enters from above, runs down to the loop start at frame 4 and from there
             // loops forwards, wrapping after frame 15 like the plain forward loop.
             z.reverse = true;
             z.loop_mode = 1;
             z.loop_start = 4;
             z.loop_end = 16;
         },
         join({run(20, 5), run(6, 16), run(5, 16), {5}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Zone z = zone_over(20);
        // Clears the loop end that zone_over set, so a case without loop settings of its own has
        // no loop points.
        z.loop_end = 0;
        if (c.setup) c.setup(z);
        auto s = one_zone(z, ramp(20));
        s->note_on(60, 1.0f);
        EXPECT_EQ(reads(*s, 40), c.reads);
    }
}

TEST(Sampler, APositionThatIsNotANumberEndsTheVoice) {
    // An endless step and a pitch envelope that brings it to 0 make the position not a number.
    for (std::uint8_t mode : {0, 2}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Zone z = zone_over(300);
        z.loop_mode = mode;
        auto s = one_zone(z, ramp(300), [](Config& c) {
            // Two to the power of such a tune overflows to infinity, and the envelope's factor
            // underflows to 0. Their product is not a number.
            c.tune = 3e38f;
            // The second point holds the value for a whole second, well beyond the 64 frames
            // rendered.
            c.pitch_env.pts = {{0.0f, -3e38f}, {1.0f, -3e38f}};
        });
        s->note_on(60, 1.0f);
        render(*s, 64);
        // Comparisons with a value that is not a number are false, so a test for passing the end
        // would not catch this position by itself and the voice could go on for ever.
        EXPECT_TRUE(s->voices().empty());
    }
}

TEST(Sampler, AmplitudeStages) {
    // The stages are numbered 0 for attack, 1 for decay and 2 for the held sustain. A sustain of 1
    // leaves the decay nothing to fall through, so a single frame takes the voice from 1 to 2.
    const struct {
        const char* what;
        float attack, sustain;
        std::uint8_t stage_at_start, stage_after_a_frame;
        float level_at_start;
    } cases[] = {
        {"attack 0 starts at full level in decay", 0.0f, 0.5f, 1, 1, 1.0f},
        {"with sustain 1 it holds at once", 0.0f, 1.0f, 1, 2, 1.0f},
        {"a longer attack starts silent", 0.5f, 1.0f, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = one_zone(zone_over(1000), constant(1000), [&](Config& cfg) {
            cfg.attack = c.attack;
            cfg.sustain = c.sustain;
        });
        s->note_on(60, 1.0f);
        EXPECT_EQ(s->voices()[0].stage, c.stage_at_start);
        EXPECT_EQ(s->voices()[0].level, c.level_at_start);
        render(*s, 1);
        EXPECT_EQ(s->voices()[0].stage, c.stage_after_a_frame);
    }
}

// How many frames a voice sounds after its key is released (capped).
std::size_t release_frames(Sampler& s, std::size_t cap = 200000) {
    s.note_off(60);
    std::size_t n = 0;
    while (!s.voices().empty() && n < cap) {
        render(s, 1);
        // The frame in which the voice ends is counted, so a voice that stops at once gives 1. A
        // result equal to the cap means it was still sounding.
        ++n;
    }
    return n;
}

TEST(Sampler, Releases) {
    // The last point lies at 0.01 s, 480 frames, so the 1000 frames rendered before the release
    // carry the envelope past its end.
    const auto held_env = [](Config& c) { c.env = {{0.0f, 1.0f}, {0.01f, 1.0f}}; };
    // The limits are frames at 48 kHz: a fade of 0.5 s is 24000 and 6 ms are 288. The one-shot
    // case has 96000 - 1000 - 100 = 94900 frames left when counting starts, and the looped one
    // runs into the cap of 200000.
    const struct {
        const char* what;
        std::function<void(Config&)> setup;
        float reso;  // of the note
        std::size_t min_frames, max_frames;
    } cases[] = {
        {"the ADSR release", {}, 0.5f, 40000, 60000},
        {"a point envelope without fade ends past its last point", held_env, 0.5f, 1, 1},
        {"a point envelope with fade 0.5 fades over half a second",
         [&](Config& c) {
             held_env(c);
             c.fade = 0.5f;
         },
         0.5f, 23900, 24001},
        {"a quick note fades a point envelope within 6 ms", held_env, 0.005f, 280, 289},
        {"a one-shot zone without a loop plays to its end",
         [](Config& c) { c.zones[0].one_shot = true; }, 0.5f, 94800, 94900},
        {"a looped one-shot zone sounds on",
         [](Config& c) {
             c.zones[0].one_shot = true;
             c.zones[0].loop_mode = 1;
         },
         0.5f, 200000, 200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = one_zone(zone_over(96000), constant(96000), c.setup);
        s->note_on_pan(60, 1.0f, 0.0f, 0.5f, c.reso);
        render(*s, 1000);
        // A one-shot zone ignores the note-off, so the level has to be exactly the same 100 frames
        // later. release_frames then sends a second note-off, which must not end it early either.
        if (s->config().zones[0].one_shot) {  // the release leaves its level alone
            const float level = s->voices().at(0).level;
            s->note_off(60);
            render(*s, 100);
            EXPECT_EQ(s->voices().at(0).level, level);
        }
        const std::size_t n = release_frames(*s);
        EXPECT_GE(n, c.min_frames);
        EXPECT_LE(n, c.max_frames);
    }
    // A quick note releases its ADSR twenty times faster.
    auto normal = one_zone(zone_over(96000), constant(96000));
    normal->note_on_pan(60, 1.0f, 0.0f, 0.5f, 0.5f);
    auto quick = one_zone(zone_over(96000), constant(96000));
    quick->note_on_pan(60, 1.0f, 0.0f, 0.5f, 0.0f);
    const auto slow = static_cast<float>(release_frames(*normal));
    EXPECT_NEAR(slow / static_cast<float>(release_frames(*quick)), 20.0f, 1.0f);
}

// The main envelope's walk under each rule, read from the voice's level: on the ramp envelope
// (0, 0) .. (0.4, 0.4) the value is the time, so the level tells where the walk stands, times the
// fade; the flat ones hold 1 from 0 to 0.1 s and end at 0.2 s on 0.5 or at 0.3 s on 1. The key is
// released at `off`; a level of -1 means the voice has ended.
TEST(Sampler, TrackerRulesWalkTheEnvelopes) {
    // The shapes are named for their form and, for the flat ones, the time of their last point.
    enum Shape { Ramp, FlatTo02, FlatTo03 };
    const auto S = EnvRules::Sampler, F = EnvRules::FastTracker, I = EnvRules::ImpulseTracker;
    using Index = std::optional<std::uint64_t>;
    // One walk: the settings of the main envelope, the moment of the note-off and the levels
    // expected along the way. The times have to rise, since the loop below renders from one to the
    // next.
    struct Case {
        const char* what;
        Shape shape;
        EnvRules rules;
        // Indexes of envelope points, not times. On the ramp point 2 lies at 0.2 s. When both are
        // set they bound a sustain loop instead of a single holding point.
        Index sustain, sustain_end;
        // A pair of point indexes. In the first case the loop from 1 to 3 would wrap at 0.3 s, but
        // the released walk goes on to 0.35, which shows that it was left.
        std::optional<EnvLoop> loop;
        // All in seconds. A released voice with fade 0 ends once its time, counted without loop
        // jumps, passes the last point, so two of the looping cases fade over 100 s. By their last
        // check that takes about 0.3 percent off the level. The tick delays letting go of a
        // sustain: released at 0.25 with a tick of 0.02, the walk holds 0.1 until 0.27 and reaches
        // 0.15 at 0.32.
        float fade, tick, off;
        std::vector<std::pair<float, float>> levels;  // (seconds from the note's start, level)
    };
    // For a traced walk take the second case: it holds at 0.1 until 0.25 s, then moves on, so at
    // 0.4 s it stands at 0.25. At 0.5 s it would be at 0.35, but the loop from 0.2 to 0.3 brings
    // it back to 0.25. Where a fade matters it multiplies the value: an envelope resting on 0.5
    // with a 0.5 s fade half done gives 0.25.
    const Case cases[] = {
        {"the sampler's own: the loop stops at the release",
         Ramp,
         S,
         2,
         {},
         EnvLoop{1, 3},
         0,
         0,
         0.25f,
         {{0.15f, 0.15f}, {0.25f, 0.2f}, {0.3f, 0.25f}, {0.4f, 0.35f}}},
        {"fasttracker: the sustain holds, the loop runs on after the release (a slow fade)",
         Ramp,
         F,
         1,
         {},
         EnvLoop{2, 3},
         100,
         0,
         0.25f,
         {{0.2f, 0.1f}, {0.3f, 0.15f}, {0.4f, 0.25f}, {0.5f, 0.25f}, {0.56f, 0.21f}}},
        {"fasttracker: a sustain at the loop's end never holds, and the release leaves the loop",
         Ramp,
         F,
         3,
         {},
         EnvLoop{1, 3},
         0,
         0,
         0.35f,
         {{0.35f, 0.15f}, {0.55f, 0.35f}, {0.59f, 0.39f}}},
        {"impulsetracker: the sustain loop is the only loop while the key is down",
         Ramp,
         I,
         1,
         2,
         EnvLoop{3, 4},
         100,
         0,
         0.35f,
         {{0.25f, 0.15f}, {0.35f, 0.15f}, {0.45f, 0.25f}, {0.55f, 0.35f}, {0.65f, 0.35f}}},
        {"impulsetracker: a release past the loop starts the loop over",
         Ramp,
         I,
         3,
         {},
         EnvLoop{1, 2},
         0,
         0,
         0.35f,
         {{0.35f, 0.3f}, {0.4f, 0.15f}, {0.5f, 0.15f}}},
        {"a tracker lets go of the sustain a tick after the note-off",
         Ramp,
         F,
         1,
         {},
         {},
         0,
         0.02f,
         0.25f,
         {{0.26f, 0.1f}, {0.27f, 0.1f}, {0.32f, 0.15f}}},
        {"without a fade a released voice ends once its time passes the last point",
         Ramp,
         F,
         1,
         {},
         EnvLoop{2, 3},
         0,
         0,
         0.25f,
         {{0.54f, 0.29f}, {0.56f, -1.0f}}},
        {"fasttracker: the fade runs from the release, not a tick later",
         FlatTo03,
         F,
         1,
         {},
         {},
         0.5f,
         0.02f,
         0.2f,
         {{0.2f, 1.0f}, {0.45f, 0.5f}, {0.69f, 0.02f}, {0.71f, -1.0f}}},
        {"impulsetracker: the fade runs once the envelope has passed its end, key down or not",
         FlatTo02,
         I,
         {},
         {},
         {},
         0.5f,
         0,
         1.0f,
         {{0.2f, 0.5f}, {0.45f, 0.25f}, {0.71f, -1.0f}}},
        {"impulsetracker: after a note-off the fade waits for the envelope's end",
         FlatTo03,
         I,
         1,
         {},
         {},
         0.5f,
         0,
         0.2f,
         {{0.39f, 1.0f}, {0.65f, 0.5f}}},
        {"impulsetracker: a looping envelope fades from the note-off",
         FlatTo03,
         I,
         {},
         {},
         EnvLoop{1, 2},
         0.5f,
         0,
         0.2f,
         {{0.45f, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = one_zone(zone_over(96000), constant(96000), [&](Config& cfg) {
            // The sample repeats, so its end cannot stop the voice and a level of -1 comes from
            // the envelope or the fade.
            cfg.zones[0].loop_mode = 1;
            cfg.zones[0].loop_end = 96000;
            if (c.shape == Ramp)
                cfg.env = {{0.0f, 0.0f}, {0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.4f, 0.4f}};
            else if (c.shape == FlatTo02)
                cfg.env = {{0.0f, 1.0f}, {0.1f, 1.0f}, {0.2f, 0.5f}};
            else
                cfg.env = {{0.0f, 1.0f}, {0.1f, 1.0f}, {0.3f, 1.0f}};
            cfg.env_rules = static_cast<std::uint8_t>(c.rules);
            cfg.env_sustain = c.sustain;
            cfg.env_sustain_end = c.sustain_end;
            cfg.env_loop = c.loop;
            cfg.fade = c.fade;
            cfg.env_tick = c.tick;
        });
        s->note_on(60, 1.0f);
        // Rounds to the nearest frame, because a decimal such as 0.35 has no exact float and
        // cutting could lose a frame.
        const auto frames_to = [](float seconds) {
            return static_cast<std::size_t>(std::lround(seconds * kSamplerRate));
        };
        std::size_t done = 0;
        bool released = false;
        for (const auto& [t, level] : c.levels) {
            // The note-off falls exactly on its own frame, between two renders. A check at that
            // same moment renders no further frame, so it sees the level just before the release
            // takes effect. A case whose release time lies after its last check keeps the key down
            // throughout.
            if (!released && t >= c.off) {
                render(*s, frames_to(c.off) - done);
                done = frames_to(c.off);
                s->note_off(60);
                released = true;
            }
            // The difference is unsigned, so a time earlier than the previous one would wrap to a
            // huge count.
            render(*s, frames_to(t) - done);
            done = frames_to(t);
            const float got = s->voices().empty() ? -1.0f : s->voices()[0].level;
            // On the ramp this tolerance equals 3 ms of the walk.
            EXPECT_NEAR(got, level, 0.003f) << t << " s";
        }
    }
}

// The velocity curve: 0.8 eases soft notes up, 1 plays the velocity as the amplitude.
// A looped 0.2 s pan sweep held for 530 seconds still sweeps five times a second at its end: the
// envelope's time keeps its precision however long the note is held.
TEST(Sampler, ALoopedEnvelopeKeepsItsRateOnALongNote) {
    // At this rate a frame lasts about 42 microseconds. Past 512 s a float that counts seconds
    // moves in steps of 2^-14, about 61 microseconds, so adding a frame at a time to such a float
    // would go wrong here. 530 s are 12,720,000 frames, or 3180 blocks.
    constexpr float kRate = 24000;
    Config c;
    c.zones = {zone_over(48000)};
    c.zones[0].loop_mode = 1;
    c.pan_env.pts = {{0.0f, -1.0f}, {0.1f, 1.0f}, {0.2f, -1.0f}};
    // Looping from point 0 to point 2 repeats the whole sweep of 0.2 s, 4800 frames.
    c.pan_env.looped = EnvLoop{0, 2};
    Sampler s(kRate);
    s.set_config(std::move(c), {constant(48000)});
    s.note_on(60, 1.0f);
    // The left side is loudest where the pan is -1: at the start of each sweep.
    std::vector<float> block(2 * 4000);
    std::vector<float> last;
    const std::size_t blocks = static_cast<std::size_t>(530 * kRate) / 4000;
    for (std::size_t b = 0; b < blocks; ++b) {
        // Cleared so that the block holds the sound of this render alone.
        std::ranges::fill(block, 0.0f);
        s.render(block);
        // Keeps the left channel of the last six blocks: 24000 frames, one second, five sweeps.
        // Adding on the left avoids an unsigned subtraction.
        if (b + 6 >= blocks)
            for (std::size_t f = 0; f < 4000; ++f) last.push_back(block[2 * f]);
    }
    ASSERT_EQ(s.voices().size(), 1u);
    std::vector<std::size_t> loudest;
    // The uneven comparison takes the last frame of a flat top, so a peak of several equal values
    // counts once.
    for (std::size_t f = 1; f + 1 < last.size(); ++f)
        if (last[f] >= last[f - 1] && last[f] > last[f + 1]) loudest.push_back(f);
    // One of the five peaks may lie at the edge of the kept second, where it has no neighbour to
    // compare with.
    ASSERT_GE(loudest.size(), 4u);
    for (std::size_t i = 1; i < loudest.size(); ++i)
        EXPECT_NEAR(static_cast<double>(loudest[i] - loudest[i - 1]), 0.2 * kRate, 2.0) << i;
}

TEST(Sampler, VelocityCurve) {
    // The gain is the velocity raised to the curve: 0.5 gives about 0.574 at 0.8. A curve that is
    // not a number falls back to 0.8, and one below the range is raised to 0.1.
    const std::pair<float, float> cases[] = {{0.8f, std::pow(0.5f, 0.8f)},
                                             {1.0f, 0.5f},
                                             {std::nanf(""), std::pow(0.5f, 0.8f)},
                                             {-3.0f, std::pow(0.5f, 0.1f)}};
    for (const auto& [curve, gain] : cases) {
        auto s = one_zone(zone_over(1000), constant(1000), [&](Config& c) { c.vel_curve = curve; });
        s->note_on(60, 0.5f);
        EXPECT_FLOAT_EQ(s->voices().at(0).gain, gain) << curve;
    }
}

TEST(Sampler, BendMovesThePitch) {
    const struct {
        // The bend is neutral at 0.5. The range parameter stands for 1 + 23 * range semitones, so
        // 1/23 means 2 and 1 means 24.
        float bend, range, semitones;
    } cases[] = {
        {0.5f, 1.0f / 23.0f, 0}, {1.0f, 1.0f / 23.0f, 2}, {0.0f, 1.0f / 23.0f, -2},
        {1.0f, 1.0f, 24},        {0.0f, 1.0f, -24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.semitones);
        auto s = one_zone(zone_over(48000), constant(48000));
        // Values equal to the defaults are not set, so those cases also check what a new sampler
        // starts with.
        if (c.bend != 0.5f) s->set_param("bend", c.bend);
        if (c.range != 1.0f / 23.0f) s->set_param("bend range", c.range);
        s->note_on(60, 1.0f);
        render(*s, 1000);
        // After 1000 frames an unbent voice stands at 1000. Two semitones up it is at about
        // 1122.5, and 24 semitones move it to 4000 or 250.
        EXPECT_NEAR(s->voices().at(0).position, 1000.0 * std::exp2(c.semitones / 12.0), 1e-3);
    }
}

TEST(Sampler, ParametersMapToTheSettings) {
    const struct {
        // The tune spans -12 to 12 and the gain -24 to 12, both mapped to 0 to 1, so 0 dB sits at
        // 24/36. Settings outside, such as -30 and 30, read as the nearest end.
        float tune, gain, tune_param, gain_param;
    } cases[] = {
        {-12, -24, 0, 0},
        {12, 12, 1, 1},
        {0, 0, 0.5f, 24.0f / 36.0f},
        {-30, 30, 0, 1},
    };
    for (const auto& c : cases) {
        auto s = one_zone(zone_over(10), constant(10), [&](Config& cfg) {
            cfg.tune = c.tune;
            cfg.gain = c.gain;
        });
        EXPECT_EQ(s->get_param("tune"), c.tune_param);
        EXPECT_EQ(s->get_param("gain"), c.gain_param);
    }
    Sampler s(kSamplerRate);
    std::vector<std::string_view> names;
    for (const Param& p : s.params()) names.push_back(p.name);
    // The order is checked along with the names, so a parameter added or moved in the sampler has
    // to be changed here too.
    EXPECT_EQ(names, (std::vector<std::string_view>{"attack", "decay", "sustain", "release", "tune",
                                                    "gain", "cutoff", "reso", "bend", "bend range",
                                                    "rnd cut", "rnd res", "rnd vol", "rnd pan"}));
    s.set_param("tune", 1.0f);
    s.set_param("gain", 0.0f);
    s.set_param("Attack", 0.7f);  // names are compared whole, with their case
    EXPECT_EQ(s.config().tune, 12.0f);
    EXPECT_EQ(s.config().gain, -24.0f);
    // The attack keeps its default, since the capitalised name matched no parameter.
    EXPECT_EQ(s.config().attack, 0.0f);
}

// A setup that uses every part of the render: layers, loops both ways, reverse, envelopes with
// sustain points and loops, the filter with random controls, and inserts on some zones; with a
// tracker's rules, a main envelope with a sustain loop, a loop, a fade and a release wait too.
std::unique_ptr<Sampler> busy_sampler(std::size_t zones = 4, bool tracker = false) {
    Config c;
    if (tracker) {
        // The points lie within 20 ms, so a run of 2000 frames, about 42 ms, passes through the
        // sustain loop, the later loop and the fade.
        c.env = {{0, 0}, {0.004f, 1}, {0.008f, 0.5f}, {0.012f, 0.8f}, {0.02f, 0.3f}};
        c.env_sustain = 1;
        c.env_sustain_end = 2;
        c.env_loop = EnvLoop{3, 4};
        c.env_rules = static_cast<std::uint8_t>(EnvRules::ImpulseTracker);
        c.env_tick = 0.003f;
        c.fade = 0.02f;
    }
    c.attack = 0.05f;
    c.release = 0.3f;
    c.cutoff = 0.6f;
    c.reso = 0.3f;
    c.rnd_cut = 0.4f;
    c.rnd_pan = 0.5f;
    c.pan_env = {{{0, -0.5f}, {0.01f, 0.5f}, {0.02f, 0}}, std::nullopt, EnvLoop{0, 2}};
    c.pitch_env = {{{0, 1}, {0.005f, 0}}, 1, std::nullopt};
    c.filter_env = {{{0, 1}, {0.02f, 0.3f}}, std::nullopt, std::nullopt};
    c.it_cut = 100;
    std::vector<Samples> samples;
    for (std::size_t i = 0; i < zones; ++i) {
        Zone z = zone_over(3000);
        // The zones go through no loop, forward and back and forth in turn. The fourth zone has no
        // loop and plays in reverse.
        z.loop_mode = static_cast<std::uint8_t>(i % 3);
        z.loop_start = 100;
        z.loop_end = 2900;
        z.reverse = i % 4 == 3;
        z.tune = 7.0f * static_cast<float>(i);
        // Zones with and without inserts sound side by side, so both ways through the render are
        // used in the same block.
        if (i % 2 == 1) {
            z.fx.filter = 0.4f;
            z.fx.drive = 0.2f;
            z.fx.echo = 0.4f;
            z.fx.verb = 0.3f;
            z.fx.widen = 0.8f;
        }
        c.zones.push_back(z);
        auto data = std::make_shared<SampleData>();
        // A rate other than the engine's makes the voices read between frames.
        data->rate = 44100;
        // Seeded by the zone's index, so two samplers built separately hold the same noise and
        // their outputs can be compared bit by bit.
        std::mt19937 gen(static_cast<unsigned>(i));
        std::uniform_real_distribution<float> u(-1, 1);
        // 6000 values are 3000 stereo frames, the length given to zone_over.
        for (int k = 0; k < 6000; ++k) data->samples.push_back(u(gen));
        samples.push_back(std::move(data));
    }
    return sampler_of(std::move(c), std::move(samples));
}

TEST(Sampler, TheSoundDoesNotDependOnHowFramesAreCut) {
    for (const bool tracker : {false, true}) {
        SCOPED_TRACE(tracker ? "tracker rules" : "the sampler's rules");
        auto whole = busy_sampler(4, tracker);
        auto cut = busy_sampler(4, tracker);
        ASSERT_TRUE(whole->cut_invariant());
        std::mt19937 gen(5);
        std::vector<float> a, b;
        for (int round = 0; round < 6; ++round) {
            // Both samplers get the same notes at the same frame, before either renders, so the
            // cuts are the one difference between them.
            for (auto* s : {whole.get(), cut.get()}) {
                s->note_on(static_cast<std::uint8_t>(50 + 3 * round), 0.9f);
                if (round == 3) s->note_off(50);
            }
            const std::size_t frames = 2000;
            const auto out = render(*whole, frames);  // 64 frames at a time
            a.insert(a.end(), out.begin(), out.end());
            std::vector<float> piece(2 * frames, 0.0f);
            for (std::size_t at = 0; at < frames;) {
                // Pieces of 1 to 300 frames, shorter and longer than the 64 used for the other
                // sampler, with the last one cut to fit the round.
                const std::size_t n = std::min<std::size_t>(frames - at, 1 + gen() % 300);
                cut->render(std::span<float>(piece).subspan(2 * at, 2 * n));
                at += n;
            }
            b.insert(b.end(), piece.begin(), piece.end());
        }
        ASSERT_EQ(a.size(), b.size());
        // Exact equality, with no tolerance: state that moves on per block rather than per frame
        // would show up here.
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
        // Two silent outputs would be equal as well, so this makes sure there was sound.
        EXPECT_GT(*std::ranges::max_element(a), 0.01f);
    }
}

TEST(Sampler, NotesAndRenderAllocateNothing) {
    // A note starts eight voices, so the 40 places are full after five notes and the rest of the
    // loop also covers replacing voices.
    auto s = busy_sampler(8);
    std::vector<float> buffer(128);
    // The counter is set to zero after the sampler and the buffer have been built, since those
    // allocate.
    testing_alloc::count() = 0;
    testing_alloc::counting() = true;
    for (int i = 0; i < 60; ++i) {
        s->note_on(static_cast<std::uint8_t>(40 + i % 40), 0.8f);
        s->render(buffer);
        if (i % 7 == 0) s->note_off(static_cast<std::uint8_t>(40 + i % 40));
    }
    s->all_notes_off();
    s->render(buffer);
    // Counting stops before the checks, which may allocate themselves.
    testing_alloc::counting() = false;
    EXPECT_EQ(testing_alloc::count(), 0);
    EXPECT_TRUE(s->voices().empty());
}

TEST(Sampler, InsertTailsOutliveTheVoices) {
    Zone z = zone_over(4800);
    // A strong echo on the zone's insert gives a sound that can go on after the voice that fed it.
    z.fx.echo = 1.0f;
    z.fx.time = 0.5f;
    auto s = one_zone(z, constant(4800));
    s->note_on(60, 1.0f);
    render(*s, 128);
    // Ends the voice at once. The insert keeps what it took in during the 128 frames, and the next
    // render has to go on running it without any voice.
    s->all_notes_off();
    EXPECT_TRUE(s->voices().empty());
    const auto tail = render(*s, 48000);
    EXPECT_GT(*std::ranges::max_element(tail), 0.1f) << "the echo sounds on";
    // A slot that empties stops its voices at the next block.
    auto t = one_zone(zone_over(4800), constant(4800));
    t->note_on(60, 1.0f);
    // The voice's sample is taken away while it plays, so the next render must find the slot empty
    // and drop the voice instead of reading it.
    t->set_config(t->config(), {});
    render(*t, 1);
    EXPECT_TRUE(t->voices().empty());
}

TEST(Sampler, FromItsConfiguration) {
    std::vector<std::string> asked;
    std::map<std::string, Samples> files = {{"/songs/a/kit/kick.wav", constant(1000)},
                                            {"/abs/b.wav", constant(2000)},
                                            {"/s/C:/x.wav", constant(10)}};
    // Takes the place of the disk: it notes the paths in the order asked and fails for those not
    // in the map.
    const SampleLoader loader = [&](const std::string& path) -> Result<Samples> {
        asked.push_back(path);
        auto it = files.find(path);
        if (it == files.end()) return fail("no such file");
        return it->second;
    };
    const auto zone = [](std::string file, std::uint32_t loop_end) {
        Zone z = sampler_zone_new("n" + file, file);
        z.loop_end = loop_end;
        return z;
    };
    Config c;
    // Covers a relative path, an absolute one, one with a drive and backslash, an empty one and
    // two that cannot be found. The loop ends of 0, 5000 and 5 test the filling in that follows a
    // load.
    c.zones = {zone("kit/kick.wav", 0), zone("/abs/b.wav", 5000), zone("C:\\x.wav", 5), zone("", 0),
               zone("missing.wav", 0),  zone("gone\\too.wav", 0)};
    const std::string text = sampler_config_to_json(c);

    auto s = sampler_from_config(text, "/songs/a", kSamplerRate, loader);
    ASSERT_TRUE(s) << s.error();
    // Five requests for six zones, as an empty file name is never asked for. Backslashes become
    // slashes, and a path with a drive letter counts as relative, so it is joined to the base.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"/songs/a/kit/kick.wav", "/abs/b.wav", "/songs/a/C:/x.wav",
                                        "/songs/a/missing.wav", "/songs/a/gone/too.wav"}));
    // Three files fail, and the error text is that of the last one.
    EXPECT_EQ((*s)->query("error"), "/songs/a/gone/too.wav: no such file");
    // The names come back as configured, with backslashes kept, while the files below are the
    // resolved paths. An empty file keeps its blank line, so line i still belongs to zone i.
    EXPECT_EQ((*s)->query("names"),
              "nkit/kick.wav\nn/abs/b.wav\nnC:\\x.wav\nn\nnmissing.wav\nngone\\too.wav");
    EXPECT_EQ((*s)->query("files"),
              "/songs/a/kit/kick.wav\n/abs/b.wav\n/songs/a/C:/x.wav\n\n"
              "/songs/a/missing.wav\n/songs/a/gone/too.wav");
    const auto& zones = (*s)->config().zones;
    EXPECT_EQ(zones[0].loop_end, 1000u) << "a loop end of 0 becomes the frame count";
    EXPECT_EQ(zones[1].loop_end, 2000u) << "and so does one past the sample";
    EXPECT_EQ(zones[2].loop_end, 5u);
    EXPECT_EQ(zones[4].loop_end, 0u) << "a zone whose file failed keeps its values";
    // Failed and empty files leave null entries rather than being left out, which keeps sample i
    // with zone i.
    EXPECT_TRUE((*s)->samples()[0] && (*s)->samples()[1] && !(*s)->samples()[2]);
    EXPECT_EQ((*s)->samples().size(), 6u);

    asked.clear();
    // Without a base directory a relative path goes to the loader as it stands.
    auto bare = sampler_from_config(text, std::nullopt, kSamplerRate, loader);
    ASSERT_TRUE(bare);
    EXPECT_EQ(asked.front(), "kit/kick.wav");
    asked.clear();
    // A base that already ends in a slash does not get a second one.
    auto slash = sampler_from_config(text, "/s/", kSamplerRate, loader);
    ASSERT_TRUE(slash);
    EXPECT_EQ(asked.at(2), "/s/C:/x.wav");
    EXPECT_TRUE((*slash)->samples()[2]);

    // Bounds: the zone count, and the zones that hold echo or reverb lines.
    const auto zones_text = [](std::size_t n, bool echo) {
        Config many;
        // The file names are empty, so thousands of zones are built without a single call to the
        // loader.
        many.zones.assign(n, sampler_zone_new("z", ""));
        if (echo)
            for (Zone& z : many.zones) z.fx.verb = 0.1f;
        return sampler_config_to_json(many);
    };
    // An envelope of `n` points, the main one (0) or the pan, pitch or filter envelope.
    const auto env_text = [](std::size_t n, int which) {
        Config c;
        std::vector<EnvPoint> pts(n);
        // The points lie 1 ms apart in rising order, so their number is what the check can object
        // to.
        for (std::size_t i = 0; i < n; ++i) pts[i] = {0.001f * static_cast<float>(i), 0.5f};
        (which == 0   ? c.env
         : which == 1 ? c.pan_env.pts
         : which == 2 ? c.pitch_env.pts
                      : c.filter_env.pts) = std::move(pts);
        return sampler_config_to_json(c);
    };
    const std::string env_bound = "sampler config: an envelope of more than 1024 points";
    // The zone limits and the first two envelopes are tried at the limit and one above it. The
    // pitch and filter envelopes are tried one above, to show that the same bound covers them.
    const struct {
        std::string text;
        std::string error;  // empty: it builds
    } bounds[] = {
        {zones_text(Sampler::kMaxZones, false), ""},
        {zones_text(Sampler::kMaxZones + 1, false), "sampler config: more than 16384 zones"},
        {zones_text(Sampler::kMaxDelayZones, true), ""},
        {zones_text(Sampler::kMaxDelayZones + 1, true),
         "sampler config: more than 512 zones with echo or reverb"},
        {env_text(Sampler::kMaxEnvPoints, 0), ""},
        {env_text(Sampler::kMaxEnvPoints + 1, 0), env_bound},
        {env_text(Sampler::kMaxEnvPoints, 1), ""},
        {env_text(Sampler::kMaxEnvPoints + 1, 1), env_bound},
        {env_text(Sampler::kMaxEnvPoints + 1, 2), env_bound},
        {env_text(Sampler::kMaxEnvPoints + 1, 3), env_bound},
    };
    for (const auto& b : bounds) {
        const auto got = sampler_from_config(b.text, std::nullopt, kSamplerRate, loader);
        EXPECT_EQ(got ? "" : got.error(), b.error);
    }

    // An empty array is valid JSON but fills none of the settings, so the build has to fail with
    // an error instead of falling back to defaults.
    auto bad = sampler_from_config("[]", std::nullopt, kSamplerRate, loader);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "sampler config: invalid length 1, expected struct Config with 26 elements at line 1 "
              "column 2");

    // Created by its registered name, the instrument starts from a default configuration with no
    // zones, and an unknown query gets an empty answer.
    const auto made = instrument_create("sampler", kSamplerRate);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), "Sampler");
    EXPECT_EQ(made->query("config"), sampler_config_to_json(Config{}));
    EXPECT_EQ(made->query("names"), "");
    EXPECT_EQ(made->query("anything"), "");
}

}  // namespace
}  // namespace zunt::daw::dsp
