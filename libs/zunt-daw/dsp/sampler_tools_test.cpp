/*
 * Checks the zone tools by direct calls and the command verbs through `sampler_command`, comparing
 * the answers with what is left in the sampler. No audio file is read: the samples are computed
 * sines, seeded noise or literal frames, and a map from path to sample stands in for the decoder.
 * Each test builds its own samplers, so none depends on another having run. Command tests look at
 * the returned numbers and then at the configuration, the samples, the insert states, the voices
 * or the "error" query, because a refused edit must also leave these as they were.
 */
#include "sampler_tools.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace zunt::daw::dsp {
namespace {

using ToolSamples = std::shared_ptr<const SampleData>;

// `frames` frames of a sine at `hz` (the same on both sides), from phase 0.
ToolSamples tools_sine(double hz, std::size_t frames, std::uint32_t rate = 48000,
                       float level = 0.5f) {
    auto data = std::make_shared<SampleData>();
    data->rate = rate;
    for (std::size_t i = 0; i < frames; ++i) {
        // The phase is computed in double from the frame index, so it does not drift over long
        // samples.
        const auto x = static_cast<float>(
            level * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        data->samples.push_back(x);
        data->samples.push_back(x);
    }
    return data;
}

ToolSamples tools_noise(std::size_t frames) {
    auto data = std::make_shared<SampleData>();
    data->rate = 48000;
    // The fixed seed repeats the same noise on each run. Left and right are separate draws, so the
    // mono mix is noise too.
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (std::size_t i = 0; i < 2 * frames; ++i) data->samples.push_back(u(gen));
    return data;
}

ToolSamples tools_frames(std::vector<float> interleaved, std::uint32_t rate = 48000) {
    auto data = std::make_shared<SampleData>();
    data->rate = rate;
    // The length is not checked, so a test can pass an odd or too short list on purpose.
    data->samples = std::move(interleaved);
    return data;
}

// A loader that knows a few files by path; any other path fails as an undecodable file does.
SampleLoader tools_loader(std::map<std::string, ToolSamples> files) {
    // The loader owns the map, so it may outlive the call that made it. Loading a path twice hands
    // out the same shared sample.
    return [files = std::move(files)](
               const std::string& path) -> Result<std::shared_ptr<const SampleData>> {
        auto it = files.find(path);
        if (it == files.end()) return fail(fmt::format("{}: not an audio file", path));
        return it->second;
    };
}

// A sampler with one zone per sample (rooted at `roots`), each over its whole sample.
std::unique_ptr<Sampler> tools_sampler(const std::vector<ToolSamples>& samples,
                                       const std::vector<std::uint8_t>& roots = {}) {
    Config c;
    // A null sample makes a zone with an empty slot, and its loop end stays a new zone's. Zones
    // beyond the end of `roots` keep the default root.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        Zone z = sampler_zone_new("z" + std::to_string(i), "z.wav");
        if (i < roots.size()) z.root = roots[i];
        if (samples[i]) z.loop_end = static_cast<std::uint32_t>(samples[i]->frames());
        c.zones.push_back(z);
    }
    auto s = std::make_unique<Sampler>(48000.0f);
    s->set_config(std::move(c), samples);
    return s;
}

std::vector<double> run(Sampler& s, std::string_view verb, std::vector<double> numbers,
                        std::string_view text = {}, const SampleLoader& loader = tools_loader({})) {
    // Only the loader is replaced; the pitch function stays the real `sample_pitch`. The default
    // loader knows no path, so a verb that loads a file fails unless the test passes its own.
    return sampler_command(s, verb, numbers, text, {.loader = loader});
}

TEST(SamplerTools, ZoneNamesFromPaths) {
    // The edges are dots at either end, paths that name no file, and a byte that is not UTF-8,
    // which comes out as U+FFFD (EF BF BD).
    const std::pair<std::string, std::string> cases[] = {
        {"/samples/kick.wav", "kick"},
        {"a.tar.gz", "a.tar"},
        {"/x/.hidden", ".hidden"},
        {"/", "sample"},
        {"drums/..", "sample"},
        {"", "sample"},
        {"noext", "noext"},
        {"/x/.a.b", ".a"},
        {"snare.", "snare"},
        {"bad\xff.wav", "bad\xef\xbf\xbd"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(sampler_zone_name(path), name) << path;
}

TEST(SamplerTools, AZoneFromAFileTakesTheNewZoneValues) {
    Sampler s(48000.0f);
    const auto loader = tools_loader({{"/lib/tone.wav", tools_sine(440, 3000)}});
    ASSERT_EQ(sampler_add_zone_from_file(s, "/lib/tone.wav", loader), 0u);
    // Comparing whole zones shows that nothing but the loop end differs from a new zone.
    Zone expected = sampler_zone_new("tone", "/lib/tone.wav");
    expected.loop_end = 3000;
    EXPECT_EQ(s.config().zones.at(0), expected);
    ASSERT_EQ(s.samples().size(), 1u);
    EXPECT_EQ(s.samples()[0]->frames(), 3000u);

    // A failed load must leave both lists at one entry; growing only one of them would break the
    // pairing of zones and samples.
    const auto failed = sampler_add_zone_from_file(s, "/lib/none.wav", loader);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "/lib/none.wav: not an audio file");
    EXPECT_EQ(s.config().zones.size(), 1u);
    EXPECT_EQ(s.samples().size(), 1u);
}

TEST(SamplerTools, PeaksBracketZeroOverEqualSlices) {
    // The second slot's mono frames are 0.3, 0.7 and 1. Two slices split them at 3 * 1 / 2 = 1, so
    // the first slice holds 0.3 alone and the second reaches 1.
    const std::vector<ToolSamples> slots = {tools_frames({0.5f, 0.5f, -0.25f, -0.75f}),
                                            tools_frames({0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f}),
                                            nullptr, tools_frames({0.5f})};
    // Four slices of two frames: the first two cover frame 0, the last two frame 1.
    EXPECT_EQ(sampler_zone_peaks(slots, 0, 4),
              (std::vector<double>{0, 0.5, 0, 0.5, -0.5, 0, -0.5, 0}));
    // All above zero: the lows stay 0.
    EXPECT_EQ(sampler_zone_peaks(slots, 1, 2), (std::vector<double>{0, 0.30000001192092896, 0, 1}));
    EXPECT_TRUE(sampler_zone_peaks(slots, 2, 4).empty());  // an empty slot
    EXPECT_TRUE(sampler_zone_peaks(slots, 3, 4).empty());  // under two values
    EXPECT_TRUE(sampler_zone_peaks(slots, 4, 4).empty());  // no such zone
    EXPECT_TRUE(sampler_zone_peaks(slots, 0, 0).empty());
}

TEST(SamplerTools, PitchEstimates) {
    // A tolerance of 0 marks the cases that must report no pitch at all. 2047 frames is one below
    // the least, and silence has differences of 0 everywhere, which score 1 instead of passing as
    // a perfect repeat.
    const struct {
        const char* name;
        ToolSamples samples;
        float hz, tolerance;
    } cases[] = {
        {"440 Hz at 48 kHz", tools_sine(440, 6000), 440.0f, 0.5f},
        {"445 Hz at 44.1 kHz", tools_sine(445, 44100, 44100), 445.0f, 0.5f},
        {"2047 frames", tools_sine(440, 2047), 0.0f, 0.0f},
        {"silence", tools_frames(std::vector<float>(2 * 8000, 0.0f)), 0.0f, 0.0f},
        {"noise", tools_noise(8000), 0.0f, 0.0f},
        // The shortest lag is 0 at a 1 kHz rate; its normalised value 1 is never chosen.
        {"100 Hz at a 1 kHz rate", tools_sine(100, 4096, 1000), 100.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = tools_sampler({c.samples});
        EXPECT_NEAR(sampler_detect_pitch(*s, 0), c.hz, c.tolerance);
    }
    auto s = tools_sampler({tools_sine(440, 6000)});
    // The sampler has one zone, so index 1 names none.
    EXPECT_EQ(sampler_detect_pitch(*s, 1), 0.0f);
    // The play region counts: 2047 frames of it give nothing.
    s->config().zones[0].start = 6000 - 2047;
    // The start is now 3953, which leaves 6000 - 3953 = 2047 frames although the sample itself is
    // long enough.
    EXPECT_EQ(sampler_detect_pitch(*s, 0), 0.0f);
}

TEST(SamplerTools, InsertSettingsByNumber) {
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity must be dropped, not clamped, or field 3 would hold 1 instead of its default 0. In
    // the same way the NaN leaves field 6 at its default 0.5.
    const struct {
        std::size_t field;
        float value, stored;
    } cases[] = {{3, inf, 0.0f},
                 {3, 1.5f, 1.0f},
                 {3, -2.0f, 0.0f},
                 {13, 0.25f, 0.25f},
                 {6, std::numeric_limits<float>::quiet_NaN(), 0.5f}};
    for (const auto& c : cases) {
        InsertParams fx;
        zone_fx_set(fx, c.field, c.value);
        EXPECT_EQ(zone_fx_values(fx)[c.field], c.stored) << c.field << " " << c.value;
    }
    InsertParams fx;
    // 14 is the first number past the settings.
    zone_fx_set(fx, 14, 1.0f);
    EXPECT_EQ(fx, InsertParams{});
    zone_fx_set(fx, 0, 0.9f);
    zone_fx_set(fx, 12, 0.1f);
    // The settings are floats widened to double, so 0.9f reads as 0.8999999761581421, while 0.25
    // and 0.5 are exact. Only entries 0 and 12 were set; the others are the defaults.
    EXPECT_EQ(
        zone_fx_values(fx),
        (std::vector<double>{0.8999999761581421, 0.800000011920929, 0.25, 0, 0, 0, 0.5, 0, 0,
                             0.3499999940395355, 0.3499999940395355, 0, 0.10000000149011612, 0.5}));
}

TEST(SamplerCommands, SetFields) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The numbers are zone, field and value, and missing ones read as 0, which is why an index
    // alone sets field 0, the root, to 0. Fields from 100 are the insert settings, so 105 is
    // number 5, the rate. The answer tells only whether the zone exists: an unknown field or an
    // ignored NaN still gives 1.
    const struct {
        const char* name;
        bool with_sample;
        std::vector<double> numbers;
        std::vector<double> answer;
        std::function<void(Zone&)> expect;  // what the call changes on the zone
    } cases[] = {
        {"an index only sets the root to 0", true, {0}, {1}, [](Zone& z) { z.root = 0; }},
        {"lo over hi swaps", true, {0, 1, 100}, {1}, [](Zone& z) { z.lo = 60, z.hi = 100; }},
        {"loop end past the sample", true, {0, 10, 1e12}, {1}, [](Zone& z) { z.loop_end = 3000; }},
        {"loop end without a sample", false, {0, 10, 1e12}, {1}, [](Zone& z) { z.loop_end = 0; }},
        {"insert rate 2", true, {0, 105, 2}, {1}, [](Zone& z) { z.fx.rate = 1.0f; }},
        {"insert rate NaN", true, {0, 105, nan}, {1}, [](Zone&) {}},
        {"tune NaN keeps the field", true, {0, 5, nan}, {1}, [](Zone&) {}},
        {"track NaN keeps the field", true, {0, 15, nan}, {1}, [](Zone&) {}},
        {"vol clamped", true, {0, 6, -100}, {1}, [](Zone& z) { z.vol = -48.0f; }},
        {"one-shot", true, {0, 11, 0.6}, {1}, [](Zone& z) { z.one_shot = true; }},
        {"key fields clamped", true, {0, 3, 300}, {1}, [](Zone& z) { z.vlo = 127; }},
        {"an unknown field", true, {0, 50, 3}, {1}, [](Zone&) {}},
        {"field -1 is no field", true, {0, -1, 100}, {1}, [](Zone&) {}},
        {"field -5 is no field", true, {0, -5, 20}, {1}, [](Zone&) {}},
        {"a NaN field is no field", true, {0, nan, 20}, {1}, [](Zone&) {}},
        {"no such zone", true, {1, 0, 5}, {0}, [](Zone&) {}},
        {"a NaN index is zone 0", true, {nan, 0, 5}, {1}, [](Zone& z) { z.root = 5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = tools_sampler({c.with_sample ? tools_sine(440, 3000) : nullptr});
        // With the upper key at 60, setting the lower one to 100 puts the range the wrong way
        // round, and the swap must give 60 to 100.
        s->config().zones[0].hi = 60;
        // Gives the case without a sample a loop end to lose: 1e12 is limited to the sample's
        // length, which is 0 there.
        s->config().zones[0].loop_end = 3000;
        Zone expected = s->config().zones[0];
        // The change is applied to a copy of the zone as it was before the call, so a side effect
        // on some other field fails the comparison as well.
        c.expect(expected);
        EXPECT_EQ(run(*s, "set", c.numbers), c.answer);
        EXPECT_EQ(s->config().zones[0], expected);
    }
}

// The commands refuse, with the bound's message, the edit that would make the document
// unreadable: a 513th zone with echo or reverb, a 16,385th zone. What they leave reads back.
TEST(SamplerCommands, EditsPastTheDocumentsBoundsAreRefused) {
    // Empty slots are enough here, since the bound counts zones by their settings and not by their
    // samples.
    auto s = tools_sampler(std::vector<ToolSamples>(513));
    // Even zones get echo (108) and odd ones reverb (111), which shows that either alone uses up a
    // place. Zones 0 to 511 then fill the bound and zone 512 has neither.
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_EQ(run(*s, "set", {static_cast<double>(i), i % 2 ? 111.0 : 108.0, 0.5}),
                  std::vector<double>{1});
    for (const double field : {108.0, 111.0}) {
        EXPECT_EQ(run(*s, "set", {512, field, 0.5}), std::vector<double>{-1});
        EXPECT_EQ(s->query("error"), "more than 512 zones with echo or reverb");
        EXPECT_EQ(s->config().zones[512].fx, InsertParams{});
    }
    // Zones that have their lines already, and settings that need none, are still set.
    EXPECT_EQ(run(*s, "set", {0, 111, 1}), std::vector<double>{1});
    // 109 is the echo's time, which needs no lines of its own.
    EXPECT_EQ(run(*s, "set", {512, 109, 1}), std::vector<double>{1});
    // An echo of 0 asks for nothing, so it is accepted even at the bound.
    EXPECT_EQ(run(*s, "set", {512, 108, 0}), std::vector<double>{1});
    // The loader knows no path, so reading the document back succeeds without its samples.
    EXPECT_TRUE(sampler_from_config(s->query("config"), std::nullopt, 48000, tools_loader({})));
    // A zone that lets its lines go makes room for another.
    EXPECT_EQ(run(*s, "set", {1, 111, 0}), std::vector<double>{1});
    EXPECT_EQ(run(*s, "set", {512, 108, 0.5}), std::vector<double>{1});
    EXPECT_EQ(sampler_line_zones(s->config()), 512u);
    EXPECT_TRUE(sampler_from_config(s->query("config"), std::nullopt, 48000, tools_loader({})));

    // One zone short of the bound, so the first add must succeed and take the last index, 16383.
    auto full = tools_sampler(std::vector<ToolSamples>(Sampler::kMaxZones - 1));
    const auto loader = tools_loader({{"a.wav", tools_sine(440, 100)}});
    EXPECT_EQ(run(*full, "add_lib", {60}, "a.wav", loader),
              std::vector<double>{static_cast<double>(Sampler::kMaxZones - 1)});
    // Both adding verbs must be refused, even though the loader could supply the file.
    for (const char* verb : {"add", "add_lib"}) {
        EXPECT_EQ(run(*full, verb, {60}, "a.wav", loader), std::vector<double>{-1});
        EXPECT_EQ(full->query("error"), "more than 16384 zones");
    }
    EXPECT_EQ(full->config().zones.size(), Sampler::kMaxZones);
    EXPECT_TRUE(sampler_from_config(full->query("config"), std::nullopt, 48000, tools_loader({})));
}

TEST(SamplerCommands, SpreadOverRoots) {
    // Neighbouring roots meet halfway: 36 and 48 split at 42, 48 and 60 at 54, and the outer zones
    // reach 0 and 127. The first case lists its roots out of order, so the ranges must follow the
    // roots while the zones keep their places. Two equal roots overlap on their own key, because a
    // zone must still hold its root.
    const struct {
        std::vector<std::uint8_t> roots;
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {{48, 36, 60}, {{43, 54}, {0, 42}, {55, 127}}},
        {{60, 60}, {{0, 60}, {60, 127}}},
        {{64}, {{0, 127}}},
    };
    for (const auto& c : cases) {
        // All the zones share one sample; only their roots matter here.
        std::vector<ToolSamples> samples(c.roots.size(), tools_sine(440, 100));
        auto s = tools_sampler(samples, c.roots);
        EXPECT_EQ(run(*s, "spread", {}), (std::vector<double>{1}));
        for (std::size_t i = 0; i < c.roots.size(); ++i) {
            EXPECT_EQ(s->config().zones[i].lo, c.ranges[i].first) << i;
            EXPECT_EQ(s->config().zones[i].hi, c.ranges[i].second) << i;
        }
    }
}

TEST(SamplerCommands, EnvelopesReadAndDrop) {
    auto s = tools_sampler({});
    Config& c = s->config();
    c.fade = 0.5f;
    c.pan_env.pts = {{0.0f, -1.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}};
    c.env = {{0.0f, 0.0f}, {0.25f, 1.0f}};
    c.env_sustain = 1;
    c.env_loop = EnvLoop{0, 1};
    // The answer is the sustain point, the loop's two points, the fade and the number of points,
    // then a pair of numbers for each point. -1 stands for no sustain or loop, as here, where the
    // pan envelope has three points and neither of them.
    EXPECT_EQ(run(*s, "env", {1}), (std::vector<double>{-1, -1, -1, 0.5, 3, 0, -1, 0.5, 0, 1, 1}));
    // Without a number the verb reads `env`, whose sustain is point 1 and whose loop runs from 0
    // to 1.
    EXPECT_EQ(run(*s, "env", {}), (std::vector<double>{1, 0, 1, 0.5, 2, 0, 0, 0.25, 1}));
    EXPECT_EQ(run(*s, "env", {7}), (std::vector<double>{-1, -1, -1, 0.5, 0}));  // the filter's
    EXPECT_EQ(run(*s, "drop_env", {}), (std::vector<double>{1}));
    // Dropping the envelope clears its sustain, its loop and the fade along with the points.
    EXPECT_EQ(run(*s, "env", {0}), (std::vector<double>{-1, -1, -1, 0, 0}));
}

TEST(SamplerCommands, AddDetectMergeRemove) {
    const auto loader = tools_loader(
        {{"/s/tone445.wav", tools_sine(445, 44100, 44100)}, {"/s/noise.wav", tools_noise(8000)}});
    Sampler s(48000.0f);
    // "add" roots the zone at its pitch: 445 Hz is key 69 and 19.6 cents sharp of it.
    EXPECT_EQ(run(s, "add", {}, "/s/tone445.wav", loader), (std::vector<double>{0}));
    EXPECT_EQ(s.config().zones[0].root, 69);
    // The tune is the negative of the deviation, so that it cancels it: 12 * log2(445 / 440) is
    // 0.196 semitones, or 19.6 cents.
    EXPECT_NEAR(s.config().zones[0].tune, -19.6, 0.1);
    // "detect" answers the key and the deviation itself, so its sign is the opposite of the stored
    // tune.
    const auto detected = run(s, "detect", {0});
    ASSERT_EQ(detected.size(), 2u);
    EXPECT_EQ(detected[0], 69);
    EXPECT_NEAR(detected[1], 19.6, 0.1);
    // Noise has no pitch: "detect" answers -1 and changes nothing.
    EXPECT_EQ(run(s, "add", {}, "/s/noise.wav", loader), (std::vector<double>{1}));
    EXPECT_EQ(s.config().zones[1].root, 60);
    EXPECT_EQ(run(s, "detect", {1}), (std::vector<double>{-1}));
    EXPECT_EQ(s.config().zones[1].tune, 0.0f);
    // A zone that does not exist gets the same answer as one without a pitch.
    EXPECT_EQ(run(s, "detect", {9}), (std::vector<double>{-1}));
    // An undecodable file adds nothing and leaves its message.
    EXPECT_EQ(run(s, "add", {}, "/s/readme.txt", loader), (std::vector<double>{-1}));
    // The two zones added before must survive the failure.
    EXPECT_EQ(s.config().zones.size(), 2u);
    EXPECT_EQ(s.query("error"), "/s/readme.txt: not an audio file");
    EXPECT_EQ(run(s, "count", {}), (std::vector<double>{2}));

    // "merge" at key 72: a zone of one key, its root moved with the key.
    for (const auto& [root, expected] : {std::pair{60, 72}, std::pair{50, 62}}) {
        Config other;
        Zone z = sampler_zone_new("lead", "/s/tone445.wav");
        z.root = static_cast<std::uint8_t>(root);
        z.loop_mode = 1;
        z.loop_start = 100;
        z.loop_end = 900;
        z.tune = 12;
        // "high" comes first but starts at key 80 and so does not hold key 60. The merge must pick
        // "lead", which a choice by position alone would miss.
        other.zones = {sampler_zone_new("high", "/s/noise.wav"), z};
        other.zones[0].lo = 80;
        const auto answer = run(s, "merge", {72}, sampler_config_to_json(other), loader);
        ASSERT_EQ(answer.size(), 1u);
        // The answer is the index of the added zone in the sampler, not its place in the merged
        // document.
        const Zone& added = s.config().zones.at(static_cast<std::size_t>(answer[0]));
        EXPECT_EQ(added.name, "lead");
        EXPECT_EQ(added.root, expected);
        EXPECT_EQ(added.lo, 72);
        EXPECT_EQ(added.hi, 72);
        EXPECT_EQ(added.tune, 12.0f);
        EXPECT_EQ(added.loop_start, 100u);
        // The loop end stays at 900 because the sample is longer; it would be cut only past the
        // sample's 44100 frames.
        EXPECT_EQ(added.loop_end, 900u);
        EXPECT_FALSE(added.one_shot);
    }
    // A document without zones and one that is not an object both answer -1.
    EXPECT_EQ(run(s, "merge", {72}, "{\"zones\":[]}", loader), (std::vector<double>{-1}));
    EXPECT_EQ(run(s, "merge", {72}, "[]", loader), (std::vector<double>{-1}));

    // "remove" of zone 0 moves the others down and stops every voice.
    ASSERT_EQ(s.config().zones.size(), 4u);
    s.note_on(69, 1.0f);
    // Without a sounding voice here, the later check that the voices are gone would prove nothing.
    ASSERT_FALSE(s.voices().empty());
    EXPECT_EQ(run(s, "remove", {0}), (std::vector<double>{1}));
    EXPECT_EQ(s.config().zones.size(), 3u);
    // The noise zone was at index 1. The sample and insert lists must shrink with the zones, since
    // an index means the same zone in all three.
    EXPECT_EQ(s.config().zones[0].file, "/s/noise.wav");
    EXPECT_EQ(s.samples().size(), 3u);
    EXPECT_EQ(s.inserts().size(), 3u);
    EXPECT_TRUE(s.voices().empty());
    // Three zones are left, so index 3 is just past the end.
    EXPECT_EQ(run(s, "remove", {3}), (std::vector<double>{0}));
    EXPECT_TRUE(run(s, "no such verb", {}).empty());
}

TEST(SamplerCommands, RemoveTakesTheZoneInsertStateWithIt) {
    // Zone 1's echo holds sound; after zone 0 goes, it is zone 0 and its echo is still its own.
    auto s = tools_sampler({tools_sine(440, 4800), tools_sine(440, 4800)});
    // Both zones get a full echo, so a mix-up between their states cannot be hidden by one having
    // no echo lines.
    for (std::size_t i = 0; i < 2; ++i) {
        run(*s, "set", {static_cast<double>(i), 108, 1.0});
        run(*s, "set", {static_cast<double>(i), 4, 127});
    }
    // Separate keys make the note at 70 sound zone 1 alone, so the two echoes hold different
    // contents.
    s->config().zones[1].lo = s->config().zones[1].hi = 70;
    s->config().zones[0].lo = s->config().zones[0].hi = 60;
    // The key ranges were written straight into the configuration, so the sampler has to be told
    // before the note starts.
    s->zones_changed();
    s->note_on(70, 1.0f);
    // 4800 stereo frames, a tenth of a second at 48 kHz.
    std::vector<float> block(2 * 4800);
    s->render(block);
    // This must be a copy, because the removal below changes the list it comes from.
    const std::vector<float> echo_before = s->inserts()[1].echo_lines[0];
    run(*s, "remove", {0});
    EXPECT_EQ(s->inserts()[0].echo_lines[0], echo_before);
}

TEST(SamplerCommands, AutoloopOnAHundredHertz) {
    // One period is 44100 / 100 = 441 frames, the unit of the bounds below.
    auto s = tools_sampler({tools_sine(100, 44100, 44100)});
    EXPECT_EQ(run(*s, "autoloop", {0}), (std::vector<double>{1}));
    const Zone& z = s->config().zones[0];
    const auto& left = s->samples()[0]->samples;
    EXPECT_EQ(z.loop_mode, 1);
    // From 40 % in (frame 17640), at the last frame at or below zero before a rising crossing.
    EXPECT_GE(z.loop_start, 17640u);
    // A sine rises through zero once per period, so the start is found within 441 frames of the 40
    // % mark.
    EXPECT_LT(z.loop_start, 17640u + 441u);
    // The samples are interleaved, so frame f has its left value at 2 * f.
    EXPECT_LE(left[2 * z.loop_start], 0.0f);
    EXPECT_GT(left[2 * (z.loop_start + 1)], 0.0f);
    // About 35 periods, ending before a rising crossing.
    EXPECT_NEAR(static_cast<double>(z.loop_end - z.loop_start), 35 * 441, 441);
    EXPECT_LE(left[2 * z.loop_end], 0.0f);
    EXPECT_GT(left[2 * (z.loop_end + 1)], 0.0f);

    // Noise: the plain loop over the second half.
    auto n = tools_sampler({tools_noise(8000)});
    // The answer 0 means that no matched loop was found, yet the zone is still given frames 4000
    // to 8000.
    EXPECT_EQ(run(*n, "autoloop", {0}), (std::vector<double>{0}));
    EXPECT_EQ(n->config().zones[0].loop_start, 4000u);
    EXPECT_EQ(n->config().zones[0].loop_end, 8000u);
    // A zone that does not exist also answers 0.
    EXPECT_EQ(run(*n, "autoloop", {1}), (std::vector<double>{0}));
}

TEST(SamplerCommands, ZonesFxAndPeaksRead) {
    auto s = tools_sampler({tools_sine(440, 3000), nullptr});
    const auto rows = run(*s, "zones", {});
    // Each zone gives 20 numbers, and the two rows follow one another.
    ASSERT_EQ(rows.size(), 40u);
    // 3000 appears twice, first as the loop end at position 10 and then as the sample's frame
    // count at 16, with its rate next to it.
    EXPECT_EQ(std::vector<double>(rows.begin(), rows.begin() + 20),
              (std::vector<double>{60,   0, 127, 1, 127, 0, 0,    0,     0, 0,
                                   3000, 0, 0,   0, 0,   1, 3000, 48000, 0, 0}));
    // Positions 36 and 37 are 16 and 17 of the second row.
    EXPECT_EQ(rows[36], 0);  // no sample: no frames, no rate
    EXPECT_EQ(rows[37], 0);
    EXPECT_EQ(run(*s, "zfx", {1}).size(), 14u);
    // No such zone gives an empty list, unlike a zone with an empty slot, whose settings can still
    // be read.
    EXPECT_TRUE(run(*s, "zfx", {2}).empty());
    // Without a slice count it uses 256 slices, each giving a low and a high.
    EXPECT_EQ(run(*s, "peaks", {0}).size(), 512u);
    EXPECT_EQ(run(*s, "peaks", {0, 3}).size(), 16u);      // at least 8 slices
    EXPECT_EQ(run(*s, "peaks", {0, 1e9}).size(), 4096u);  // at most 2048
    // Zone 1 exists, but its slot is empty, so there is no waveform to outline.
    EXPECT_TRUE(run(*s, "peaks", {1}).empty());
}

}  // namespace
}  // namespace zunt::daw::dsp
