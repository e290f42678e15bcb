/*
 * Checks the script instrument from outside by compiling short scripts, sending notes, rendering
 * and comparing exact sample values or the strings its queries return. Tests mostly start with
 * `synth_of`, which loads a program, then drive notes and read the sound through `play`. Scripts
 * such as "out = 1" or "out = gate" give a constant level per voice, so a sample value tells how
 * many voices sound and how they are mixed. Other tests follow the state kept between loads:
 * knobs, path, source and error message.
 */
#include "script_synth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/instrument_conformance.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kScriptRate = 48000.0f;

// A failed load is recorded as a test failure but does not stop the test: the synthesiser still
// comes back, without a program, so later checks in the same test may fail as a consequence.
std::unique_ptr<ScriptSynth> synth_of(std::string_view source) {
    auto s = std::make_unique<ScriptSynth>(kScriptRate);
    auto r = s->load(source);
    EXPECT_TRUE(r) << r.error();
    return s;
}

// Renders `frames` frames into a fresh buffer.
std::vector<float> play(Instrument& inst, std::size_t frames) {
    // Two floats per frame, left then right, so expected sizes in the tests are twice the frame
    // count.
    std::vector<float> out(frames * 2, 0.0f);
    // Blocks hold 64 frames, the last one whatever remains: 100 frames render as 128 and then 72
    // floats. Voice state has to carry across calls for longer renders to be continuous.
    for (std::size_t at = 0; at < out.size(); at += 128)
        inst.render(std::span(out).subspan(at, std::min<std::size_t>(128, out.size() - at)));
    return out;
}

TEST(ScriptSynth, ConformsWithAndWithoutAProgram) {
    const testing::ConformanceTraits traits{.clamps_infinities = true, .defines_command = true};
    testing::check_instrument_conformance([] { return std::make_unique<ScriptSynth>(kScriptRate); },
                                          traits);
    // The second run has knobs to exercise. `q` has a range that crosses zero and is multiplied by
    // 0, so it can be moved without changing the sound.
    testing::check_instrument_conformance(
        [] {
            return synth_of(
                "param cutoff 1200 100 8000\nparam drive 0.3\nparam q -2 -5 5\n"
                "out = lp(saw(freq) * (1 + drive), cutoff) * adsr(gate, 0.01, 0.1, 0.5, 0.2) + q * "
                "0");
        },
        traits);
}

TEST(ScriptSynth, IsSilentAndEmptyBeforeALoad) {
    auto made = instrument_create("script", kScriptRate);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "Script Synth");
    made->note_on(60, 1.0f);
    const auto out = play(*made, 64);
    EXPECT_TRUE(std::ranges::all_of(out, [](float x) { return x == 0.0f; }));
    EXPECT_TRUE(made->params().empty());
    EXPECT_EQ(made->query("config"), R"({"knobs":{},"path":"","source":""})");
    // A JSON load that fails still takes the path; the source is kept for the next save.
    EXPECT_TRUE(
        made->command("load_source", {}, R"({"path":"a.dsp","source":"out = nope"})").empty());
    EXPECT_EQ(made->query("path"), "a.dsp");
    EXPECT_EQ(made->query("error"), "line 1: unknown name 'nope' (assign it first)");
    EXPECT_EQ(made->query("config"), R"({"knobs":{},"path":"a.dsp","source":"out = nope"})");
    EXPECT_EQ(made->query("anything"), "");
}

TEST(ScriptSynth, LoadSourceReadsJsonOrText) {
    ScriptSynth s(kScriptRate);
    EXPECT_EQ(s.command("load_source", {}, "out = 1"), std::vector<double>{1.0});
    EXPECT_EQ(s.query("path"), "");
    EXPECT_EQ(s.command("load_source", {}, R"({"path":"p.dsp","source":"out = 0.5"})"),
              std::vector<double>{1.0});
    EXPECT_EQ(s.query("path"), "p.dsp");
    // Any JSON text is read as JSON: a bare number loads the empty source, which fails.
    EXPECT_TRUE(s.command("load_source", {}, "1").empty());
    EXPECT_EQ(s.query("error"), "an instrument must write out (or out_l / out_r)");
    EXPECT_EQ(s.query("path"), "p.dsp");
    EXPECT_TRUE(s.command("other", {}, "out = 1").empty());
    // The failed load of the empty source leaves the working program in place, so the config still
    // reports that program's source and not the empty one.
    EXPECT_EQ(s.query("config"), R"({"knobs":{},"path":"p.dsp","source":"out = 0.5"})");
}

TEST(ScriptSynth, FailedLoadKeepsThePlayingProgram) {
    auto s = synth_of("out = 1");
    s->note_on(60, 1.0f);
    EXPECT_TRUE(s->command("load_source", {}, "out = (1").empty());
    EXPECT_EQ(s->query("error"), "line 1: missing )");
    // The note began before the failed load and must go on sounding: four frames in two channels
    // are eight samples, each 1 mixed at half.
    const auto out = play(*s, 4);
    EXPECT_EQ(out, std::vector<float>(8, 0.5f));
    EXPECT_EQ(s->query("config"), R"({"knobs":{},"path":"","source":"out = 1"})");
    ASSERT_TRUE(s->load("out = 0.25"));
    EXPECT_EQ(s->query("error"), "");
    EXPECT_EQ(s->active_voices(), 0u);  // a load stops what sounded
}

TEST(ScriptSynth, KnobsCarryOverByName) {
    auto s = synth_of("param cutoff 1200 100 8000\nout = 1");
    // Parameter values are positions within the knob's range, not script units: (1200 - 100) /
    // (8000 - 100) = 0.1392.
    EXPECT_NEAR(*s->get_param("cutoff"), 0.1392f, 1e-4f);
    s->set_param("cutoff", 0.5f);
    // The new default of 500 would sit at about 0.0506, so reading 0.5 shows that the carried
    // value wins over the default. `drive` is new and starts at its own default.
    ASSERT_TRUE(s->load("param drive 0.3\nparam cutoff 500 100 8000\nout = 1"));
    EXPECT_EQ(s->get_param("cutoff"), 0.5f);
    EXPECT_FLOAT_EQ(*s->get_param("drive"), 0.3f);
    ASSERT_TRUE(s->load("out = 1"));
    ASSERT_TRUE(s->load("param cutoff 1200 100 8000\nout = 1"));
    EXPECT_NEAR(*s->get_param("cutoff"), 0.1392f, 1e-4f);  // dropped in between
    const auto config = nlohmann::json::parse(s->query("config"));
    EXPECT_EQ(config["knobs"]["cutoff"].get<double>(),
              static_cast<double>(*s->get_param("cutoff")));
    EXPECT_EQ(s->query("config").substr(0, 18), R"({"knobs":{"cutoff")");
}

TEST(ScriptSynth, VoicesMixAtHalfAndStealTheOldest) {
    auto s = synth_of("out = 1");
    s->note_on(60, 1.0f);
    EXPECT_EQ(play(*s, 3), std::vector<float>(6, 0.5f));
    s->note_on(62, 1.0f);
    EXPECT_EQ(play(*s, 3), std::vector<float>(6, 1.0f));
    // Keys 64 to 70 add seven notes to the two already held, one more than the voices can take.
    for (std::uint8_t k = 64; k < 71; ++k) s->note_on(k, 1.0f);  // nine notes in all
    EXPECT_EQ(s->active_voices(), 8u);
    // The ninth took key 60's voice: releasing 60 changes nothing, releasing 62 does.
    auto notes = synth_of("out = gate");
    for (std::uint8_t k = 60; k < 69; ++k) notes->note_on(k, 1.0f);
    notes->note_off(60);
    // Eight open gates at half level sum to 4.0, so the mix is not limited to 1. Closing key 62
    // leaves seven, 3.5.
    EXPECT_EQ(play(*notes, 1), std::vector<float>(2, 4.0f));
    notes->note_off(62);
    EXPECT_EQ(play(*notes, 1), std::vector<float>(2, 3.5f));
    // One note_off closes every voice of its key.
    auto twice = synth_of("out = gate");
    twice->note_on(50, 1.0f);
    twice->note_on(50, 1.0f);
    twice->note_off(50);
    EXPECT_EQ(play(*twice, 1), std::vector<float>(2, 0.0f));
}

TEST(ScriptSynth, OutputsGoToTheirChannels) {
    struct Case {
        std::string source;
        float left, right;
    };
    // `out` goes to both channels and the side outputs add to it before the halving: with 1, 1 and
    // -1 the left is (1 + 1) / 2 = 1 and the right (1 - 1) / 2 = 0.
    const std::vector<Case> cases = {
        {"out = 1", 0.5f, 0.5f},
        {"out_l = 1", 0.5f, 0},
        {"out_r = 0.5", 0, 0.25f},
        {"out = 1\nout_l = 1\nout_r = -1", 1, 0},
        {"out = note / 100 + vel", 0.535f, 0.535f},
        {"out = freq / 1000", 0.11f, 0.11f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto s = synth_of(c.source);
        // Key 57 is 220 Hz, giving 0.22 / 2 = 0.11. The velocity of 0.5 counts only where a script
        // reads `vel`: (0.57 + 0.5) / 2 = 0.535, while "out = 1" still gives 0.5.
        s->note_on(57, 0.5f);
        const auto out = play(*s, 1);
        EXPECT_FLOAT_EQ(out[0], c.left);
        EXPECT_FLOAT_EQ(out[1], c.right);
    }
}

TEST(ScriptSynth, ReleasedVoicesEndAfterSilenceOrTwelveSeconds) {
    struct Case {
        std::string source;
        double ends_after;  // seconds after the release
    };
    const std::vector<Case> cases = {
        {"out = 0.5 * gate", 0.25},  // silent at once: ends after 0.25 s of silence
        {"out = 0.5", 12.0},         // never silent: ends 12 s after the release
        {"out = 0.5 * (t < 1.5)", 0.5 + 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto s = synth_of(c.source);
        s->note_on(60, 1.0f);
        // `t` runs from the note's start, so after this second the third script sounds for 0.5 s
        // more before its 0.25 s of silence begins.
        play(*s, 48000);  // one second held
        s->note_off(60);
        std::size_t blocks = 0;
        std::vector<float> block(128);
        // The cap of 20000 blocks is about 26.7 s of sound, so a voice that never ends fails the
        // check below instead of hanging the test.
        while (s->active_voices() > 0 && blocks < 20000) {
            s->render(block);
            ++blocks;
        }
        // Times add up in f32 steps of 1/rate, which run about 0.4% fast by 12 s.
        EXPECT_NEAR(static_cast<double>(blocks) * 64 / kScriptRate, c.ends_after, 0.06);
    }
}

TEST(ScriptSynth, ConfigRebuildsTheInstrument) {
    auto s = synth_of("param cutoff 1200 100 8000\nparam drive 0.3\nout = saw(freq) * drive");
    s->set_path("synths/a.dsp");
    s->set_param("drive", 0.75f);
    auto back = script_synth_from_config(s->query("config"), kScriptRate);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->query("config"), s->query("config"));
    EXPECT_EQ(back->get_param("drive"), 0.75f);
    // Knob numbers are clamped; other members and values are passed over.
    auto clamped = script_synth_from_config(
        R"({"knobs":{"drive":7,"cutoff":"x","gone":0.5},"source":"param drive 0.3\nparam cutoff 0.2\nout = 1"})",
        kScriptRate);
    // 7 is clamped to the top of the range, the text given for `cutoff` leaves its default, and
    // `gone` names no knob.
    EXPECT_EQ(clamped->get_param("drive"), 1.0f);
    EXPECT_FLOAT_EQ(*clamped->get_param("cutoff"), 0.2f);
    EXPECT_EQ(script_synth_from_config("not json", kScriptRate), nullptr);
    // A source that fails keeps a silent synthesiser holding it.
    auto broken = script_synth_from_config(R"j({"path":"b.dsp","source":"out = )"})j", kScriptRate);
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->query("error"), "line 1: unexpected Some(Sym(\")\"))");
    EXPECT_EQ(broken->query("config"), R"j({"knobs":{},"path":"b.dsp","source":"out = )"})j");
    // An array is valid JSON without the expected members, so the result is a synthesiser that
    // failed on an empty source, not null.
    auto array = script_synth_from_config("[1, 2]", kScriptRate);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->query("error"), "an instrument must write out (or out_l / out_r)");
}

TEST(ScriptSynth, PlayingAllocatesNothing) {
    if (!testing_alloc::kCounts) GTEST_SKIP();
    auto s = synth_of(
        "state fb = 0\nfb = delay(saw(freq) + fb * 0.5, 0.01)\nout = fb * adsr(gate, 0.01, 0.1, "
        "0.5, 0.1)");
    std::vector<float> out(128);
    // Reset only after the load and the buffer, which may allocate; from here on just note starts,
    // renders and releases are counted.
    testing_alloc::count() = 0;
    testing_alloc::counting() = true;
    // Twenty blocks last about 27 ms, too short for a released voice to end, so from the ninth
    // note on each start reuses a voice still in use. Every third note is released to cover that
    // path too.
    for (int i = 0; i < 20; ++i) {
        s->note_on(static_cast<std::uint8_t>(40 + i), 0.8f);
        s->render(out);
        if (i % 3 == 0) s->note_off(static_cast<std::uint8_t>(40 + i));
    }
    // Counting stops before the check, so allocations made by the test framework are not charged
    // to the synthesiser.
    testing_alloc::counting() = false;
    EXPECT_EQ(testing_alloc::count(), 0);
}

}  // namespace
}  // namespace zunt::daw::dsp
