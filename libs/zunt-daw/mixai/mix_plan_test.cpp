#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mixai/mix_assist.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw {
namespace {

// A row that plays most of the time at its role's level, with nothing in its bands that asks
// for EQ and a steady signal.
MixTrackRow plan_row(std::uint64_t index, std::string name, MixRole role, float active_db) {
    MixTrackRow r;
    r.index = index;
    r.serial = 100 + index;
    r.name = std::move(name);
    r.role = role;
    r.measure.active_db = active_db;
    r.measure.rms_db = active_db;
    r.measure.activity = 0.9f;
    r.measure.crest_db = 6;
    for (float& band : r.measure.bands) band = -30;
    r.measure.bands[4] = -10;
    return r;
}

std::vector<MixAction> plan_of_kind(const std::vector<MixAction>& plan, std::string_view kind) {
    std::vector<MixAction> out;
    for (const MixAction& a : plan)
        if (a.kind == kind) out.push_back(a);
    return out;
}

TEST(MixPlan, FaderMovesTowardsTheRoleTarget) {
    const std::vector<MixTrackRow> rows = {plan_row(0, "Vox", MixRole::vocal, -30),
                                           plan_row(1, "Lead", MixRole::lead, -20.5f)};
    const auto plan = plan_of_kind(mix_plan(rows, MixStyle{}, 0.9f, -23), "gain");
    ASSERT_EQ(plan.size(), 1u);  // the lead is 0.4 dB off: no move
    EXPECT_EQ(plan[0].kind, "gain");
    EXPECT_EQ(plan[0].track, 0);
    EXPECT_EQ(plan[0].serial, 100u);
    EXPECT_FLOAT_EQ(plan[0].values[0], 1.5f);  // 0.8 x 10^(9/20) = 2.25, clamped
    EXPECT_EQ(plan[0].value_count, 1u);
    EXPECT_EQ(plan[0].reason,
              "Vox sits at -30 dB where it plays, a vocal wants about -18: fader +9.0 dB");
}

TEST(MixPlan, RowsThatHardlyPlayAreLeftOutOfEverything) {
    auto quiet = plan_row(0, "Vox", MixRole::vocal, -30);
    quiet.measure.activity = 0.01f;
    EXPECT_TRUE(mix_plan({&quiet, 1}, MixStyle{}, 0.9f, -14).empty());
    quiet.measure.activity = 0.9f;
    quiet.measure.active_db = -81;
    EXPECT_TRUE(mix_plan({&quiet, 1}, MixStyle{}, 0.9f, -14).empty());
}

TEST(MixPlan, CentredInstrumentsSpreadAroundALoneLead) {
    std::vector<MixTrackRow> rows = {plan_row(0, "Lead", MixRole::lead, -20),
                                     plan_row(1, "Pad A", MixRole::pad, -27),
                                     plan_row(2, "Pad B", MixRole::pad, -27)};
    MixStyle style;
    style.width = 0.5f;
    auto pans = plan_of_kind(mix_plan(rows, style, 0.9f, -14), "pan");
    ASSERT_EQ(pans.size(), 2u);
    EXPECT_EQ(pans[0].track, 1);
    EXPECT_NEAR(pans[0].values[0], -0.28f, 1e-6);
    EXPECT_EQ(pans[0].reason, "Pad A shares the middle with 2 other instruments: pan -28%");
    EXPECT_NEAR(pans[1].values[0], 0.48f, 1e-6);
    EXPECT_EQ(pans[1].reason, "Pad B shares the middle with 2 other instruments: pan +48%");

    rows[1].role = MixRole::lead;  // two leads: both move
    EXPECT_EQ(plan_of_kind(mix_plan(rows, style, 0.9f, -14), "pan").size(), 3u);
    rows[2].pan = 0.3f;  // off centre: not a candidate
    EXPECT_EQ(plan_of_kind(mix_plan(rows, style, 0.9f, -14), "pan").size(), 2u);
    style.width = 0.05f;
    EXPECT_TRUE(plan_of_kind(mix_plan(rows, style, 0.9f, -14), "pan").empty());
    style.width = 1;
    rows.resize(1);
    EXPECT_TRUE(plan_of_kind(mix_plan(rows, style, 0.9f, -14), "pan").empty());
}

TEST(MixPlan, MasterMovesTowardsTheTargetUnlessTheMixIsSilent) {
    const std::vector<MixTrackRow> rows = {plan_row(0, "Lead", MixRole::lead, -20)};
    auto plan = mix_plan(rows, MixStyle{}, 0.5f, -20);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].kind, "master");
    EXPECT_EQ(plan[0].track, -1);
    EXPECT_NEAR(plan[0].values[0], 0.5f * 1.9953f, 1e-3);
    EXPECT_EQ(plan[0].reason,
              "the mix is at about -20.0 LUFS after these moves; the master goes +6.0 dB toward "
              "-14 LUFS (the limiter stays on)");
    EXPECT_NEAR(mix_plan(rows, MixStyle{}, 0.9f, -20)[0].values[0], 1.7958f, 1e-4);
    EXPECT_FLOAT_EQ(mix_plan(rows, MixStyle{}, 1.5f, -40)[0].values[0], 1.8f);
    EXPECT_TRUE(mix_plan(rows, MixStyle{}, 0.9f, -70).empty());
    EXPECT_TRUE(mix_plan(rows, MixStyle{}, 0.9f, -14.5f).empty());
}

TEST(MixPlan, EqCutsAndLifts) {
    struct Case {
        MixRole role;
        float brightness;
        int band;  // set to `value`
        float value;
        std::array<float, 3> want;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {MixRole::lead, 0.5f, 4, -20, {0, 0, 2},
         "Synth: dull presence: high shelf up a little for the brighter style"},
        {MixRole::pad, -0.5f, 5, -20, {0, 0, -1.5f}, "Synth: "},
        {MixRole::pad, -0.5f, 5, -5, {0, 0, -3},
         "Synth: a lot of air above 6 kHz (-5 dB): high shelf -3 dB"},
        {MixRole::chords, 0, 1, -4, {-6, 0, 0},
         "Synth: low end (-4 dB below 250 Hz) that the bass and kick own: low shelf -6 dB"},
        {MixRole::other, 0, 2, -2, {0, -3, 0},
         "Synth: a build-up at 250-800 Hz (-2 dB of its energy): mid -3 dB"},
        {MixRole::bass, 0, 1, -4, {}, ""},
        {MixRole::drums, 0, 5, -5, {}, ""},
    };
    for (const Case& c : cases) {
        auto r = plan_row(0, "Synth", c.role, -20);
        r.measure.bands[c.band] = c.value;
        MixStyle style;
        style.brightness = c.brightness;
        const auto eqs = plan_of_kind(mix_plan({&r, 1}, style, 0.9f, -14), "eq");
        if (c.reason.empty()) {
            EXPECT_TRUE(eqs.empty()) << static_cast<int>(c.role);
            continue;
        }
        ASSERT_EQ(eqs.size(), 1u) << c.reason;
        EXPECT_EQ(eqs[0].value_count, 3u);
        EXPECT_EQ(eqs[0].values, c.want) << c.reason;
        EXPECT_EQ(eqs[0].reason, c.reason);
    }
    auto both = plan_row(0, "Keys", MixRole::chords, -24);
    both.measure.bands[0] = -10;
    both.measure.bands[2] = -5;
    EXPECT_EQ(plan_of_kind(mix_plan({&both, 1}, MixStyle{}, 0.9f, -14), "eq")[0].reason,
              "Keys: low end (-10 dB below 250 Hz) that the bass and kick own: low shelf -6 dB; "
              "a build-up at 250-800 Hz (-5 dB of its energy): mid -3 dB");
}

TEST(MixPlan, CompressorForPeakyDrumsBassAndVocals) {
    auto kick = plan_row(0, "Kick", MixRole::drums, -50);
    kick.measure.crest_db = 14;  // limit 15 - 3 x 0.5 = 13.5
    auto plan = plan_of_kind(mix_plan({&kick, 1}, MixStyle{}, 0.9f, -14), "comp");
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].values, (std::array<float, 3>{-40, 3, 0}));
    EXPECT_EQ(plan[0].value_count, 2u);
    EXPECT_EQ(plan[0].reason, "Kick: peaks 14 dB above its average, a 3.0:1 compressor keeps it steady");
    kick.measure.active_db = 0;
    EXPECT_FLOAT_EQ(plan_of_kind(mix_plan({&kick, 1}, MixStyle{}, 0.9f, -14), "comp")[0].values[0], -6);
    kick.has_compressor = true;
    EXPECT_TRUE(plan_of_kind(mix_plan({&kick, 1}, MixStyle{}, 0.9f, -14), "comp").empty());
    kick.has_compressor = false;
    kick.role = MixRole::lead;
    EXPECT_TRUE(plan_of_kind(mix_plan({&kick, 1}, MixStyle{}, 0.9f, -14), "comp").empty());
}

TEST(MixLeaveOut, ReadsPositionsAndSkipsTheRest) {
    using Set = std::set<std::uint64_t>;
    EXPECT_EQ(mix_leave_out("1, 3"), (Set{1, 3}));
    EXPECT_EQ(mix_leave_out("x,2"), (Set{2}));
    EXPECT_EQ(mix_leave_out(""), Set{});
    EXPECT_EQ(mix_leave_out(" +4 ,-1,+,++5,18446744073709551615,18446744073709551616, 7x"),
              (Set{4, 18446744073709551615u}));
}

// A project of two tracks and a plan for them as the planner makes it.
struct ApplyFixture {
    Project project;
    ApplyFixture() {
        project.tracks.resize(2);
        project.master_level = 0.9f;
    }
    MixAction act(std::string kind, std::array<float, 3> values, std::int32_t track) {
        MixAction a;
        a.kind = std::move(kind);
        a.values = values;
        a.track = track;
        if (track >= 0) a.serial = project.tracks[static_cast<std::size_t>(track)].serial;
        return a;
    }
};

float slot_param(const FxSlot& slot, std::string_view name) {
    for (const auto& p : slot.params)
        if (p.name == name) return p.value;
    return -1;
}

TEST(MixApply, NewEqAndCompressorSlotsGetTheMappedValues) {
    ApplyFixture f;
    const std::vector<MixAction> plan = {f.act("eq", {-6, 0, -3}, 0),
                                         f.act("comp", {-20, 3, 0}, 0)};
    EXPECT_EQ(mix_apply(f.project, plan, {}, 48000), 2u);
    const FxChain& chain = f.project.tracks[0].effects;
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].name, "EQ");
    EXPECT_FLOAT_EQ(slot_param(chain[0], "low"), 0.25f);
    EXPECT_FLOAT_EQ(slot_param(chain[0], "mid"), 0.5f);
    EXPECT_FLOAT_EQ(slot_param(chain[0], "high"), 0.375f);
    EXPECT_EQ(chain[1].name, "Compressor");
    EXPECT_NEAR(slot_param(chain[1], "threshold"), 0.6667f, 1e-4);
    EXPECT_NEAR(slot_param(chain[1], "ratio"), 0.1053f, 1e-4);
    EXPECT_FLOAT_EQ(slot_param(chain[1], "attack"), 0.08f);
    EXPECT_FLOAT_EQ(slot_param(chain[1], "release"), 0.18f);

    // The same again: the compressor is already set; the EQ moves further on its slot.
    EXPECT_EQ(mix_apply(f.project, plan, {}, 48000), 1u);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_FLOAT_EQ(slot_param(chain[0], "low"), 0.0f);
    EXPECT_FLOAT_EQ(slot_param(chain[0], "high"), 0.25f);
}

TEST(MixApply, AFullChainTakesNoNewSlot) {
    ApplyFixture f;
    FxChain& chain = f.project.tracks[0].effects;
    for (std::size_t i = 0; i < kMaxChainEffects; ++i) chain.push_back(*fx_create("Drive", 48000));
    const std::vector<MixAction> plan = {f.act("eq", {-6, 0, -3}, 0),
                                         f.act("comp", {-20, 3, 0}, 0)};
    EXPECT_EQ(mix_apply(f.project, plan, {}, 48000), 0u);
    EXPECT_EQ(chain.size(), kMaxChainEffects);
    // Slots already there are still set.
    chain.back() = *fx_create("EQ", 48000);
    EXPECT_EQ(mix_apply(f.project, plan, {}, 48000), 1u);
    EXPECT_FLOAT_EQ(slot_param(chain.back(), "low"), 0.25f);
}

TEST(MixApply, CountsOnlyMovesThatChangedTheirOwnTrack) {
    ApplyFixture f;
    f.project.limiter = false;
    const std::vector<MixAction> plan = {
        f.act("gain", {2, 0, 0}, 0),     f.act("pan", {-3, 0, 0}, 1),
        f.act("master", {5, 0, 0}, -1),  f.act("gain", {0.5f, 0, 0}, 1),
        f.act("gain", {0.8f, 0, 0}, 0),  f.act("gain", {0.5f, 0, 0}, -1),
        f.act("wobble", {1, 0, 0}, 0)};
    // Position 4 would undo position 0; 3 is left out; 5 and 6 name nothing they could do.
    EXPECT_EQ(mix_apply(f.project, plan, {3, 4}, 48000), 3u);
    EXPECT_FLOAT_EQ(f.project.tracks[0].level, 1.5f);
    EXPECT_FLOAT_EQ(f.project.tracks[1].pan, -1);
    EXPECT_FLOAT_EQ(f.project.tracks[1].level, 0.8f);
    EXPECT_FLOAT_EQ(f.project.master_level, 2);
    EXPECT_TRUE(f.project.limiter);
    EXPECT_EQ(mix_apply(f.project, plan, {3, 4}, 48000), 0u);  // nothing left to change

    // Track 0 removed: the move planned for it does not land on the track now at index 0.
    auto moved = f.act("gain", {0.3f, 0, 0}, 0);
    f.project.tracks.erase(f.project.tracks.begin());
    EXPECT_EQ(mix_apply(f.project, {&moved, 1}, {}, 48000), 0u);
    moved.track = 5;
    EXPECT_EQ(mix_apply(f.project, {&moved, 1}, {}, 48000), 0u);
    EXPECT_FLOAT_EQ(f.project.tracks[0].level, 0.8f);
}

}  // namespace
}  // namespace zunt::daw
