/*
 * Pins down how a mix plan is made from track rows, how a list of positions to leave out is read,
 * and how a plan is carried out on a project. The planning tests build rows by hand, pass them to
 * mix_plan with a style, a master level and a measured loudness, and compare kinds, values and
 * reason texts. The apply tests write actions by hand against a small project, run mix_apply and
 * read back levels, pans and effect slots. Actions are tied to tracks by serial, so they are made
 * before a test changes the track list.
 */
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
    // Offset from the index so that a check on the serial cannot pass by comparing the index.
    r.serial = 100 + index;
    r.name = std::move(name);
    r.role = role;
    r.measure.active_db = active_db;
    r.measure.rms_db = active_db;
    r.measure.activity = 0.9f;
    // Well under the 13.5 dB limit worked out in the compressor test, so a row gets no compressor
    // entry unless a test raises this.
    r.measure.crest_db = 6;
    for (float& band : r.measure.bands) band = -30;
    // The one strong band. EqCutsAndLifts lowers it to -20 on a lead to call up the high shelf for
    // dull presence.
    r.measure.bands[4] = -10;
    return r;
}

// Returns copies in plan order, so the result outlives the temporary plan that most callers pass
// in.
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
    // The value is the fader's new level, not a change in dB, and 1.5 is the highest level a gain
    // move may set.
    EXPECT_FLOAT_EQ(plan[0].values[0], 1.5f);  // 0.8 x 10^(9/20) = 2.25, clamped
    EXPECT_EQ(plan[0].value_count, 1u);
    // The reason gives the move the fader can make: 0.8 to 1.5 is +5.5 dB of the 9 wanted.
    EXPECT_EQ(plan[0].reason,
              "Vox sits at -30 dB where it plays, a vocal wants about -18: fader +5.5 dB, as far "
              "as it goes");
    EXPECT_EQ(plan[0].track_name, "Vox");
}

TEST(MixPlan, ReasonsStateTheMovesMade) {
    struct Case {
        const char* name;
        // Not what the plan turns on here: the pad sits at its role's level, so no gain entry
        // appears in any case.
        float level;                 // the fader now
        // In dB. A band goes down to -12, so the distance from here to -12 limits the cut that can
        // be planned.
        std::array<float, 3> eq_db;  // the EQ's bands now
        float master_level;
        float loudness;              // of the measured mix
        std::vector<std::string> want;  // kind: reason, per entry
    };
    // A pad at -27 dB with a crowded low end and a lot of air: the EQ wants -6 and -3 dB.
    const Case cases[] = {
        {"free", 0.5f, {0, 0, 0}, 0.5f, -20,
         {"eq: Pad: low end (-4 dB below 250 Hz) that the bass and kick own: low shelf -6 dB; "
          "a lot of air above 6 kHz (-5 dB): high shelf -3 dB",
          "master: the mix is at about -20.0 LUFS after these moves; the master goes +6.0 dB "
          "toward -14 LUFS (the limiter stays on)"}},
        {"near the floor", 0.5f, {-10, 0, -12}, 1.2f, -20,
         {"eq: Pad: low end (-4 dB below 250 Hz) that the bass and kick own: low shelf -2 dB",
          "master: the mix is at about -20.0 LUFS after these moves; the master goes +3.5 dB, as "
          "far as it goes, toward -14 LUFS (the limiter stays on)"}},
        {"at the floor and the top", 0.5f, {-12, 0, -12}, 1.8f, -20,
         {"note: the mix is at about -20.0 LUFS after these moves; the master is already as high "
          "as it goes, short of -14 LUFS"}},
        {"quiet master at its lowest", 0.5f, {-12, 0, -12}, 0.2f, -4,
         {"note: the mix is at about -4.0 LUFS after these moves; the master is already as low "
          "as it goes, short of -14 LUFS"}},
    };
    // The second case shows the limits at work. The low band at -10 dB has 2 dB left, so the
    // wanted -6 becomes -2, and the high band at -12 drops out of the text. The master at 1.2 can
    // rise to 1.8, which is 20 x log10(1.8 / 1.2) = 3.5 dB of the 6 wanted.
    for (const Case& c : cases) {
        auto pad = plan_row(0, "Pad", MixRole::pad, -27);
        pad.level = c.level;
        pad.eq_db = c.eq_db;
        pad.measure.bands[1] = -4;
        pad.measure.bands[5] = -5;
        std::vector<std::string> got;
        // The whole plan is collected, in order, so an extra entry of another kind fails the case
        // too. A master that wants to move but is at the end of its range yields a note in place
        // of a master entry.
        for (const MixAction& a : mix_plan({&pad, 1}, MixStyle{}, c.master_level, c.loudness))
            got.push_back(a.kind + ": " + a.reason);
        EXPECT_EQ(got, c.want) << c.name;
    }
    // The EQ's values are the moves the bands can still make.
    auto pad = plan_row(0, "Pad", MixRole::pad, -27);
    pad.eq_db = {-10, 0, -10.5f};
    pad.measure.bands[1] = -4;
    pad.measure.bands[5] = -5;
    // At -14 LUFS the mix is already on target, which leaves the master out of this check.
    const auto eq = plan_of_kind(mix_plan({&pad, 1}, MixStyle{}, 1, -14), "eq");
    ASSERT_EQ(eq.size(), 1u);
    // EQ values are changes in dB from the present setting, unlike a gain's value. The high band
    // wanted -3 but has only -12 - (-10.5) = -1.5 left.
    EXPECT_EQ(eq[0].values, (std::array<float, 3>{-2, 0, -1.5f}));
    EXPECT_EQ(eq[0].reason,
              "Pad: low end (-4 dB below 250 Hz) that the bass and kick own: low shelf -2 dB; a "
              "lot of air above 6 kHz (-5 dB): high shelf -1.5 dB");
    // A fader already at its top that wants more: no move to explain.
    auto vox = plan_row(0, "Vox", MixRole::vocal, -30);
    vox.level = 1.5f;
    EXPECT_TRUE(plan_of_kind(mix_plan({&vox, 1}, MixStyle{}, 1, -14), "gain").empty());
}

TEST(MixPlan, TheMasterEstimateCountsTheTracksThatSound) {
    // Three tracks at their role targets (no fader moves), each of RMS power 1e-2 (-20 dB): the
    // measured mix held the ones marked sounded, the mix now holds the audible ones.
    struct Case {
        const char* name;
        // The estimate shifts the measured loudness by 10 x log10(power now / power then). With
        // one of three equal tracks muted since, that is 10 x log10(2 / 3) = -1.8, so -16 becomes
        // -17.8 LUFS.
        std::array<bool, 3> sounded, audible;
        // Linear power of tracks that were in the measured mix and have since left the project. In
        // the fourth-track case the mix held 3e-2 + 3e-2 and now holds 3e-2, a drop of 3 dB to
        // -19.
        double removed_power;
        // Track names. A solo at either time replaces the master move with a note, since the
        // measured mix and the full mix then cannot be compared.
        std::vector<std::string> soloed_then, soloed_now;
        float measured;  // LUFS
        std::string want;  // the last entry: kind and reason
    };
    const Case cases[] = {
        {"all play", {true, true, true}, {true, true, true}, 0, {}, {}, -16,
         "master: the mix is at about -16.0 LUFS after these moves; the master goes +2.0 dB toward "
         "-14 LUFS (the limiter stays on)"},
        {"muted when measured, still muted", {true, true, false}, {true, true, false}, 0, {}, {},
         -16,
         "master: the mix is at about -16.0 LUFS after these moves; the master goes +2.0 dB toward "
         "-14 LUFS (the limiter stays on)"},
        {"muted since", {true, true, true}, {true, false, true}, 0, {}, {}, -16,
         "master: the mix is at about -17.8 LUFS after these moves; the master goes +3.8 dB toward "
         "-14 LUFS (the limiter stays on)"},
        {"unmuted since", {true, false, true}, {true, true, true}, 0, {}, {}, -18,
         "master: the mix is at about -16.2 LUFS after these moves; the master goes +2.2 dB toward "
         "-14 LUFS (the limiter stays on)"},
        {"a fourth track removed", {true, true, true}, {true, true, true}, 3e-2, {}, {}, -16,
         "master: the mix is at about -19.0 LUFS after these moves; the master goes +5.0 dB toward "
         "-14 LUFS (the limiter stays on)"},
        {"soloed when measured", {true, false, false}, {true, true, true}, 0, {"Lead"}, {}, -16,
         "note: the mix was measured with Lead soloed, so the master is left as it is: analyse "
         "the whole mix again for a master move"},
        {"soloed now", {true, true, true}, {true, false, true}, 0, {}, {"Lead", "Pad"}, -16,
         "note: Lead and Pad soloed: the master is left as it is while a solo decides what plays"},
    };
    for (const Case& c : cases) {
        std::vector<MixTrackRow> rows = {plan_row(0, "Bass", MixRole::bass, -19),
                                         plan_row(1, "Pad", MixRole::pad, -27),
                                         plan_row(2, "Lead", MixRole::lead, -20)};
        for (std::size_t i = 0; i < 3; ++i) {
            // Set apart from active_db, which stays at each role's target: the fader is judged by
            // the level while playing, the power estimate by the RMS level.
            rows[i].measure.rms_db = -20;
            // Off centre, so that no row is a candidate for a pan move.
            rows[i].pan = 0.5f;
            rows[i].sounded = c.sounded[i];
            rows[i].audible = c.audible[i];
        }
        const MixMasterContext context{c.removed_power, c.soloed_then, c.soloed_now};
        // A master at 1 has 20 x log10(1.8) = 5.1 dB of room, just enough for the +5.0 dB of the
        // removed-track case to be told without a limit.
        const auto plan = mix_plan(rows, MixStyle{}, 1, c.measured, context);
        ASSERT_FALSE(plan.empty()) << c.name;
        // The master's entry, or the note that stands in for it, closes the plan after the track
        // moves.
        const MixAction& last = plan.back();
        // A note belongs to no track and carries no values, so there is nothing in it to apply.
        if (last.kind != "master") {
            EXPECT_EQ(last.track, -1) << c.name;
            EXPECT_EQ(last.value_count, 0u) << c.name;
        }
        EXPECT_EQ(last.kind + ": " + last.reason, c.want) << c.name;
        EXPECT_EQ(plan_of_kind(plan, "master").size(), last.kind == "master" ? 1u : 0u);
    }
}

TEST(MixPlan, RowsThatHardlyPlayAreLeftOutOfEverything) {
    auto quiet = plan_row(0, "Vox", MixRole::vocal, -30);
    // The vocal at -30 dB would get a fader move, as the first test shows; the low activity alone
    // holds it back. The loudness of -14 keeps the master quiet as well.
    quiet.measure.activity = 0.01f;
    EXPECT_TRUE(mix_plan({&quiet, 1}, MixStyle{}, 0.9f, -14).empty());
    // Activity goes back up so that the next check rests on the level alone.
    quiet.measure.activity = 0.9f;
    quiet.measure.active_db = -81;
    EXPECT_TRUE(mix_plan({&quiet, 1}, MixStyle{}, 0.9f, -14).empty());
}

TEST(MixPlan, CentredInstrumentsSpreadAroundALoneLead) {
    std::vector<MixTrackRow> rows = {plan_row(0, "Lead", MixRole::lead, -20),
                                     plan_row(1, "Pad A", MixRole::pad, -27),
                                     plan_row(2, "Pad B", MixRole::pad, -27)};
    MixStyle style;
    // The width scales how far rows are spread, and the two pads go to opposite sides. The lead
    // stays in the middle because it is the only one, yet the reasons count it among the 2 others.
    style.width = 0.5f;
    auto pans = plan_of_kind(mix_plan(rows, style, 0.9f, -14), "pan");
    ASSERT_EQ(pans.size(), 2u);
    EXPECT_EQ(pans[0].track, 1);
    EXPECT_NEAR(pans[0].values[0], -0.28f, 1e-6);
    EXPECT_EQ(pans[0].reason, "Pad A shares the middle with 2 other instruments: pan -28%");
    EXPECT_NEAR(pans[1].values[0], 0.48f, 1e-6);
    EXPECT_EQ(pans[1].reason, "Pad B shares the middle with 2 other instruments: pan +48%");

    // With a second lead neither has a claim to the middle, so the pad makes three moves.
    rows[1].role = MixRole::lead;  // two leads: both move
    EXPECT_EQ(plan_of_kind(mix_plan(rows, style, 0.9f, -14), "pan").size(), 3u);
    rows[2].pan = 0.3f;  // off centre: not a candidate
    EXPECT_EQ(plan_of_kind(mix_plan(rows, style, 0.9f, -14), "pan").size(), 2u);
    // Too narrow a style to be worth moving anything, though two rows still share the middle.
    style.width = 0.05f;
    EXPECT_TRUE(plan_of_kind(mix_plan(rows, style, 0.9f, -14), "pan").empty());
    // Full width again, so the empty result below comes from a single row having nothing to share
    // the middle with.
    style.width = 1;
    rows.resize(1);
    EXPECT_TRUE(plan_of_kind(mix_plan(rows, style, 0.9f, -14), "pan").empty());
}

TEST(MixPlan, MasterMovesTowardsTheTargetUnlessTheMixIsSilent) {
    const std::vector<MixTrackRow> rows = {plan_row(0, "Lead", MixRole::lead, -20)};
    auto plan = mix_plan(rows, MixStyle{}, 0.5f, -20);
    // A lone lead at its target level gives no track moves, which lets the checks below take entry
    // 0 as the master's.
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].kind, "master");
    EXPECT_EQ(plan[0].track, -1);
    // The value is the new master level: +6 dB is a factor of 10^(6/20) = 1.9953, so 0.5 becomes
    // about 0.998.
    EXPECT_NEAR(plan[0].values[0], 0.5f * 1.9953f, 1e-3);
    EXPECT_EQ(plan[0].reason,
              "the mix is at about -20.0 LUFS after these moves; the master goes +6.0 dB toward "
              "-14 LUFS (the limiter stays on)");
    // 0.9 x 1.9953 = 1.7958 falls just short of the 1.8 top, so it passes through unclamped.
    EXPECT_NEAR(mix_plan(rows, MixStyle{}, 0.9f, -20)[0].values[0], 1.7958f, 1e-4);
    // 26 dB below target from a level of 1.5 runs into the 1.8 ceiling.
    EXPECT_FLOAT_EQ(mix_plan(rows, MixStyle{}, 1.5f, -40)[0].values[0], 1.8f);
    // A mix this quiet counts as silence and gets neither a move nor a note.
    EXPECT_TRUE(mix_plan(rows, MixStyle{}, 0.9f, -70).empty());
    // Half a dB from the target is too small a difference to move for.
    EXPECT_TRUE(mix_plan(rows, MixStyle{}, 0.9f, -14.5f).empty());
    // Tracks too quiet to count leave the measured mix as it is; the one counted track muted
    // since leaves nothing the measure speaks for.
    auto faint = rows[0];
    faint.measure.activity = 0.01f;
    EXPECT_EQ(plan_of_kind(mix_plan({&faint, 1}, MixStyle{}, 0.5f, -20), "master").size(), 1u);
    auto muted = rows[0];
    muted.audible = false;
    EXPECT_TRUE(mix_plan({&muted, 1}, MixStyle{}, 0.5f, -20).empty());
}

TEST(MixPlan, EqCutsAndLifts) {
    struct Case {
        // Decides which rules apply: a bass keeps its strong low end and drums keep their air, as
        // the last two cases check.
        MixRole role;
        float brightness;
        int band;  // set to `value`
        float value;
        // Low, mid and high changes in dB.
        std::array<float, 3> want;
        // Empty where the case expects no EQ entry at all.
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
    // The low-end rule is reached through band 0 here and through band 1 in the table above. Two
    // findings on one track are joined into a single entry with one reason.
    both.measure.bands[0] = -10;
    both.measure.bands[2] = -5;
    EXPECT_EQ(plan_of_kind(mix_plan({&both, 1}, MixStyle{}, 0.9f, -14), "eq")[0].reason,
              "Keys: low end (-10 dB below 250 Hz) that the bass and kick own: low shelf -6 dB; "
              "a build-up at 250-800 Hz (-5 dB of its energy): mid -3 dB");
}

TEST(MixPlan, CompressorForPeakyDrumsBassAndVocals) {
    auto kick = plan_row(0, "Kick", MixRole::drums, -50);
    // Only 0.5 dB over the limit, so the check sits close to where the compressor starts to be
    // wanted.
    kick.measure.crest_db = 14;  // limit 15 - 3 x 0.5 = 13.5
    auto plan = plan_of_kind(mix_plan({&kick, 1}, MixStyle{}, 0.9f, -14), "comp");
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].values, (std::array<float, 3>{-40, 3, 0}));
    // Threshold in dB and ratio; the third element of the array is not part of the move.
    EXPECT_EQ(plan[0].value_count, 2u);
    EXPECT_EQ(plan[0].reason, "Kick: peaks 14 dB above its average, a 3.0:1 compressor keeps it steady");
    // The threshold follows the level within bounds: playing 50 dB louder lifts it by only 34 dB,
    // from -40 to -6.
    kick.measure.active_db = 0;
    EXPECT_FLOAT_EQ(plan_of_kind(mix_plan({&kick, 1}, MixStyle{}, 0.9f, -14), "comp")[0].values[0], -6);
    // A track that already has a compressor is left with the one it has.
    kick.has_compressor = true;
    EXPECT_TRUE(plan_of_kind(mix_plan({&kick, 1}, MixStyle{}, 0.9f, -14), "comp").empty());
    kick.has_compressor = false;
    // The peaks are as high as before; the role alone rules the compressor out.
    kick.role = MixRole::lead;
    EXPECT_TRUE(plan_of_kind(mix_plan({&kick, 1}, MixStyle{}, 0.9f, -14), "comp").empty());
}

TEST(MixLeaveOut, ReadsPositionsAndSkipsTheRest) {
    using Set = std::set<std::uint64_t>;
    EXPECT_EQ(mix_leave_out("1, 3"), (Set{1, 3}));
    EXPECT_EQ(mix_leave_out("x,2"), (Set{2}));
    EXPECT_EQ(mix_leave_out(""), Set{});
    // One leading plus and blanks around a number are accepted, while a minus, a bare plus, a
    // double plus or trailing letters drop the item whole. 18446744073709551615 is 2^64 - 1, the
    // largest value that fits; the next one is skipped, not wrapped to 0.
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
    // Takes the serial from the project as it stands, so call it before tracks are moved or
    // replaced. A track of -1 marks an action on no track, such as the master's, and leaves the
    // serial at its default.
    MixAction act(std::string kind, std::array<float, 3> values, std::int32_t track) {
        MixAction a;
        a.kind = std::move(kind);
        a.values = values;
        a.track = track;
        if (track >= 0) a.serial = project.tracks[static_cast<std::size_t>(track)].serial;
        return a;
    }
};

// Returns -1 for a parameter the slot lacks, which no check here expects: the values compared lie
// between 0 and 1.
float slot_param(const FxSlot& slot, std::string_view name) {
    for (const auto& p : slot.params)
        if (p.name == name) return p.value;
    return -1;
}

TEST(MixApply, NewEqAndCompressorSlotsGetTheMappedValues) {
    ApplyFixture f;
    const std::vector<MixAction> plan = {f.act("eq", {-6, 0, -3}, 0),
                                         f.act("comp", {-20, 3, 0}, 0)};
    EXPECT_EQ(mix_apply(f.project, plan, {}, 48000).count, 2u);
    // A reference into the project, so it also shows what the second apply does.
    const FxChain& chain = f.project.tracks[0].effects;
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].name, "EQ");
    // A dB value maps to 0.5 + dB / 24: -6 gives 0.25, 0 gives 0.5 and -3 gives 0.375.
    EXPECT_FLOAT_EQ(slot_param(chain[0], "low"), 0.25f);
    EXPECT_FLOAT_EQ(slot_param(chain[0], "mid"), 0.5f);
    EXPECT_FLOAT_EQ(slot_param(chain[0], "high"), 0.375f);
    EXPECT_EQ(chain[1].name, "Compressor");
    // -20 dB becomes (-20 + 60) / 60 = 0.6667, and the ratio of 3 becomes (3 - 1) / 19 = 0.1053.
    EXPECT_NEAR(slot_param(chain[1], "threshold"), 0.6667f, 1e-4);
    EXPECT_NEAR(slot_param(chain[1], "ratio"), 0.1053f, 1e-4);
    // The plan carries neither attack nor release; a newly added slot has to end up with these.
    EXPECT_FLOAT_EQ(slot_param(chain[1], "attack"), 0.08f);
    EXPECT_FLOAT_EQ(slot_param(chain[1], "release"), 0.18f);

    // The same again: both count; the EQ moves further on its slot.
    EXPECT_EQ(mix_apply(f.project, plan, {}, 48000).count, 2u);
    ASSERT_EQ(chain.size(), 2u);
    // The EQ's moves add up: 0.25 - 0.25 = 0 for the low band and 0.375 - 0.125 = 0.25 for the
    // high one.
    EXPECT_FLOAT_EQ(slot_param(chain[0], "low"), 0.0f);
    EXPECT_FLOAT_EQ(slot_param(chain[0], "high"), 0.25f);
}

TEST(MixApply, AFullChainTakesNoNewSlot) {
    ApplyFixture f;
    FxChain& chain = f.project.tracks[0].effects;
    // Fills the chain with an effect that neither move can reuse.
    for (std::size_t i = 0; i < kMaxChainEffects; ++i) chain.push_back(*fx_create("Drive", 48000));
    const std::vector<MixAction> plan = {f.act("eq", {-6, 0, -3}, 0),
                                         f.act("comp", {-20, 3, 0}, 0)};
    // Both count (their track exists) though neither finds a slot.
    EXPECT_EQ(mix_apply(f.project, plan, {}, 48000).count, 2u);
    EXPECT_EQ(chain.size(), kMaxChainEffects);
    // Slots already there are still set.
    chain.back() = *fx_create("EQ", 48000);
    // The EQ move now finds its slot in last place, while the compressor still has no room; the
    // count is the same.
    EXPECT_EQ(mix_apply(f.project, plan, {}, 48000).count, 2u);
    EXPECT_FLOAT_EQ(slot_param(chain.back(), "low"), 0.25f);
}

TEST(MixApply, CountsTheMovesOfAKnownKindOnATrackThatExists) {
    ApplyFixture f;
    // Switched off first so that the check below shows the apply turning it on.
    f.project.limiter = false;
    // Positions count from 0, so 3 is the gain of 0.5 on the second track and 4 the gain of 0.8 on
    // the first.
    std::vector<MixAction> plan = {
        f.act("gain", {2, 0, 0}, 0),     f.act("pan", {-3, 0, 0}, 1),
        f.act("master", {5, 0, 0}, -1),  f.act("gain", {0.5f, 0, 0}, 1),
        f.act("gain", {0.8f, 0, 0}, 0),  f.act("gain", {0.5f, 0, 0}, -1),
        f.act("wobble", {1, 0, 0}, 0),   f.act("note", {}, -1)};
    // 3 and 4 are left out; 5, 6 and 7 name nothing to do.
    EXPECT_EQ(mix_apply(f.project, plan, {3, 4}, 48000).count, 3u);
    // The requested 2 is clamped to 1.5. Had position 4 not been left out, this would read 0.8.
    EXPECT_FLOAT_EQ(f.project.tracks[0].level, 1.5f);
    EXPECT_FLOAT_EQ(f.project.tracks[1].pan, -1);
    // Still the level a new track starts with, because position 3 was left out.
    EXPECT_FLOAT_EQ(f.project.tracks[1].level, 0.8f);
    // Clamped from 5. The apply step allows up to 2, above the 1.8 at which the planner stops.
    EXPECT_FLOAT_EQ(f.project.master_level, 2);
    EXPECT_TRUE(f.project.limiter);
    // A move that changes nothing still counts.
    EXPECT_EQ(mix_apply(f.project, plan, {3, 4}, 48000).count, 3u);
}

TEST(MixApply, MovesFollowTheirTrackAndNameTheOnesGone) {
    // Tracks A, B, C planned for; then the project changes; the levels afterwards.
    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas convert to because they capture nothing.
        void (*change)(std::vector<Track>&);
        // In the order of the tracks after the change.
        std::vector<float> levels;
        // Kind and track name of the moves whose serial is gone. A new track of the same name at
        // the same index does not take over the moves: it keeps its own level of 0.8.
        std::vector<std::string> missed;
    };
    const Case cases[] = {
        {"unchanged", [](std::vector<Track>&) {}, {0.1f, 0.2f, 0.3f}, {}},
        {"first removed", [](std::vector<Track>& t) { t.erase(t.begin()); }, {0.2f, 0.3f},
         {"gain on A"}},
        {"reversed", [](std::vector<Track>& t) { std::ranges::reverse(t); }, {0.3f, 0.2f, 0.1f},
         {}},
        {"replaced at its index",
         [](std::vector<Track>& t) { t[1] = track_new("B", TrackKind::Instrument, 0, nullptr); },
         {0.1f, 0.8f, 0.3f}, {"gain on B", "eq on B"}},
    };
    for (const Case& c : cases) {
        ApplyFixture f;
        f.project.tracks.resize(3);
        const char* names[] = {"A", "B", "C"};
        std::vector<MixAction> plan;
        for (std::int32_t i = 0; i < 3; ++i) {
            f.project.tracks[static_cast<std::size_t>(i)].name = names[i];
            plan.push_back(f.act("gain", {0.1f * static_cast<float>(i + 1), 0, 0}, i));
            plan.back().track_name = names[i];
        }
        // A second move for B, so that losing one track has to report two misses.
        plan.push_back(f.act("eq", {-6, 0, 0}, 1));
        // The name travels in the action because a removed track can no longer be asked for it.
        plan.back().track_name = "B";
        c.change(f.project.tracks);
        const MixApplied applied = mix_apply(f.project, plan, {}, 48000);
        std::vector<float> levels;
        for (const Track& t : f.project.tracks) levels.push_back(t.level);
        EXPECT_EQ(levels, c.levels) << c.name;
        EXPECT_EQ(applied.missed, c.missed) << c.name;
        // A move is either counted or named as missed; none may drop out silently.
        EXPECT_EQ(applied.count + applied.missed.size(), plan.size()) << c.name;
    }
}

}  // namespace
}  // namespace zunt::daw
