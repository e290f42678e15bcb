/*
 * Drives the Prism instrument through the calls a host makes: setting, saving and loading
 * parameters, choosing presets, drawing curves and rendering. Setting a parameter stores its value
 * at once, but the tuning and the routes made from it wait for the next note or render, so tests
 * that inspect them play a note first. Loading a preset or a saved list starts from the defaults
 * and empties the echo. The last tests check the preset text itself, then render the presets and
 * measure their level and pitch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "prism.hpp"
#include "prism_tables.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/heard.hpp"
#include "zunt/daw/testing/instrument_conformance.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kPrismRate = 48000.0f;

// Takes the parameter values in table order, so that two instruments can be compared with one
// exact vector comparison.
std::vector<float> prism_values(const Instrument& inst) {
    std::vector<float> out;
    for (const Param& p : inst.params()) out.push_back(p.value);
    return out;
}

// Renders in steps of 128 floats, which is 64 frames of two channels; the last step is cut to what
// remains.
std::vector<float> prism_render_seconds(Instrument& inst, float seconds) {
    std::vector<float> out(2 * static_cast<std::size_t>(seconds * kPrismRate), 0.0f);
    for (std::size_t at = 0; at < out.size(); at += 128)
        inst.render(std::span<float>(out).subspan(at, std::min<std::size_t>(128, out.size() - at)));
    return out;
}

TEST(Prism, Conforms) {
    // The conformance check gets a maker rather than an instrument, so it can build new ones
    // itself. The flags declare that Prism has presets, preset groups and curves.
    testing::check_instrument_conformance(
        [] { return std::make_unique<PrismInstrument>(kPrismRate); },
        {.defines_presets = true, .defines_preset_groups = true, .defines_curve = true});
}

TEST(Prism, TheFactoryBuildsItAndBendRangeChangesNothing) {
    const auto inst = instrument_create("prism", kPrismRate);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->name(), "Zunt Prism");
    EXPECT_EQ(inst->params().size(), kPrismParamCount);
    EXPECT_EQ(inst->preset_names().size(), kPrismPresetCount);

    // The unknown name goes to one instrument only. Equal sound then also needs two new
    // instruments to render identically, noise and drift included.
    PrismInstrument plain(kPrismRate), bent(kPrismRate);
    bent.set_param("bend range", 0.2f);
    EXPECT_EQ(bent.get_param("bend range"), std::nullopt);
    EXPECT_EQ(prism_values(bent), prism_values(plain));
    plain.note_on(64, 0.9f);
    bent.note_on(64, 0.9f);
    EXPECT_EQ(prism_render_seconds(bent, 0.1f), prism_render_seconds(plain, 0.1f));
}

TEST(Prism, SetParamClampsIgnoresAndMarksTables) {
    struct Case {
        const char* name;
        float value;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Finite values outside 0 to 1 are clamped. NaN and infinity are ignored instead, so "cut"
    // stays at its default 0.7, and infinity does not become 1.
    const Case cases[] = {
        {"cut", 2.0f, 1.0f}, {"cut", -3.0f, 0.0f},      {"cut", nan, 0.7f},
        {"cut", inf, 0.7f},  {"x m1cut", 0.81f, 0.81f}, {"m3 y2", 0.4f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        // A new instrument for each case keeps an ignored value from showing what the case before
        // it left behind.
        PrismInstrument inst(kPrismRate);
        inst.set_param(c.name, c.value);
        EXPECT_EQ(inst.get_param(c.name), c.expected);
    }
    // The tables follow their parameters at the next note or render, not before.
    PrismInstrument inst(kPrismRate);
    // The scale setting moves in steps of 1/15, so this picks the second scale, the one with 19
    // steps.
    inst.set_param("scale", 1.0f / 15.0f);
    inst.set_param("x whlpit", 1.0f);
    EXPECT_EQ(inst.tuning().count, 12u);
    EXPECT_TRUE(inst.routes().empty());
    // The note makes the instrument rebuild both tables from the values stored above.
    inst.note_on(60, 1.0f);
    EXPECT_EQ(inst.tuning().count, 19u);
    ASSERT_EQ(inst.routes().size(), 1u);
    // Source 12 is the "whl" row and destination 0 the "pit" column of the routing cells. A cell
    // is neutral at 0.5, and its amount is 2 × (value - 0.5), here 2 × 0.5 = 1.
    EXPECT_EQ(inst.routes()[0].source, 12u);
    EXPECT_EQ(inst.routes()[0].dest, 0u);
    EXPECT_FLOAT_EQ(inst.routes()[0].amount, 1.0f);
}

TEST(Prism, SavedParameters) {
    struct Case {
        const char* what;
        std::vector<SavedParam> set;
        // The 83 base parameters are saved whether changed or not. A routed envelope adds its 36
        // entries and a cell adds one, so the second case gives 83 + 36 + 1 = 120. An envelope
        // that no cell routes adds only its changed entries, here two.
        std::size_t saved;
        // False where a cell is too near 0.5 to be saved: the copy then gets the neutral 0.5, not
        // 0.5005.
        bool round_trip = true;
    };
    const Case cases[] = {
        {"a new instrument", {}, 83},
        {"a routed envelope and its cell", {{"x m2det", 0.7f}}, 120},
        {"a cell too close to neutral", {{"x m1cut", 0.5005f}}, 83, false},
        {"a cell saved but not routing its envelope", {{"x m1cut", 0.502f}}, 84},
        {"a shaped envelope no cell routes", {{"m3 y1", 0.8f}, {"m3 len", 0.5f}}, 85},
        {"a base parameter changed", {{"cut", 0.1f}}, 83},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrismInstrument inst(kPrismRate);
        for (const SavedParam& p : c.set) inst.set_param(p.name, p.value);
        const auto saved = inst.save_params();
        EXPECT_EQ(saved.size(), c.saved);
        PrismInstrument copy(kPrismRate);
        // The copy starts out changed, so equality also shows that loading replaces what was
        // there.
        copy.set_param("res", 0.9f);
        copy.load_params(saved);
        EXPECT_EQ(prism_values(copy) == prism_values(inst), c.round_trip);
    }
    // A cell needs more distance from 0.5 to route than to be saved: 0.502 is saved but makes no
    // route, while 0.503 makes one. The new note each time brings the routes up to date.
    PrismInstrument inst(kPrismRate);
    inst.set_param("x m1cut", 0.502f);
    inst.note_on(60, 1.0f);
    EXPECT_TRUE(inst.routes().empty());
    inst.set_param("x m1cut", 0.503f);
    inst.note_on(62, 1.0f);
    EXPECT_EQ(inst.routes().size(), 1u);
}

TEST(Prism, PresetsLoadFromDefaultsAndClearTheEcho) {
    PrismInstrument inst(kPrismRate);
    EXPECT_EQ(inst.get_param("x m1cut"), 0.5f);
    inst.set_param("noise", 0.6f);
    inst.load_preset("Trance Pluck");
    EXPECT_EQ(inst.get_param("x m1cut"), 0.81f);
    EXPECT_EQ(inst.get_param("noise"), 0.0f);  // back at its default
    EXPECT_EQ(inst.get_param("m1 y1"), 0.35f);
    // The preset routes m1 to the cutoff, so the 36 entries of m1 and the one cell join the 83
    // base parameters.
    EXPECT_EQ(inst.save_params().size(), 83u + 36u + 1u);

    // The echo holds sound; a missing preset leaves it and the parameters alone.
    inst.note_on(60, 1.0f);
    prism_render_seconds(inst, 0.3f);
    // The lambda returns a copy of the buffer, so a snapshot taken earlier does not follow later
    // changes.
    const auto echo_of = [&] { return inst.effects().echo[0].buffer; };
    const auto held = echo_of();
    EXPECT_TRUE(std::any_of(held.begin(), held.end(), [](float s) { return s != 0.0f; }));
    const auto before = prism_values(inst);
    inst.load_preset("Missing");
    // Preset names are matched with their case, so this one counts as missing too.
    inst.load_preset("trance pluck");
    EXPECT_EQ(prism_values(inst), before);
    EXPECT_EQ(echo_of(), held);
    inst.load_preset("19 EDO Glass");
    EXPECT_EQ(inst.get_param("scale"), 0.0667f);
    const auto cleared = echo_of();
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](float s) { return s == 0.0f; }));

    // An empty list restores every default and clears the echo again.
    prism_render_seconds(inst, 0.6f);
    inst.load_params({});
    EXPECT_EQ(prism_values(inst), prism_values(PrismInstrument(kPrismRate)));
    const auto empty = echo_of();
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](float s) { return s == 0.0f; }));
    // Voices keep sounding through a load.
    EXPECT_TRUE(inst.voice(0).active);
}

TEST(Prism, Curves) {
    PrismInstrument inst(kPrismRate);
    // The number of points is held between 2 and 1024, and an unknown curve name gives an empty
    // list.
    EXPECT_EQ(inst.curve("filter", 1).size(), 2u);
    EXPECT_EQ(inst.curve("filter", 5000).size(), 1024u);
    EXPECT_TRUE(inst.curve("sub", 64).empty());
    // The scale curve ignores the requested 3 points: it gives one value per step, as a fraction
    // of the octave.
    const auto scale = inst.curve("scale", 3);
    ASSERT_EQ(scale.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(scale[i], static_cast<float>(i) / 12.0f);

    // The default wave is 90 % shape 2 and 10 % shape 3, all harmonics.
    const PrismWavetables& bank = prism_wavetables();
    const auto wave = inst.curve("wave", 64);
    ASSERT_EQ(wave.size(), 64u);
    // The wave setting covers positions 0 to 7, so the default 0.3 lands at 2.1, a tenth of the
    // way from shape 2 to shape 3.
    const float t = 0.3f * 7.0f - 2.0f;
    for (std::size_t i = 0; i < 64; i += 9) {
        const float p = static_cast<float>(i) / 64.0f;
        EXPECT_FLOAT_EQ(wave[i], (1 - t) * prism_table_read(bank.table(2, 0), p) +
                                     t * prism_table_read(bank.table(3, 0), p));
    }
    // Oscillator B's default 0.5 × 7 = 3.5 with warp 1: knee at 0.05.
    inst.set_param("b warp", 1.0f);
    const auto wave_b = inst.curve("wave_b", 20);
    // Point 1 of 20 has phase 0.05, right at the knee, so both shapes are read at 0.5.
    EXPECT_NEAR(wave_b[1],
                0.5f * prism_table_read(bank.table(3, 0), 0.5f) +
                    0.5f * prism_table_read(bank.table(4, 0), 0.5f),
                1e-4f);

    // The filter's response at its cutoff: 1/k for the low-pass, 1/k² for 24 dB, 1 band-pass.
    struct Case {
        float ftype, res, first;
    };
    // The curve maps -24 dB to 0 and +24 dB to 1. With res 0, k is 2, so the low-pass gives 20 ×
    // log10(0.5) = -6.02 dB, drawn at (-6.02 + 24) / 48 = 0.375. The band-pass stays at 0 dB, or
    // 0.5, whatever the resonance. The notch has no finite level at its centre and is held at 0.
    const Case cases[] = {
        {0.0f, 0.0f, (20 * std::log10(0.5f) + 24) / 48},
        {0.25f, 0.0f, (20 * std::log10(0.25f) + 24) / 48},
        {0.5f, 0.3f, 0.5f},
        {1.0f, 0.0f, 0.0f},  // the notch
    };
    for (const Case& c : cases) {
        PrismInstrument f(kPrismRate);
        f.set_param("cut", 0.0f);  // 20 Hz, the first point
        f.set_param("ftype", c.ftype);
        f.set_param("res", c.res);
        EXPECT_NEAR(f.curve("filter", 16)[0], c.first, 1e-5f) << c.ftype;
    }
}

TEST(PrismPresets, EveryPresetIsWellFormedAndItsOwn) {
    const std::string_view text = prism_bank_text();
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.empty() || line[0] == '[' || line[0] == '#' || line.starts_with("name =") ||
            line == "type = prism")
            continue;
        for (std::size_t t = 0, stop; t < line.size(); t = stop + 1) {
            stop = std::min(line.find(' ', t), line.size());
            const std::string_view token = line.substr(t, stop - t);
            const std::size_t dot = token.find('.');
            // Counts the characters after the point: "a_wave=0.2857" has the required four.
            EXPECT_TRUE(dot != std::string_view::npos && token.size() - dot - 1 == 4) << token;
        }
    }
    PrismInstrument inst(kPrismRate);
    // Holds the full set of values of each preset loaded so far; insert reports false when a later
    // preset gives the same set.
    std::set<std::vector<float>> seen;
    for (const PatchPreset& preset : prism_preset_bank()) {
        for (const SavedParam& pair : preset.pairs) {
            EXPECT_TRUE(inst.get_param(pair.name).has_value()) << preset.name << ": " << pair.name;
            EXPECT_TRUE(pair.value >= 0.0f && pair.value <= 1.0f) << preset.name;
        }
        inst.load_preset(preset.name);
        EXPECT_TRUE(seen.insert(prism_values(inst)).second) << preset.name << " repeats another";
    }
}

// Each preset plays four beats at 120 BPM on a fresh instrument: key 60, key 36 for basses, a
// triad for pads, keys and chords. The pitched groups hold the played pitch class. The presets
// are heard in four slices (every fourth preset), so that the test program's processes share them.
constexpr int kPresetSlices = 4;
// The test parameter is the first index of a slice: slice 1 plays presets 1, 5, 9 and so on, so
// the four slices cover the list without overlap.
class PrismPresetsHeard : public ::testing::TestWithParam<int> {};

TEST_P(PrismPresetsHeard, EveryPresetPlaysItsNotes) {
    if (!testing::Listening::tools_installed()) GTEST_SKIP() << "aubiopitch is missing";
    // std::less<> allows a lookup by string_view without building a string.
    std::map<std::string, std::string, std::less<>> group_of;
    for (const auto& [preset, group] : prism_group_pairs()) group_of[preset] = group;
    const std::set<std::string_view> pitched = {"Leads", "Basses", "Plucks", "Keys & Organs"};
    testing::Listening listening;
    const auto ids = prism_preset_name_list();
    for (auto i = static_cast<std::size_t>(GetParam()); i < ids.size(); i += kPresetSlices) {
        const std::string_view id = ids[i];
        const std::string& group = group_of.find(id)->second;
        // The name counts as well as the group, so a bass preset filed elsewhere still gets the
        // low key.
        const bool bass = group == "Basses" || id.contains("Bass") || id.contains("Sub");
        const bool triad = group == "Pads" || group == "Keys & Organs" || id.contains("Pad") ||
                           id.contains("Chord");
        const std::uint8_t key = bass ? 36 : 60;
        PrismInstrument inst(kPrismRate);
        inst.load_preset(id);
        inst.note_on(key, 0.9f);
        if (triad) {
            inst.note_on(key + 4, 0.9f);
            inst.note_on(key + 7, 0.9f);
        }
        // Only the pitched groups hand over an expected key; for the others no pitch is asked for.
        // Where a triad is played, the expected key is its root.
        listening.add(std::string(id), prism_render_seconds(inst, 2.0f), kPrismRate,
                      pitched.contains(group) ? std::optional<std::uint8_t>(key) : std::nullopt);
    }
    // Listening starts once the whole slice has been rendered and added.
    for (const testing::Heard& h : listening.listen()) {
        ASSERT_TRUE(h.finite) << h.id;
        ASSERT_TRUE(h.peak_db.has_value()) << h.id;
        EXPECT_GE(*h.peak_db, -30.0f) << h.id;
        EXPECT_LE(*h.peak_db, 0.0f) << h.id;
        // Groups without an expected pitch are done after the level check.
        if (!pitched.contains(group_of.find(h.id)->second)) continue;
        ASSERT_TRUE(h.pitch_cents.has_value()) << h.id << " has no clear pitch";
        // Within 50 cents, half a semitone, the played key is still the nearest one.
        EXPECT_LT(std::fabs(*h.pitch_cents), 50.0) << h.id;
    }
}

// Range leaves out its end, so the slices are 0 to 3.
INSTANTIATE_TEST_SUITE_P(Slices, PrismPresetsHeard, ::testing::Range(0, kPresetSlices));

}  // namespace
}  // namespace zunt::daw::dsp
