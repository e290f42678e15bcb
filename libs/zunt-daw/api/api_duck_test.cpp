/*
 * Checks the ducking builtins through the script API and, where the answer alone is not enough,
 * against the project's routes and effect chains. The fixture starts each of its tests with three
 * synth tracks, whose existing compressor puts a new Ducker in slot 1. Route indexes depend on
 * what was added or removed earlier in the same test, so the order of the calls matters. The
 * revision counter shows whether a call changed the project or was refused. The key parser is
 * tested directly, without a state.
 */
#include <gtest/gtest.h>

#include "api_duck.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "dsp/ducker.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

class DuckBuiltins : public ::testing::Test {
  protected:
    void SetUp() override {
        state = quiet_state();
        // The index that each add returns is checked because the tests name the tracks by the
        // fixed numbers 0 to 2.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(num_of(call(*state, "daw_track_add", {S("synth")})), i);
    }
    DawResult duck(std::string_view name, std::vector<DawValue> args = {}) {
        return call(*state, name, std::move(args));
    }
    Project& project() { return engine_of(*state).project; }
    // Counts by the slot's name over the whole chain, so a second Ducker added by mistake would
    // show up.
    std::size_t duckers(std::size_t track) {
        std::size_t n = 0;
        for (const FxSlot& s : project().tracks[track].effects) n += s.name == "Ducker" ? 1 : 0;
        return n;
    }
    std::unique_ptr<DawState> state;
};

TEST(DuckKeys, ItemsRangesAndJunk) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> want;
    };
    const Case cases[] = {
        {"36, 35;40-38", {35, 36, 38, 39, 40}},
        {"", {}},
        {"x, 12a, -3, 128, 300-400", {}},
        {"125-200 7 7;7", {7, 125, 126, 127}},
        {"  60,,61 ;", {60, 61}},
        {"0-1e300", {}},  // filled below: every key
    };
    for (const Case& c : cases) {
        // The expected list in this row is a placeholder; the count of 128 proves that the range
        // stops at the last key and that the loop ends.
        if (std::string_view(c.text) == "0-1e300") {
            EXPECT_EQ(duck_keys_parse(c.text).size(), 128u);
            continue;
        }
        EXPECT_EQ(duck_keys_parse(c.text), c.want) << c.text;
    }
}

TEST_F(DuckBuiltins, AddMakesOneRouteAndOneDuckerPerPair) {
    const std::uint64_t revision = state->revision;
    // A track ducking itself, a target past the last track and a source past it: each is refused
    // with an empty list, and the checks below show that no route, effect or revision came of it.
    for (auto [from, to] : {std::pair{0.0, 0.0}, {0.0, 3.0}, {5.0, 1.0}})
        EXPECT_EQ(list_of(duck("daw_duck_add", {N(from), N(to), S("36")})), std::vector<double>{})
            << from << " " << to;
    EXPECT_EQ(state->revision, revision);
    EXPECT_TRUE(project().routes.empty());
    EXPECT_EQ(project().tracks[0].effects.size(), 1u) << "the compressor alone";
    // The target's compressor is slot 0, so its Ducker is slot 1.
    EXPECT_EQ(list_of(duck("daw_duck_add", {N(0), N(1), S("36, 35;40-38")})),
              (std::vector<double>{0, 1}));
    EXPECT_GT(state->revision, revision);
    // The same pair again: route 0 and slot 1 come back, the keys are replaced, and the amount 7
    // is held to 2.
    EXPECT_EQ(list_of(duck("daw_duck_add", {N(0), N(1), S("42"), N(7)})),
              (std::vector<double>{0, 1}));
    ASSERT_EQ(project().routes.size(), 1u);
    const Route& r = project().routes[0];
    EXPECT_EQ(r.kind, RouteKind::Duck);
    EXPECT_EQ(r.keys, std::vector<std::uint8_t>{42});
    EXPECT_EQ(r.amount, 2.0f);
    EXPECT_EQ(duckers(1), 1u);
    // A loop back is refused; a send beside the duck is its own route.
    EXPECT_EQ(list_of(duck("daw_duck_add", {N(1), N(0)})), std::vector<double>{});
    ASSERT_EQ(num_of(call(*state, "daw_route_add", {N(0), N(2), N(1)})), 1);
    // The send took route 1, so this duck is route 2, while its effect is the Ducker already in
    // slot 1. With no amount given it gets 1.
    EXPECT_EQ(list_of(duck("daw_duck_add", {N(2), N(1), S("")})), (std::vector<double>{2, 1}));
    EXPECT_EQ(project().routes[2].amount, 1.0f);
    // Five values for each duck. The indexes are 0 and 2 because the send between them is left out
    // of the list but still counted.
    const DawList want = {N(0), N(0), N(1), S("42"), N(1), N(2), N(2), N(1), S(""), N(1)};
    EXPECT_EQ(duck("daw_duck_list").value, DawValue::list(want));
}

TEST_F(DuckBuiltins, SetAndGetSpeakDecibelsAndMilliseconds) {
    EXPECT_EQ(num_of(duck("daw_duck_set", {N(1), N(10)})), 0) << "no Ducker yet";
    EXPECT_EQ(list_of(duck("daw_duck_get", {N(1)})), std::vector<double>{});
    ASSERT_EQ(list_of(duck("daw_duck_add", {N(0), N(1), S("36")})).size(), 2u);
    // The defaults: depth 0.45, attack 0.08, hold 0.15, release 0.2, curve 0.35.
    const auto d = list_of(duck("daw_duck_get", {N(1)}));
    ASSERT_EQ(d.size(), 5u);
    // From the stored defaults: 0.45 * 30 = 13.5 dB, and for the attack (0.08 * 0.08 * 0.04 +
    // 0.0005) * 1000 = 0.756 ms.
    EXPECT_NEAR(d[0], 13.5, 1e-5);
    EXPECT_NEAR(d[1], 0.756, 1e-5);
    EXPECT_NEAR(d[2], 30, 1e-5);
    EXPECT_NEAR(d[3], 76.8, 1e-4);
    EXPECT_NEAR(d[4], 0.35, 1e-7);
    struct Case {
        std::vector<DawValue> args;
        std::vector<double> want;  // depth dB, attack ms, hold ms, release ms, curve
    };
    // The rows run on one Ducker and build on each other, so a setting left out keeps what an
    // earlier row gave it: the first row shows the default times, and the last keeps the curve of
    // 1 from the row before. The text "12" is read as a number.
    const Case cases[] = {
        {{N(1), N(45)}, {30, 0.756, 30, 76.8, 0.35}},
        {{N(1), N(6), N(20.5), N(100), N(500), N(0.8)}, {6, 20.5, 100, 500, 0.8}},
        // Too short a time maps to the shortest; long ones and curves clamp at the top.
        {{N(1), N(-3), N(0.1), N(999), N(2), N(5)}, {0, 0.5, 200, 30, 1}},
        {{N(1), S("12"), N(1e9), N(0), N(1e9)}, {12, 40.5, 0, 1200, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(num_of(duck("daw_duck_set", c.args)), 1);
        const auto got = list_of(duck("daw_duck_get", {N(1)}));
        ASSERT_EQ(got.size(), 5u);
        // The values pass through a square root, a float and a square, so the tolerance is
        // relative, with a floor for values below 1.
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(got[i], c.want[i], 2e-3 * std::max(1.0, c.want[i])) << i;
    }
    // The effect took the values too.
    const auto* fx =
        dynamic_cast<const dsp::DuckerEffect*>(project().tracks[1].effects[1].effect.get());
    ASSERT_NE(fx, nullptr);
    EXPECT_NEAR(fx->settings().depth_db, 12, 1e-5);
    EXPECT_NEAR(fx->settings().attack_s, 0.0405, 1e-6);
    EXPECT_NEAR(fx->settings().release_s, 1.2, 1e-6);
    EXPECT_NEAR(fx->settings().curve, 4.0, 1e-6);
}

TEST_F(DuckBuiltins, TheDuckerPresetsApplyAndItsViewIsTheCurve) {
    ASSERT_EQ(list_of(duck("daw_duck_add", {N(0), N(2)})), (std::vector<double>{0, 1}));
    // "Tight gate": depth 1, attack 0.02, hold 0.3, release 0.12, curve 0.7.
    EXPECT_EQ(num_of(call(*state, "daw_fx_preset", {N(2), N(1), N(3)})), 1);
    const auto got = list_of(duck("daw_duck_get", {N(2)}));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_NEAR(got[0], 30, 1e-5);
    EXPECT_NEAR(got[1], (0.02 * 0.02 * 0.04 + 0.0005) * 1000, 1e-5);
    EXPECT_NEAR(got[2], 60, 1e-4);
    EXPECT_NEAR(got[3], (0.12 * 0.12 * 1.17 + 0.03) * 1000, 1e-4);
    EXPECT_NEAR(got[4], 0.7, 1e-7);
    const auto view = list_of(call(*state, "daw_fx_view", {N(2), N(1)}));
    ASSERT_EQ(view.size(), 64u);
    EXPECT_EQ(view.front(), 1.0);
    // A full depth of 30 dB is a gain of 10 to the power -30/20, about 0.0316, and the lowest
    // point of the view must reach it.
    EXPECT_NEAR(*std::min_element(view.begin(), view.end()), std::pow(10.0, -1.5), 1e-6);
}

TEST_F(DuckBuiltins, ShapeClampsItsCountAndNeedsNoTrack) {
    struct Case {
        std::vector<DawValue> args;
        std::size_t count;
    };
    const Case cases[] = {
        {{N(13.5), N(1), N(30), N(80), N(0.35), N(1)}, 2},
        {{N(13.5), N(1), N(30), N(80), N(0.35), N(1000)}, 256},
        {{N(13.5), N(1), N(30), N(80), N(0.35), N(64.9)}, 64},
    };
    for (const Case& c : cases) EXPECT_EQ(list_of(duck("daw_duck_shape", c.args)).size(), c.count);
    // No arguments: depth 0 dB, attack 0.5 ms, hold 0, release 30 ms, curve 0.4, two points.
    EXPECT_EQ(list_of(duck("daw_duck_shape")), (std::vector<double>{1, 1}));
    const auto deep = list_of(duck("daw_duck_shape", {N(30), N(0.5), N(50), N(30), N(0), N(9)}));
    ASSERT_EQ(deep.size(), 9u);
    // The third of nine points already lies at the full 30 dB of reduction, and the last is back
    // at a gain of 1.
    EXPECT_NEAR(deep[2], std::pow(10.0, -1.5), 1e-6) << "held at the floor";
    EXPECT_EQ(deep.back(), 1.0);
}

TEST_F(DuckBuiltins, RemoveTakesDuckRoutesAndTheLastDuckerOnRequest) {
    // The send takes route 0, which puts the two ducks at 1 and 2 and gives the test a route that
    // must be refused for removal.
    ASSERT_EQ(num_of(call(*state, "daw_route_add", {N(0), N(0), N(2)})), 0);
    ASSERT_EQ(list_of(duck("daw_duck_add", {N(0), N(1)})).size(), 2u);
    ASSERT_EQ(list_of(duck("daw_duck_add", {N(2), N(1)})).size(), 2u);
    const std::uint64_t revision = state->revision;
    EXPECT_EQ(num_of(duck("daw_duck_remove", {N(0), N(1)})), 0) << "a send stays";
    EXPECT_EQ(num_of(duck("daw_duck_remove", {N(9)})), 0);
    EXPECT_EQ(state->revision, revision);
    EXPECT_EQ(project().routes.size(), 3u);
    // Another duck still targets track 1: its Ducker stays.
    EXPECT_EQ(num_of(duck("daw_duck_remove", {N(1), N(1)})), 1);
    EXPECT_EQ(duckers(1), 1u);
    EXPECT_EQ(num_of(duck("daw_duck_remove", {N(1), N(0.5)})), 1);
    EXPECT_EQ(duckers(1), 1u) << "0.5 is not above 0.5";
    EXPECT_EQ(project().routes.size(), 1u);
    // The Ducker left behind by the last removal is found and reused: the new route is 1 after the
    // send, and the slot is 1 again.
    ASSERT_EQ(list_of(duck("daw_duck_add", {N(0), N(1)})), (std::vector<double>{1, 1}));
    EXPECT_EQ(num_of(duck("daw_duck_remove", {N(1), N(1)})), 1);
    EXPECT_EQ(duckers(1), 0u);
    // What remains is the compressor; removal on request takes only the Duckers.
    EXPECT_EQ(project().tracks[1].effects.size(), 1u);
    EXPECT_GT(state->revision, revision);
}

TEST_F(DuckBuiltins, KeyGroupsFollowTheInstrumentAndCountLoopRepeats) {
    EXPECT_EQ(list_of(duck("daw_duck_keys", {N(3)})), std::vector<double>{});
    ASSERT_EQ(num_of(call(*state, "daw_track_add", {S("drums")})), 3);
    const double clip = num_of(call(*state, "daw_clip_add_midi", {N(3), N(0), N(16)}));
    ASSERT_EQ(clip, 0);
    // Four notes in a clip of 16 beats that is looped every 4 below, so each counts 4 times: one
    // kick gives 4, two closed hats give 8, and all notes together 16.
    for (double key : {36.0, 38.0, 42.0, 42.0})
        call(*state, "daw_note_add", {N(3), N(clip), N(0), N(0.25), N(key), N(0.9)});
    call(*state, "daw_clip_set", {N(3), N(clip), S("loop"), N(4)});
    const DawResult drums = duck("daw_duck_keys", {N(3)});
    const DawList want = {S("Kick"),
                          S("35,36"),
                          N(4),
                          S("Snare"),
                          S("37,38,40"),
                          N(4),
                          S("Clap"),
                          S("39"),
                          N(0),
                          S("Closed hat"),
                          S("42,44"),
                          N(8),
                          S("Open hat"),
                          S("46"),
                          N(0),
                          S("Toms"),
                          S("41,43,45,47,48,50"),
                          N(0),
                          S("Every hit"),
                          S(""),
                          N(16)};
    EXPECT_EQ(drums.value, DawValue::list(want));
    // A melodic track; a long loop of a quarter beat counts at most 512 times.
    const double melody = num_of(call(*state, "daw_clip_add_midi", {N(0), N(0), N(1000)}));
    // Each note counts 512 times. Key 40 falls in the low group and 60 in the high one, while 50
    // lies between them and adds only to the 1536 of every note.
    for (double key : {40.0, 50.0, 60.0})
        call(*state, "daw_note_add", {N(0), N(melody), N(0), N(0.25), N(key), N(0.9)});
    call(*state, "daw_clip_set", {N(0), N(melody), S("loop"), N(0.25)});
    const DawList melodic = {S("Every note"),
                             S(""),
                             N(1536),
                             S("Low notes (below C3)"),
                             S("0-47"),
                             N(512),
                             S("High notes (C4 and up)"),
                             S("60-127"),
                             N(512)};
    EXPECT_EQ(duck("daw_duck_keys", {N(0)}).value, DawValue::list(melodic));
    EXPECT_EQ(error_of(duck("daw_duck_nope")), "unknown builtin daw_duck_nope");
    // The bare prefix still reaches the family's dispatcher, which reports the name as unknown.
    EXPECT_EQ(error_of(duck("daw_duck_")), "unknown builtin daw_duck_");
}

}  // namespace
}  // namespace zunt::daw
