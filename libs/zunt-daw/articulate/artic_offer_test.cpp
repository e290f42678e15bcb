/*
 * Checks which parameters a track offers for movement, how their names are classed, and how the
 * offers are sorted. Tracks are built in memory from knob names or effect slots, run through
 * artic_params_collect, and the resulting keys, classes and values are compared with tables. The
 * drawn-lane counter is passed in by each test, which shows that it accumulates. The last test
 * reads the class table directly and pins its ranks in enum order, so a reordered enum or table
 * fails there.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "articulate/artic.hpp"
#include "zunt/daw/testing/test_instruments.hpp"

namespace zunt::daw {
namespace {

Track offer_track(const std::vector<std::string_view>& names) {
    std::vector<SavedParam> knobs;
    for (std::string_view n : names) knobs.push_back({std::string(n), 0.25f});
    return track_new("T", TrackKind::Instrument, 0,
                     std::make_unique<testing::KnobInstrument>(std::move(knobs)));
}

// Index 3 is arbitrary but not zero, so a result that lost the track index would show up.
std::vector<ArticParam> offered(const Track& track, std::uint64_t& drawn) {
    return artic_params_collect(track, 3, drawn);
}

// Null means the name was not offered. The pointer leads into `params` and is good only while that
// vector lives unchanged.
const ArticParam* find_key(const std::vector<ArticParam>& params, std::string_view key) {
    for (const ArticParam& p : params)
        if (p.key == key) return &p;
    return nullptr;
}

TEST(ArticOffer, NamesFallIntoTheirClassesByTheFirstTestThatMatches) {
    using C = ArticClass;
    // Keys keep the knob's original spelling while classing works on the lower-case form, so mixed
    // case here covers both.
    const std::pair<std::string_view, C> cases[] = {
        {"Cutoff", C::filter},     {"Reso", C::resonance},
        {"Filter Env Amount", C::filter},  // the filter test comes before the mix test
        {"Amp Attack", C::envelope}, {"Delay Time", C::space},
        {"LFO Delay", C::space},   {"Vibrato Time", C::mod_speed},  // vib rules out space
        {"Wave", C::tone},         {"Q", C::resonance},
        {"Detune", C::pitch},      {"Level A", C::other},
        {"Stereo Width", C::stereo}, {"Env Res", C::resonance},
        {"Drive", C::drive},       {"Chorus Mix", C::mix},
        {"Mod Depth", C::mod_depth},
    };
    std::vector<std::string_view> names;
    for (const auto& [name, cls] : cases) names.push_back(name);
    const Track track = offer_track(names);
    std::uint64_t drawn = 0;
    const auto params = offered(track, drawn);
    for (const auto& [name, cls] : cases) {
        const ArticParam* p = find_key(params, name);
        // An assertion, not an expectation: it stops the test before the lines below dereference a
        // null pointer.
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->cls, cls) << name;
        EXPECT_EQ(p->label, name);
        EXPECT_EQ(p->track, 3U);
        EXPECT_FLOAT_EQ(p->value, 0.25f);
    }
    EXPECT_EQ(drawn, 0U);
}

TEST(ArticOffer, LevelsModesAndSwitchesAreNeverOffered) {
    // The pairs sit on the edges of the rules. "t s" alone is refused because a check over zero
    // digits succeeds, while the trailing letter in "t s1x" breaks it; "ar" is too short for the
    // "arp" prefix.
    const std::pair<std::string_view, bool> cases[] = {
        {"Volume", false},      {"Master Gain", false}, {"Hold Time", false},
        {"Preset", false},      {"Output Level", false}, {"Arp Rate", false},
        {"level", false},       {"Level A", true},       {"vol", false},
        {"Voices", false},      {"Osc Mode", false},     {"Out Pan", false},
        {"Outline", true},      {"t s", false},          {"T S12", false},
        {"t s1x", true},        {"ar", true},            {"Send Bypass", false},
    };
    std::vector<std::string_view> names;
    for (const auto& [name, kept] : cases) names.push_back(name);
    const Track track = offer_track(names);
    std::uint64_t drawn = 0;
    const auto params = offered(track, drawn);
    // Looks up only the listed names, so the pan entry that is offered as well does not disturb
    // the result.
    for (const auto& [name, kept] : cases) EXPECT_EQ(find_key(params, name) != nullptr, kept) << name;
}

TEST(ArticOffer, LanesTheUserDrewAreLeftAloneAndCounted) {
    Track track = offer_track({"Cutoff", "Reso"});
    track.automation.push_back({"Cutoff", {{0, 0.1f}, {4, 0.9f}}});  // drawn
    track.automation.push_back({"Reso", {{0, 0.5f}}});               // one point: not drawn
    // Two equal values still count as drawn, because the number of points decides and not whether
    // they move.
    track.automation.push_back({"pan", {{0, 0.5f}, {1, 0.5f}}});      // drawn
    // Starting at 5 shows that the count is added to: Cutoff and pan make it 7.
    std::uint64_t drawn = 5;
    const auto params = offered(track, drawn);
    ASSERT_EQ(params.size(), 1U);
    EXPECT_EQ(params[0].key, "Reso");
    EXPECT_EQ(drawn, 7U);
}

TEST(ArticOffer, EffectKeysCountBypassedSlotsAndPanComesLast) {
    static constexpr FxParamSpec kSlotParams[] = {{"Cutoff", 0.4f}, {"Mix", 0.6f}};
    // Without an instrument, only the effects and pan can supply entries.
    Track track = track_new("T", TrackKind::Instrument, 0, nullptr);
    track.effects.push_back(
        fx_slot_new("Off", kSlotParams, std::make_unique<testing::PassThroughEffect>()));
    // Slot 0 offers nothing while bypassed, yet the next slot's keys still begin with fx1.
    track.effects[0].bypass = true;
    track.effects.push_back(
        fx_slot_new("Filter", kSlotParams, std::make_unique<testing::PassThroughEffect>()));
    // Hard left is the bottom of the offered 0..1 scale, so the last entry must read 0.
    track.pan = -1;
    std::uint64_t drawn = 0;
    const auto params = offered(track, drawn);
    ASSERT_EQ(params.size(), 3U);
    EXPECT_EQ(params[0].key, "fx1.0");
    EXPECT_EQ(params[0].label, "Filter Cutoff");
    EXPECT_EQ(params[0].cls, ArticClass::filter);
    EXPECT_FLOAT_EQ(params[0].value, 0.4f);
    EXPECT_EQ(params[1].key, "fx1.1");
    EXPECT_EQ(params[1].cls, ArticClass::mix);
    EXPECT_EQ(params[2].key, "pan");
    EXPECT_EQ(params[2].cls, ArticClass::stereo);
    EXPECT_FLOAT_EQ(params[2].value, 0.0f);

    track.pan = 0;
    EXPECT_FLOAT_EQ(offered(track, drawn).back().value, 0.5f);
}

TEST(ArticOffer, SortingFollowsTheClassRanksAndKeepsOfferOrderWithinAClass) {
    Track track = offer_track({"Attack", "Detune", "Cutoff", "Wave", "Brightness", "Room Size"});
    std::uint64_t drawn = 0;
    auto params = offered(track, drawn);
    artic_sort_by_class(params);
    std::string order;
    for (const ArticParam& p : params) order += p.key + ",";
    // The ranks behind this order are 0, 0, 3, 6, 7, 8 and 10. Cutoff and Brightness share rank 0
    // and stay as offered, and pan, collected last, moves up between space and pitch.
    EXPECT_EQ(order, "Cutoff,Brightness,Wave,Room Size,pan,Detune,Attack,");
}

TEST(ArticOffer, EveryClassHasItsDescriptionRankAndPatterns) {
    std::vector<int> ranks;
    for (std::size_t c = 0; c < kArticClassCount; ++c) {
        const ArticClassInfo& info = artic_class_info(static_cast<ArticClass>(c));
        EXPECT_FALSE(info.description.empty());
        EXPECT_FALSE(info.suitable.empty());
        ranks.push_back(info.rank);
    }
    // Listed by enum value: the ninth entry, tone, has rank 3. Together the ranks use 0 to 11 once
    // each, so no two classes tie when sorting.
    EXPECT_EQ(ranks, (std::vector<int>{0, 1, 2, 8, 4, 6, 5, 9, 3, 7, 10, 11}));
    EXPECT_EQ(artic_class_info(ArticClass::tone).description, "tone colour / waveform / vowel");
    EXPECT_EQ(artic_class_info(ArticClass::filter).suitable.back(), ArticPattern::gate);
}

}  // namespace
}  // namespace zunt::daw
