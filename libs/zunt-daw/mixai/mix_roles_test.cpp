/*
 * Checks how mix roles are read from words, guessed from a track's name, kind and measures,
 * overridden by hand and kept when tracks are removed; a last test covers searching effect chains
 * and setting parameters by name. The row tests share one fixture, which appends a track to the
 * project and a measure with the same index and serial to the analysis. A test adds its tracks
 * first, then edits, overrides or erases them, and only then asks for rows, because rows are built
 * from both lists as they stand at that moment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mixai/mix_assist.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw {
namespace {

TEST(MixRoles, Words) {
    struct Case {
        std::string_view word;
        MixRole role;
    };
    // Case and surrounding white space are ignored, but the whole word must match: "drumkit" gives
    // none although it begins like "drums". Several words may share a role, as "Piano" does with
    // chords.
    const Case cases[] = {
        {" Vocals ", MixRole::vocal}, {"DRUMS", MixRole::drums},   {"drumkit", MixRole::none},
        {"synth", MixRole::none},     {"\tPiano\n", MixRole::chords}, {"Atmosphere", MixRole::pad},
        {"SFX", MixRole::fx},         {"other", MixRole::other},   {"bass", MixRole::bass},
        {"solo", MixRole::lead},      {"hats", MixRole::drums},    {"", MixRole::none},
        {"3", MixRole::none},         {"ΒASS", MixRole::none},  // a Greek capital beta
    };
    for (const Case& c : cases) EXPECT_EQ(mix_role_from_word(c.word), c.role) << c.word;
    // The way back gives one fixed word per role, so "Piano" read and written again becomes
    // "chords".
    EXPECT_EQ(mix_role_word(MixRole::chords), "chords");
    EXPECT_EQ(mix_role_word(MixRole::none), "");
    // Pins the text's length in bytes: an edit that makes it longer or shorter must change this
    // number too.
    EXPECT_EQ(mix_system_text().size(), 135u);
}

struct MixRolesFixture {
    Project project;
    // The analysis exists from the start, since without one no rows come out at all.
    MixState state = [] {
        MixState s;
        s.analysis.emplace();
        return s;
    }();

    // A track and its measure (centroid c, activity p).
    void add(std::string name, float c = 1000, float p = 0.5f, std::string kind = "synth") {
        Track t = track_new(std::move(name), TrackKind::Instrument, 0, nullptr);
        t.instrument_kind = std::move(kind);
        // The size is read before the track is pushed, so it is the index the track is about to
        // get; pushing first would make it one too high.
        TrackMeasure m{project.tracks.size(), t.serial, {}};
        m.measure.centroid_hz = c;
        m.measure.activity = p;
        state.analysis->tracks.push_back(m);
        project.tracks.push_back(std::move(t));
    }
    std::vector<MixRole> roles() const {
        std::vector<MixRole> out;
        for (const MixTrackRow& r : mix_track_rows(state, project)) out.push_back(r.role);
        return out;
    }
};

TEST(MixRoles, GuessFromNameKindAndMeasures) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        float c, p;
        std::string kind;
        MixRole role;
    };
    // A telling name beats the kind ("Choir Bass" of kind voice is bass), and the kind beats the
    // measures. Only "Track 3" of kind synth is left to them: 180 Hz gives bass, 3000 Hz at
    // activity 0.6 lead, but 3000 Hz at 0 fx. NaN ends as chords, like the middling 1200 Hz at
    // 0.5.
    const Case cases[] = {
        {"Lead Vox", 1000, 0.5f, "synth", MixRole::vocal},
        {"Pad FX", 1000, 0.5f, "synth", MixRole::fx},
        {"Pluck Lead", 1000, 0.5f, "synth", MixRole::chords},
        {"Bass Vocal", 1000, 0.5f, "synth", MixRole::bass},
        {"Kick 808", 1000, 0.5f, "synth", MixRole::drums},
        {"Sub", 1000, 0.5f, "synth", MixRole::chords},
        {"Sub Bass", 1000, 0.5f, "synth", MixRole::bass},
        {"Floor TOM 1", 1000, 0.5f, "synth", MixRole::drums},
        {"Anything", 1000, 0.5f, "drums", MixRole::drums},
        {"Choir Bass", 1000, 0.5f, "voice", MixRole::bass},
        {"Melody", 1000, 0.5f, "voice", MixRole::vocal},
        {"Track 3", 180, 0.5f, "synth", MixRole::bass},
        {"Track 3", 3000, 0.6f, "synth", MixRole::lead},
        {"Track 3", 1200, 0.2f, "synth", MixRole::fx},
        {"Track 3", 1200, 0.5f, "synth", MixRole::chords},
        {"Track 3", 0, 0, "synth", MixRole::fx},
        {"Track 3", nan, nan, "synth", MixRole::chords},
        {"Track 3", 3000, 0, "synth", MixRole::fx},
    };
    // All cases share one project, so rows of the same name must still find their own measures.
    MixRolesFixture f;
    std::vector<MixRole> wanted;
    for (const Case& c : cases) {
        f.add(c.name, c.c, c.p, c.kind);
        wanted.push_back(c.role);
    }
    EXPECT_EQ(f.roles(), wanted);
}

TEST(MixRoles, RowsFollowOverridesAndTheTracksStillThere) {
    MixRolesFixture f;
    f.add("Kick");
    f.add("Pad");
    f.add("Lead");
    f.project.tracks[1].level = 0.5f;
    f.project.tracks[1].pan = -0.25f;
    f.project.tracks[1].effects.push_back(*fx_create("Compressor", 48000));
    // Without this, the name "Kick" would give drums.
    f.state.overrides[0] = MixRole::other;
    auto rows = mix_track_rows(f.state, f.project);
    // Stops the test here on a wrong count, as the lines below index into the rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].role, MixRole::other);
    EXPECT_EQ(rows[1].name, "Pad");
    EXPECT_EQ(rows[1].level, 0.5f);
    EXPECT_EQ(rows[1].pan, -0.25f);
    EXPECT_TRUE(rows[1].has_compressor);
    EXPECT_FALSE(rows[1].has_eq);
    EXPECT_EQ(rows[1].serial, f.project.tracks[1].serial);

    // Removing the pad moves the lead to index 1: its measure follows it there.
    f.project.tracks.erase(f.project.tracks.begin() + 1);
    // Rows are a snapshot, so they are asked for again after the erase.
    rows = mix_track_rows(f.state, f.project);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Kick");
    EXPECT_EQ(rows[1].name, "Lead");
    EXPECT_EQ(rows[1].index, 1u);
    EXPECT_EQ(rows[1].serial, f.project.tracks[1].serial);

    // The last track removed: its measure gives no row, the rest keep their measured order.
    MixRolesFixture g;
    g.add("Pad");
    g.add("Kick");
    g.add("Lead");
    g.project.tracks.pop_back();
    EXPECT_EQ(g.roles(), (std::vector<MixRole>{MixRole::pad, MixRole::drums}));

    g.state.analysis.reset();
    EXPECT_TRUE(mix_track_rows(g.state, g.project).empty());
}

TEST(MixRoles, RolesFollowTheTrackTheyWereSetFor) {
    // Each case: roles set (by index) on Kick, Pad, Lead, Vox and index 9, then one track
    // removed; the roles of the rows afterwards.
    struct Case {
        std::size_t removed;
        std::vector<MixRole> want;
    };
    // The roles set differ from what most names suggest: Kick is set to bass, so bass in the first
    // row proves the override held and not the guess.
    const Case cases[] = {
        {0, {MixRole::fx, MixRole::lead, MixRole::vocal}},
        {1, {MixRole::bass, MixRole::lead, MixRole::vocal}},
        {3, {MixRole::bass, MixRole::fx, MixRole::lead}},
    };
    for (const Case& c : cases) {
        MixRolesFixture f;
        for (const char* name : {"Kick", "Pad", "Lead", "Vox"}) f.add(name);
        // Taken before the erase, while place i still holds the serial of track i.
        std::vector<std::uint64_t> serials;
        for (const Track& t : f.project.tracks) serials.push_back(t.serial);
        const MixRole set[] = {MixRole::bass, MixRole::fx, MixRole::lead, MixRole::vocal};
        for (std::size_t i = 0; i < 4; ++i) mix_set_override(f.state, i, set[i], serials);
        f.project.tracks.erase(f.project.tracks.begin() + static_cast<std::ptrdiff_t>(c.removed));
        EXPECT_EQ(f.roles(), c.want) << c.removed;
    }
    // A role set on an index no track held waits for a track there.
    MixRolesFixture g;
    g.add("Kick");
    // No serials are given and index 1 is still empty; "Strings" lands there next and takes the
    // pad role.
    mix_set_override(g.state, 1, MixRole::pad, {});
    g.add("Strings");
    EXPECT_EQ(g.roles(), (std::vector<MixRole>{MixRole::drums, MixRole::pad}));
}

TEST(MixRoles, ChainHelpers) {
    FxChain chain;
    chain.push_back(*fx_create("EQ", 48000));
    chain.push_back(*fx_create("Compressor", 48000));
    EXPECT_TRUE(fx_chain_has(chain, "EQ"));
    // Effect names match by exact case, unlike role words.
    EXPECT_FALSE(fx_chain_has(chain, "eq"));
    // Compares addresses: the slot found must be the one in the chain, not a copy.
    ASSERT_EQ(fx_chain_find(chain, "Compressor"), &chain[1]);
    EXPECT_EQ(fx_chain_find(chain, "Reverb"), nullptr);

    FxSlot& comp = chain[1];
    auto value = [&](std::string_view name) {
        for (const FxParamSpec& p : comp.params)
            if (p.name == name) return p.value;
        // Lies outside the 0 to 1 range that values are held to, so a missing name cannot pass for
        // a value.
        return -1.0f;
    };
    fx_slot_set_param_named(comp, "threshold", 1.7f);
    EXPECT_EQ(value("threshold"), 1.0f);
    fx_slot_set_param_named(comp, "ratio", -0.2f);
    EXPECT_EQ(value("ratio"), 0.0f);
    const float before = value("ratio");
    fx_slot_set_param_named(comp, "ratio", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(value("ratio"), before);
    // A copy, to show that an unknown name neither adds a parameter nor changes one.
    const auto params = comp.params;
    fx_slot_set_param_named(comp, "nothing", 0.3f);
    ASSERT_EQ(comp.params.size(), params.size());
    for (std::size_t i = 0; i < params.size(); ++i) EXPECT_EQ(comp.params[i].value, params[i].value);
}

}  // namespace
}  // namespace zunt::daw
