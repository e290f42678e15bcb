/*
 * Checks the parameter table against a listing kept as text, then the rules for reading and
 * setting values through a parameter map. The listing is parsed row by row and compared with the
 * table in index order, so a reordered, added or altered row fails. The other tests start from an
 * empty or default map and follow a value through setting, clamping, erasing and falling back.
 */
#include "zunt/body/params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace zunt::body {
namespace {

// The table as the documentation lists it, one "name default min max group" row a line, in
// index order; both listings of the table agree with it.
constexpr const char* kListed = R"(height 1.7 0.8 2.4 body
build 1 0.6 1.6 body
arm_span 1 0.8 1.25 body
head_scale 1 0.7 1.4 body
seal 3 1 8 body
sr 22050 8000 96000 sim
steps 800 50 40000 sim
margin 16 8 40 sim
up 2 1 4 sim
c_air 343 100 2000 medium
c_body 1 0.5 4 medium
rho_body 4 0.2 12 medium
damping 0.002 0 0.2 medium
sponge 8 2 24 medium
mic_sep 0.18 0.02 0.6 mic
mic_dist 0.15 0.02 1 mic
tension 0.5 0 5 membrane
coupling 1 0 5 membrane
threshold 0 -2 3 membrane
stiffness 1 0.01 10 membrane
relief 0.008 0 0.06 membrane
mem_time 3 0.2 20 membrane
mem_every 8 1 64 membrane
reinit_every 20 1 200 membrane
band 6 3 16 membrane
drive_mode 1 0 1 membrane
drive_tau 0.01 0.0005 0.5 membrane
iso 0 -0.05 0.05 mesh
smooth 3 0 30 mesh
decimate 0 0 0.1 mesh
wav_bits 16 16 32 audio
wav_gain 0.9 0.05 1 audio
wav_repeat 4 1 32 audio
wav_gap 0.25 0 2 audio
crease_mode 0 0 1 detail
crease_levels 3 1 6 detail
crease_tol 2 0.5 10 detail
crease_min 60 20 400 detail
crease_depth 3.5 0 10 detail
crease_width 5 1 20 detail
noise_amp 1.2 0 5 detail
noise_freq 60 10 300 detail
detail_level 1 0 2 detail
sig_dur 0.5 0.1 2 listen
sig_sr 16000 8000 32000 listen
sig_rho 40 1 200 listen
sig_excite 1 0 2 listen
)";

TEST(BodyParams, TableMatchesTheListingRowByRow) {
    std::istringstream in(kListed);
    const auto table = body_param_table();
    ASSERT_EQ(table.size(), 47u);
    std::size_t i = 0;
    std::string name, group;
    double def, lo, hi;
    while (in >> name >> def >> lo >> hi >> group) {
        // Stops the test before a listing longer than the table would index past its end.
        ASSERT_LT(i, table.size());
        SCOPED_TRACE(name);
        EXPECT_EQ(table[i].name, name);
        EXPECT_EQ(table[i].def, def);
        EXPECT_EQ(table[i].min, lo);
        EXPECT_EQ(table[i].max, hi);
        EXPECT_EQ(table[i].group, group);
        ++i;
    }
    // A malformed number ends the loop just as the end of the text does, so without this count a
    // listing cut short would pass.
    EXPECT_EQ(i, 47u);
}

TEST(BodyParams, ReadsFallBackToTheDefaultThenZero) {
    BodyParams empty;
    EXPECT_EQ(body_params_get(empty, "height"), 1.7);
    EXPECT_EQ(body_params_get(empty, "margin"), 16);
    // Names are case-sensitive: "Height" matches no row, so it reads as 0 and not as 1.7.
    EXPECT_EQ(body_params_get(empty, "Height"), 0);
    EXPECT_EQ(body_params_get(empty, "volume"), 0);
    BodyParams p = body_params_default();
    EXPECT_EQ(p.size(), 47u);
    // The map iterates in name order, not table order: the table starts with height.
    EXPECT_EQ(p.begin()->first, "arm_span");
    ASSERT_TRUE(body_params_set(p, "sr", 44100));
    EXPECT_EQ(body_params_get(p, "sr"), 44100);
    // With its entry gone, sr reads as the table's 22050 again, not as the 44100 set before.
    p.erase("sr");
    EXPECT_EQ(body_params_get(p, "sr"), 22050);
}

// Finite values go to the nearer limit, so height 9 is stored as 2.4 and -9 as 0.8. An infinity
// does not: steps set to infinity gives the default 800, not the maximum 40000.
TEST(BodyParams, SettingClampsAndReplacesNonFiniteByTheDefault) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double value;
        bool accepted;
        double stored;
    } cases[] = {
        {"height", 9, true, 2.4},       {"height", -9, true, 0.8},
        {"height", NAN, true, 1.7},     {"steps", inf, true, 800},
        {"threshold", -1.5, true, -1.5}, {"iso", -inf, true, 0},
        {"Height", 2, false, 0},         {"", 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BodyParams p;
        EXPECT_EQ(body_params_set(p, c.name, c.value), c.accepted);
        // A refused name must leave no entry behind, so the map stays empty.
        EXPECT_EQ(p.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(p.at(c.name), c.stored);
        }
    }
}

}  // namespace
}  // namespace zunt::body
