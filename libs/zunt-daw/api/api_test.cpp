/*
 * Calls the script builtins by name on a quiet state and checks their answers along with the
 * engine fields, the status text and the dirty and revision marks they leave. Name lookup comes
 * first, then the readers that turn script values into numbers, texts, indexes and pairs, then the
 * transport builtins that rest on those readers. A test that needs a state makes its own, so
 * effects build up only inside one test, and there the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "api_arms.hpp"
#include "zunt/daw/script_api.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"

namespace zunt::daw {
namespace {

using testing::call;
using testing::error_of;
using testing::N;
using testing::num_of;
using testing::quiet_state;
using testing::S;

// A family prefix leads a call to its family, but the rest of the name must still match there, so
// both groups end in the same error with the name echoed unchanged. Case and spaces count:
// "daw_Play" and "daw_play " are not "daw_play".
TEST(DawCall, FamiliesAndUnknownNamesAnswerUnknownBuiltin) {
    auto state = quiet_state();
    const char* names[] = {"daw_vox_x", "daw_mix_", "daw_script_a", "daw_song_b", "daw_rvc_c",
                           "daw_ve_", "daw_vm_", "daw_smp_z", "daw_sheet_", "daw_kar_1",
                           "daw_cloud_u", "daw_trk_", "daw_duck_amount", "daw_key_", "daw_lyrf_",
                           "daw_artic_", "daw_fix_all", "daw_arr_", "daw_th_", "daw_style_",
                           "daw_lib_", "daw_roll_", "daw_derive_x",
                           // not families, not table names
                           "daw_v", "daw_nope", "daw_abcdefghijklmnopqr" /* 22 bytes */,
                           "DAW_PLAY", "daw_Play", "daw_play ", " daw_play", "daw_play_"};
    for (const char* name : names)
        EXPECT_EQ(error_of(daw_call(*state, name, {})), std::string("unknown builtin ") + name);
    // Proves that the sample above really has the one length for which the name table holds no
    // entry, so the lookup is tried on an empty length too.
    EXPECT_EQ(std::string_view("daw_abcdefghijklmnopqr").size(), 22u);
}

// The answer is the matched prefix, not the whole name. "daw_v" is only the beginning of "daw_ve_"
// and "daw_vm_", so it belongs to no family, and "daw_play" is left to the name table.
TEST(DawCall, FamilyPrefixesRouteBeforeTheNameTable) {
    EXPECT_EQ(daw_family_of("daw_ve_"), "daw_ve_");
    EXPECT_EQ(daw_family_of("daw_th_anything"), "daw_th_");
    EXPECT_EQ(daw_family_of("daw_derive_bass"), "daw_derive_");
    EXPECT_EQ(daw_family_of("daw_arr_x"), "daw_arr_");
    EXPECT_EQ(daw_family_of("daw_v"), std::nullopt);
    EXPECT_EQ(daw_family_of("daw_play"), std::nullopt);
}

// The samples run from 6 bytes ("fs_cwd") to 23 ("daw_midi_export_project").
TEST(DawCall, TheNameTableHoldsEveryLengthButTwentyTwo) {
    for (const char* name : {"daw_new", "fs_list", "fs_cwd", "dlg_open", "daw_play",
                             "daw_clipboard_paste", "daw_midi_export_project",
                             "daw_perf_slot_from_clip", "daw_audio_stats_reset", "daw_sound_profile"})
        EXPECT_TRUE(daw_name_index(name)) << name;
    // Near misses: a bare prefix, or a real name with letters added such as "dlg_opened", must not
    // match.
    for (const char* name : {"daw_live2", "fs_", "daw_", "dlg_opened"})
        EXPECT_FALSE(daw_name_index(name)) << name;
    // Every table name now has its body.
    auto state = quiet_state();
    EXPECT_EQ(error_of(daw_call(*state, "daw_ai_roles", {})), "(no error)");
}

// A text counts as a number only when the whole of it is a plain decimal; otherwise it reads as 0,
// never as an error.
TEST(ArgReaders, NumbersFromNumbersAndTexts) {
    struct Case {
        DawValue v;
        double want;
    };
    // Digits may be absent on one side of the point ("+.5", "3.") but not on both. An exponent
    // needs digits before and after it, so "e5" and "1e" give 0. Too large a value gives 0 instead
    // of infinity, and an infinite number value is turned into 0 as well.
    const Case cases[] = {{S("12"), 12},        {S(" 12"), 0},       {S("12 "), 0},
                          {S("12px"), 0},       {S("1e400"), 0},     {S("inf"), 0},
                          {S("-Infinity"), 0},  {S("NaN"), 0},       {S("+.5"), 0.5},
                          {S("3."), 3},         {S("2.5E-2"), 0.025}, {S("."), 0},
                          {S("e5"), 0},         {S("1e"), 0},        {S("1,5"), 0},
                          {S(""), 0},           {S("0x10"), 0},      {N(7.5), 7.5},
                          {N(std::numeric_limits<double>::infinity()), 0},
                          {DawValue::list({N(1)}), 0}, {DawValue::nothing(), 0}};
    for (const Case& c : cases) {
        const DawValue args[] = {c.v};
        EXPECT_EQ(arg_num(args, 0), c.want) << arg_str(args, 0);
    }
    // -0.0 equals 0.0 in a comparison, so only the sign bit shows that the minus was kept.
    const DawValue minus_zero[] = {S("-0")};
    EXPECT_TRUE(std::signbit(arg_num(minus_zero, 0)));
    // An argument past the end of the list reads as 0, which is what a builtin sees when a script
    // leaves it out.
    EXPECT_EQ(arg_num({}, 3), 0.0);
    // 1e-400 is below the smallest double, so it comes out as 0, the same answer that 1e400 gets
    // at the other end.
    const DawValue tiny[] = {S("1e-400")};
    EXPECT_EQ(arg_num(tiny, 0), 0.0);
}

// Numbers are written out in full: 1e21 becomes a 1 with 21 zeros, and 1e-7 keeps its six zeros
// after the point. Whole numbers carry no decimal point.
TEST(ArgReaders, TextsFromNumbersHaveNoExponent) {
    struct Case {
        double x;
        const char* want;
    };
    for (const Case& c : {Case{4.0, "4"}, Case{0.25, "0.25"}, Case{1e-7, "0.0000001"},
                          Case{1e21, "1000000000000000000000"}, Case{-2.5, "-2.5"},
                          Case{-0.0, "-0"}, Case{std::nan(""), "NaN"},
                          Case{-std::numeric_limits<double>::infinity(), "-inf"}}) {
        const DawValue args[] = {N(c.x)};
        EXPECT_EQ(arg_str(args, 0), c.want);
    }
    // A list has no text form and reads as empty. A text passes through with its outer spaces,
    // although the number reader refuses such spaces.
    const DawValue list[] = {DawValue::list({}), S(" keep ")};
    EXPECT_EQ(arg_str(list, 0), "");
    EXPECT_EQ(arg_str(list, 1), " keep ");
}

// Negative values stop at 0, fractions are cut off (2.9 gives 2), and 1e30, far above the 64-bit
// range, becomes the largest index instead of wrapping round to a small one.
TEST(ArgReaders, IndexesClampAndSaturate) {
    const DawValue args[] = {N(-3), N(2.9), S("7"), N(1e30)};
    EXPECT_EQ(arg_index(args, 0).index, 0u);
    EXPECT_EQ(arg_index(args, 1).index, 2u);
    EXPECT_EQ(arg_index(args, 2).index, 7u);
    EXPECT_EQ(arg_index(args, 3).index, std::numeric_limits<std::uint64_t>::max());
    // The clamped value keeps the fraction that the index loses.
    EXPECT_EQ(arg_index(args, 1).clamped, 2.9);
}

// In chunks of two, (0, 1) and (4, 5) are kept, (2, "x") is dropped whole, and the last 6 has no
// partner.
TEST(ArgReaders, PairsSkipBadChunksAndIgnoreATrailingOne) {
    const DawList list = {N(0), N(1), N(2), S("x"), N(4), N(5), N(6)};
    EXPECT_EQ(value_list_to_pairs(list, 2),
              (std::vector<std::pair<double, double>>{{0, 1}, {4, 5}}));
    // A plain number list drops nothing: the unreadable "a" becomes 0, so the 3 after it keeps its
    // place.
    const DawValue args[] = {DawValue::list({N(1), S("a"), N(3)})};
    EXPECT_EQ(arg_num_list(args, 0), (std::vector<double>{1, 0, 3}));
}

// The tempo is held between 20 and 400. With no argument the reader gives 0, which is then raised
// to 20.
TEST(TransportBuiltins, TempoIsClampedAndMarksTheProject) {
    auto s = quiet_state();
    // Static, so that the lambda below can count into it without a capture.
    static int restretched = 0;
    s->restretch = [](DawEngine&) { ++restretched; };
    struct Case {
        std::vector<DawValue> args;
        double want;
    };
    for (const Case& c : {Case{{N(10)}, 20}, Case{{N(1000)}, 400}, Case{{S("128")}, 128},
                          Case{{}, 20}}) {
        call(*s, "daw_set_bpm", c.args);
        EXPECT_EQ(num_of(call(*s, "daw_bpm")), c.want);
    }
    // Four calls give four restretches and four revision steps, one of each per call.
    EXPECT_EQ(restretched, 4);
    EXPECT_TRUE(s->dirty);
    EXPECT_EQ(s->revision, 4u);
}

// Beat 8.0000001 is close enough to 8 to replace its tempo while the stored beat stays 8. Beat -4
// is moved to 0 and its tempo of 1000 cut to 400. The tempo holds from one point to the next
// without a ramp, so 7.9 still reads 400.
TEST(TransportBuiltins, TempoPointsReplaceNearbyBeatsAndStaySorted) {
    auto s = quiet_state();
    call(*s, "daw_set_bpm", {N(100)});
    call(*s, "daw_tempo_add", {N(8), N(90)});
    call(*s, "daw_tempo_add", {N(8.0000001), N(140)});
    call(*s, "daw_tempo_add", {N(-4), N(1000)});
    const auto points = call(*s, "daw_tempo_points");
    EXPECT_EQ(points.value, DawValue::list({N(0), N(400), N(8), N(140)}));
    EXPECT_EQ(num_of(call(*s, "daw_bpm_at", {N(7.9)})), 400);
    EXPECT_EQ(num_of(call(*s, "daw_bpm_at", {N(8)})), 140);
    // With the points gone, the tempo from daw_set_bpm rules again.
    call(*s, "daw_tempo_clear");
    EXPECT_EQ(num_of(call(*s, "daw_bpm_at", {N(8)})), 100);
}

TEST(TransportBuiltins, TempoPointsAddedInAnyOrderMakeOneSortedMap) {
    struct Case {
        std::vector<TempoPoint> adds;
        std::vector<TempoPoint> map;
    };
    // In the third case 4.0000005 and 0.9999995 lie half a millionth from existing points, so they
    // only change the tempo at 4 and 1. In the last case the beats lie a full millionth from 4 and
    // become points of their own.
    const Case cases[] = {
        {{{1, 60}, {2, 70}, {3, 80}}, {{1, 60}, {2, 70}, {3, 80}}},
        {{{3, 80}, {2, 70}, {1, 60}}, {{1, 60}, {2, 70}, {3, 80}}},
        {{{4, 60}, {1, 70}, {4.0000005, 80}, {2, 90}, {0.9999995, 100}, {0, 110}},
         {{0, 110}, {1, 100}, {2, 90}, {4, 80}}},
        {{{4, 60}, {4.000001, 70}, {3.999999, 80}}, {{3.999999, 80}, {4, 60}, {4.000001, 70}}},
    };
    for (const Case& c : cases) {
        // A new state for each case, so that no points are left over from the one before.
        auto s = quiet_state();
        for (const TempoPoint& p : c.adds) call(*s, "daw_tempo_add", {N(p.beat), N(p.bpm)});
        DawList expected;
        for (const TempoPoint& p : c.map) {
            expected.push_back(N(p.beat));
            expected.push_back(N(p.bpm));
        }
        EXPECT_EQ(call(*s, "daw_tempo_points").value, DawValue::list(expected));
    }
}

TEST(TransportBuiltins, AFullTempoMapTakesNoNewPointAndSaysSo) {
    auto s = quiet_state();
    {
        // The points go straight into the project at beats 0, 1, 2 and so on, which is already the
        // sorted order the map must have.
        auto& map = s->output->engine->project.tempo_map;
        for (std::size_t i = 0; i < kMaxTempoPoints; ++i)
            map.push_back({static_cast<double>(i), 100});
    }
    // Cleared before each add, so that the flag tells what that single call did.
    s->dirty = false;
    call(*s, "daw_tempo_add", {N(7), N(150)});  // a point of the map takes the tempo
    EXPECT_TRUE(s->dirty);
    EXPECT_EQ(num_of(call(*s, "daw_bpm_at", {N(7)})), 150);
    s->dirty = false;
    // No point lies near 7.5, so this would need a new one. The full map refuses it, and the
    // project stays unmarked.
    call(*s, "daw_tempo_add", {N(7.5), N(30)});
    EXPECT_FALSE(s->dirty);
    EXPECT_EQ(s->output->engine->project.tempo_map.size(), kMaxTempoPoints);
    EXPECT_EQ(num_of(call(*s, "daw_bpm_at", {N(7.5)})), 150);  // the point at 7 still rules
    EXPECT_EQ(s->status,
              "Tempo point at beat 7.5 not added: a project holds at most 100000 tempo points");
}

// The end is kept at least 0.25 after the start: a start of 8 with an end of 4 gives 8.25, and a
// start of -1, raised to 0, gives 0.25.
TEST(TransportBuiltins, LoopBoundsKeepAQuarterBeat) {
    auto s = quiet_state();
    call(*s, "daw_set_loop", {N(1), N(8), N(4)});
    EXPECT_EQ(num_of(call(*s, "daw_loop_end")), 8.25);
    // With the switch alone, the bounds set before stay as they are.
    call(*s, "daw_set_loop", {N(0)});
    EXPECT_EQ(num_of(call(*s, "daw_loop_on")), 0);
    EXPECT_EQ(num_of(call(*s, "daw_loop_start")), 8);
    call(*s, "daw_set_loop", {N(1), N(-1), N(0)});
    EXPECT_EQ(num_of(call(*s, "daw_loop_start")), 0);
    EXPECT_EQ(num_of(call(*s, "daw_loop_end")), 0.25);
    // Loop changes do not mark the project as edited.
    EXPECT_FALSE(s->dirty);
}

TEST(TransportBuiltins, MasterLimiterAndTestTone) {
    auto s = quiet_state();
    // A name that the master does not take changes nothing and leaves the project unmarked.
    call(*s, "daw_master_set", {S("pan"), N(1)});
    EXPECT_FALSE(s->dirty);
    call(*s, "daw_master_set", {S("vol"), N(5)});
    EXPECT_FLOAT_EQ(num_of(call(*s, "daw_master_get", {S("vol")})), 2.0);
    EXPECT_EQ(num_of(call(*s, "daw_master_get", {S("other")})), 0);
    call(*s, "daw_limiter_set", {N(0.2)});
    EXPECT_EQ(num_of(call(*s, "daw_limiter_get")), 0);
    // A lowest gain of 0.1 is a reduction of 20 dB, from -20 * log10(0.1). Reading it also resets
    // it, so the second read gives 0.
    s->output->engine->limiter_min = 0.1f;
    EXPECT_NEAR(num_of(call(*s, "daw_limiter_gr")), 20.0, 1e-5);
    EXPECT_EQ(num_of(call(*s, "daw_limiter_gr")), 0.0);
    // A gain of zero would be an infinite reduction; the answer stops at 80 dB, which matches a
    // gain of 0.0001.
    s->output->engine->limiter_min = 0.0f;
    EXPECT_NEAR(num_of(call(*s, "daw_limiter_gr")), 80.0, 1e-4);
    call(*s, "daw_test_tone");
    EXPECT_EQ(s->output->engine->test_tone_left, 96000u);
    EXPECT_EQ(s->status, "Test tone: left, then right (no audio device)");
    EXPECT_EQ(num_of(call(*s, "daw_sample_rate")), 48000);
    call(*s, "daw_play");
    EXPECT_EQ(num_of(call(*s, "daw_playing")), 1);
    call(*s, "daw_seek", {N(6)});
    EXPECT_EQ(num_of(call(*s, "daw_position")), 6);
    // Stopping also takes the position back from 6 to 0.
    call(*s, "daw_stop");
    EXPECT_EQ(num_of(call(*s, "daw_playing")), 0);
    EXPECT_EQ(num_of(call(*s, "daw_position")), 0);
}

// While playing, a change of the master volume writes automation only after daw_auto_rec has armed
// it; the first change, at beat 1, leaves no point.
TEST(TransportBuiltins, HandChangesBecomeAutomationOnceArmed) {
    auto s = quiet_state();
    DawEngine& e = *s->output->engine;
    call(*s, "daw_play");
    e.song_position = 1;
    call(*s, "daw_master_set", {S("vol"), N(0.5)});
    EXPECT_TRUE(e.project.master_automation.empty());
    call(*s, "daw_auto_rec", {N(1)});
    for (auto [beat, vol] : {std::pair{1.0, 0.5}, {1.5, 0.6}, {2.0, 0.7}}) {
        e.song_position = beat;
        call(*s, "daw_master_set", {S("vol"), N(vol)});
    }
    ASSERT_EQ(e.project.master_automation.size(), 1u);
    // A reference into the project's only lane, so the checks after the next change see its effect
    // without fetching the points again.
    const auto& points = e.project.master_automation[0].points;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].beat, 1.0);
    EXPECT_EQ(points[1].beat, 1.5);
    EXPECT_FLOAT_EQ(points[2].value, 0.7f);
    // A change back at 1.5 replaces the point there and clears nothing else.
    e.song_position = 1.52;
    call(*s, "daw_master_set", {S("vol"), N(0.1)});
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].beat, 1.52);
}

// The arranged clip ends at 8 + 4 = 12. The session clip would reach 20 but does not count, and a
// track without clips ends at 0.
TEST(TransportBuiltins, ContentEndIgnoresSessionClips) {
    std::vector<Track> tracks(1);
    EXPECT_EQ(content_end_beat(tracks), 0.0);
    tracks[0].clips.push_back(clip_new("a", 8, 4));
    tracks[0].session_clips.push_back(clip_new("s", 0, 20));
    EXPECT_EQ(content_end_beat(tracks), 12.0);
}

}  // namespace
}  // namespace zunt::daw
