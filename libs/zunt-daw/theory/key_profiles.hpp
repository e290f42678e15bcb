#pragma once
// Key finding on pitch-class profiles (twelve weights, C = 0): scores against the 24 major and
// minor keys with the Krumhansl-Kessler profiles, the key of a profile or of a note list with its
// margin over the runner-up, the scale of a key, and a piece followed bar by bar into key regions
// by a path through the 24 keys that switches only when the evidence outweighs a fixed cost.
// Key index t < 12 is the major key on tonic t, 12 + t the minor key on t.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "theory/note_events.hpp"

namespace zunt::daw {

using KeyScores = std::array<double, 24>;

struct KeyEstimate {
    double score = 0;  // the best correlation
    bool minor = false;
    std::uint8_t tonic = 0;  // pitch class
    double margin = 0;       // score minus the best of the keys that count as runner-up
};

struct KeyRegion {
    double start = 0;  // beats
    double end = 0;
    double score = 0;
    bool minor = false;
    std::uint8_t tonic = 0;
};

// Pearson correlation; 0 when either side has no variance (sum of squares up to 1e-12).
double profile_correlation(std::span<const double, 12> a, std::span<const double, 12> b);
// The correlations with the 12 rotations of the major profile, then of the minor profile.
KeyScores key_profile_scores(std::span<const double, 12> profile);

// The best key of a profile (the first of equal scores); the margin leaves out the best key's
// relative key, and the runner-up never counts below -1.
KeyEstimate key_from_profile(std::span<const double, 12> profile);
// The pitch classes of the key's scale: major 0 2 4 5 7 9 11 above the tonic, minor 0 2 3 5 7 8
// 10 and the raised seventh 11.
std::array<bool, 12> key_scale_mask(bool minor, std::uint8_t tonic);

// The pitch-class weights of notes on one time line: each note weighs (velocity + 0.4) × its
// beats inside 0..span (at most 4), 1.8 times below key 52. Notes whose start or length is not
// finite are left out.
std::array<double, 12> note_key_profile(std::span<const NoteEvent> notes, double span);
// The key of those weights.
KeyEstimate key_from_notes(std::span<const NoteEvent> notes, double span);

// The key regions of bars of 4 beats. `bar_scores` (changed in place: the global key and its
// relative are biased in sounding bars) and `silent` hold one entry per bar, at least one; the
// last region reaches at least `span`.
std::vector<KeyRegion> key_path(std::vector<KeyScores>& bar_scores, std::span<const bool> silent,
                                double span);

}  // namespace zunt::daw
