#include "theory/key_profiles.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "theory/seeded_rng.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

using Profile = std::array<double, 12>;

Profile weights(std::initializer_list<std::pair<int, double>> pcs) {
    Profile p{};
    for (const auto& [pc, w] : pcs) p[static_cast<std::size_t>(pc)] = w;
    return p;
}

// The scores of a bar whose profile is the major key profile on `tonic` (score 1 for that key).
KeyScores major_bar(int tonic) {
    static constexpr double kMajor[] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                        2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
    Profile p{};
    for (int k = 0; k < 12; ++k) p[static_cast<std::size_t>((tonic + k) % 12)] = kMajor[k];
    return key_profile_scores(p);
}

TEST(KeyProfiles, ScoresAndCorrelation) {
    const KeyScores ceg = key_profile_scores(weights({{0, 1}, {4, 1}, {7, 1}}));
    EXPECT_EQ(std::max_element(ceg.begin(), ceg.end()) - ceg.begin(), 0);
    for (double s : key_profile_scores(Profile{})) EXPECT_EQ(s, 0);
    const Profile flat = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(profile_correlation(flat, weights({{0, 1}})), 0);
    const Profile a = weights({{0, 2}, {3, 1}, {9, 5}});
    EXPECT_NEAR(profile_correlation(a, a), 1, 1e-15);
    Profile neg{};
    for (std::size_t i = 0; i < 12; ++i) neg[i] = -a[i];
    EXPECT_NEAR(profile_correlation(a, neg), -1, 1e-15);
}

// The scores made with each key's deviations kept equal, bit for bit, a correlation with each
// rotated key profile made afresh.
TEST(KeyProfiles, ScoresEqualCorrelationWithEachRotation) {
    static constexpr double kMajor[] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                        2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
    static constexpr double kMinor[] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                        2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
    SeededRng rng = seeded_rng_new(7);
    for (int round = 0; round < 300; ++round) {
        Profile p{};
        for (double& w : p) w = rng_pick(rng, 3) == 0 ? 0 : rng_next_unit(rng) * 40;
        if (round == 0) p = Profile{};
        const KeyScores scores = key_profile_scores(p);
        for (std::size_t k = 0; k < 24; ++k) {
            Profile rotated{};
            for (std::size_t i = 0; i < 12; ++i)
                rotated[(k % 12 + i) % 12] = k < 12 ? kMajor[i] : kMinor[i];
            ASSERT_EQ(std::bit_cast<std::uint64_t>(scores[k]),
                      std::bit_cast<std::uint64_t>(profile_correlation(p, rotated)))
                << "round " << round << " key " << k;
        }
    }
}

TEST(KeyPath, RegionsSwitchingAndSilence) {
    const bool sounding[8] = {};
    std::vector<KeyScores> one{major_bar(7)};
    auto r = key_path(one, std::span(sounding, 1), 2);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tonic, 7);
    EXPECT_EQ(r[0].end, 4);
    std::vector<KeyScores> one_long{major_bar(7)};
    EXPECT_EQ(key_path(one_long, std::span(sounding, 1), 9)[0].end, 9);

    // Three bars in C, then one bar for G: its advantage is below the switching cost.
    std::vector<KeyScores> bars{major_bar(0), major_bar(0), major_bar(0), major_bar(7)};
    r = key_path(bars, std::span(sounding, 4), 16);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tonic, 0);
    EXPECT_FALSE(r[0].minor);
    // Five bars in C and four for G make two regions: each side's evidence beats the cost.
    std::vector<KeyScores> moved(5, major_bar(0));
    moved.insert(moved.end(), 4, major_bar(7));
    const bool nine[9] = {};
    r = key_path(moved, nine, 20);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].tonic, 0);
    EXPECT_EQ(r[1].tonic, 7);
    EXPECT_EQ(r[1].start, 20);
    EXPECT_EQ(r[1].end, 36);

    // Silent bars in the middle add no evidence: the key holds through them.
    const bool silent[5] = {false, true, true, true, false};
    std::vector<KeyScores> gaps{major_bar(2), KeyScores{}, KeyScores{}, KeyScores{}, major_bar(2)};
    r = key_path(gaps, silent, 20);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tonic, 2);

    // All sums equal: the highest index (B minor) is the global key and takes the bias.
    std::vector<KeyScores> even{KeyScores{}};
    r = key_path(even, std::span(sounding, 1), 4);
    EXPECT_TRUE(r[0].minor);
    EXPECT_EQ(r[0].tonic, 11);
    EXPECT_DOUBLE_EQ(r[0].score, 0.12);
    EXPECT_DOUBLE_EQ(even[0][2], 0.06);  // its relative, D major
}

TEST(KeyFromNotes, CasesOfTheEstimate) {
    const std::vector<NoteEvent> c_only{{0, 1, 0.8f, 60}};
    const KeyEstimate c = key_from_notes(c_only, 4);
    EXPECT_FALSE(c.minor);
    EXPECT_EQ(c.tonic, 0);
    EXPECT_NEAR(c.score, 0.6845, 5e-5);
    EXPECT_NEAR(c.margin, 0.0003, 5e-5);

    const KeyEstimate none = key_from_notes({}, 4);
    EXPECT_EQ(none.tonic, 0);
    EXPECT_FALSE(none.minor);
    EXPECT_EQ(none.score, 0);
    EXPECT_EQ(none.margin, 0);
    const std::vector<NoteEvent> outside{{5, 1, 1, 62}, {-3, 2, 1, 64}};
    EXPECT_EQ(key_from_notes(outside, 4).score, 0);

    auto same = [](const std::vector<NoteEvent>& a, const std::vector<NoteEvent>& b) {
        const KeyEstimate x = key_from_notes(a, 100), y = key_from_notes(b, 100);
        return x.tonic == y.tonic && x.minor == y.minor && std::fabs(x.score - y.score) < 1e-12 &&
               std::fabs(x.margin - y.margin) < 1e-12;
    };
    EXPECT_TRUE(same({{0, 10, 1, 60}, {0, 4, 1, 67}}, {{0, 4, 1, 60}, {0, 4, 1, 67}}));
    EXPECT_FALSE(same({{0, 3, 1, 60}, {0, 4, 1, 67}}, {{0, 4, 1, 60}, {0, 4, 1, 67}}));
    EXPECT_TRUE(same({{0, 1, 1, 51}, {0, 1.8, 1, 64}}, {{0, 1.8, 1, 63}, {0, 1.8, 1, 64}}));
    EXPECT_TRUE(same({{0, 1, 1, 52}, {0, 1, 1, 67}}, {{0, 1, 1, 64}, {0, 1, 1, 67}}));
    // Begin at 0 and end at the span.
    EXPECT_TRUE(same({{-2, 4, 1, 60}, {0, 2, 1, 67}}, {{0, 2, 1, 60}, {0, 2, 1, 67}}));
    // A note without a finite start or length is left out.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(same({{nan, 1, 1, 61}, {0, 1, 1, 60}}, {{0, 1, 1, 60}}));
    EXPECT_TRUE(same({{0, INFINITY, 1, 61}, {0, 1, 1, 60}}, {{0, 1, 1, 60}}));
}

TEST(KeyFromProfile, MarginLeavesOutTheRelativeKey) {
    const Profile ceg = weights({{0, 1}, {4, 1}, {7, 1}, {9, 0.9}});
    const KeyScores s = key_profile_scores(ceg);
    const KeyEstimate e = key_from_profile(ceg);
    ASSERT_EQ(e.tonic, 0);
    double runner = -1;
    for (std::size_t k = 1; k < 24; ++k)
        if (k != 21) runner = std::max(runner, s[k]);
    EXPECT_DOUBLE_EQ(e.margin, s[0] - runner);

    // C major and its relative A minor score exactly alike (index 5, F major, is third): C major
    // wins, and the margin is taken over F major, not over the tie.
    const Profile tie = {12.902555120255915, 3.9694620385249566, 6.7978408925683285,
                         4.012353411456033,  9.58525406956269,   8.172850375187426,
                         4.454055643117279,  8.671944009481708,  4.946796352560913,
                         10.842797924268964, 4.153470348187751,  6.035654812011739};
    const KeyScores ts = key_profile_scores(tie);
    ASSERT_EQ(ts[0], ts[21]);
    const KeyEstimate te = key_from_profile(tie);
    EXPECT_FALSE(te.minor);
    EXPECT_EQ(te.tonic, 0);
    EXPECT_EQ(te.score, ts[0]);
    EXPECT_EQ(te.margin, ts[0] - ts[5]);
    EXPECT_NEAR(te.margin, 0.2877, 1e-4);
    // Without variance every score is 0: C major, margin 0.
    const KeyEstimate flat = key_from_profile(Profile{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    EXPECT_EQ(flat.tonic, 0);
    EXPECT_FALSE(flat.minor);
    EXPECT_EQ(flat.margin, 0);

    const auto a_minor = key_scale_mask(true, 9);
    std::vector<int> on;
    for (int pc = 0; pc < 12; ++pc)
        if (a_minor[static_cast<std::size_t>(pc)]) on.push_back(pc);
    EXPECT_EQ(on, (std::vector<int>{0, 2, 4, 5, 7, 8, 9, 11}));
    const auto c_major = key_scale_mask(false, 0);
    EXPECT_EQ(std::count(c_major.begin(), c_major.end(), true), 7);
    EXPECT_FALSE(c_major[1]);
}

// The 24 scores of 1,000 random profiles beside numpy's corrcoef on the same profiles and the
// rotated key profiles (Debian's python3-numpy; skipped without it).
class NumpyPeer : public TempDirTest {};

TEST_F(NumpyPeer, ScoresEqualCorrcoef) {
    if (run_command_output("/usr/bin/python3 -c 'import numpy' 2>/dev/null").second != 0)
        GTEST_SKIP() << "python3-numpy is not installed";
    std::vector<Profile> profiles;
    SeededRng rng = seeded_rng_new(24);
    std::string rows;
    for (int i = 0; i < 1000; ++i) {
        Profile p{};
        const double scale = i % 3 == 0 ? 1e-3 : i % 3 == 1 ? 1 : 1e4;
        for (double& w : p) w = rng_pick(rng, 4) == 0 ? 0 : rng_next_unit(rng) * scale;
        p[static_cast<std::size_t>(i % 12)] += scale;  // never flat
        profiles.push_back(p);
        for (double w : p) rows += fmt::format("{} ", w);
        rows += '\n';
    }
    {
        std::ofstream(path("profiles.txt")) << rows;
        std::ofstream(path("peer.py")) << R"(import sys
import numpy as np
major = np.array([6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88])
minor = np.array([6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17])
for row in np.loadtxt(sys.argv[1]).reshape(-1, 12):
    scores = [np.corrcoef(row, np.roll(ref, t))[0, 1] for ref in (major, minor) for t in range(12)]
    print(" ".join(repr(float(s)) for s in scores))
)";
    }
    const auto [out, status] = run_command_output("/usr/bin/python3 '" + path("peer.py") + "' '" +
                                                  path("profiles.txt") + "'");
    ASSERT_EQ(status, 0) << out;
    std::istringstream theirs(out);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const KeyScores ours = key_profile_scores(profiles[i]);
        for (std::size_t k = 0; k < 24; ++k) {
            double want = 0;
            ASSERT_TRUE(theirs >> want) << "profile " << i;
            ASSERT_NEAR(ours[k], want, 1e-12) << "profile " << i << ", key " << k;
        }
    }
}

}  // namespace
}  // namespace zunt::daw
