/*
 * Notes are first reduced to twelve pitch-class weights, which are correlated with a table of 24
 * centred key profiles built once and then only read. A single estimate takes the highest score
 * and measures its lead over the other keys. For a whole piece, key_path takes scores already made
 * for each bar, leans them towards the overall key, finds the cheapest sequence of keys going
 * forward, reads it back from the last bar and joins equal neighbours into regions.
 */
#include "theory/key_profiles.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::daw {
namespace {

constexpr std::array<double, 12> kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                  2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                  2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// The two branches undo each other: C major (0) gives 12 + 9 = 21, A minor, and 21 gives (9 + 3) %
// 12 = 0.
std::size_t relative_key(std::size_t index) {
    return index < 12 ? 12 + (index + 9) % 12 : (index - 12 + 3) % 12;
}

}  // namespace

double profile_correlation(std::span<const double, 12> a, std::span<const double, 12> b) {
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < 12; ++i) ma += a[i], mb += b[i];
    ma /= 12;
    mb /= 12;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        const double da = a[i] - ma, db = b[i] - mb;
        sxy += da * db;
        sxx += da * da;
        syy += db * db;
    }
    // A flat side would otherwise lead to a division by zero or by mere rounding noise.
    if (sxx <= 1e-12 || syy <= 1e-12) return 0;
    return sxy / std::sqrt(sxx * syy);
}

namespace {

// One key's profile as the correlation reads it: its values less their mean, and the sum of
// their squares, made once for each of the 24 keys by the same operations, in the same order,
// as `profile_correlation` would make them for that key.
struct CentredProfile {
    std::array<double, 12> deviation{};
    double squares = 0;
};

std::array<CentredProfile, 24> centred_key_profiles() {
    std::array<CentredProfile, 24> out{};
    for (std::size_t t = 0; t < 12; ++t)
        for (std::size_t m = 0; m < 2; ++m) {
            const auto& base = m == 0 ? kMajorProfile : kMinorProfile;
            std::array<double, 12> rotated{};
            // The base profile's first value lands on the tonic: for t = 7, base[0] goes to index
            // 7 and base[5] wraps to index 0.
            for (std::size_t k = 0; k < 12; ++k) rotated[(t + k) % 12] = base[k];
            double mean = 0;
            for (double x : rotated) mean += x;
            mean /= 12;
            CentredProfile& c = out[m * 12 + t];
            for (std::size_t i = 0; i < 12; ++i) {
                c.deviation[i] = rotated[i] - mean;
                c.squares += c.deviation[i] * c.deviation[i];
            }
        }
    return out;
}

}  // namespace

// Gives exactly what `profile_correlation` of the profile with each rotated key profile gives:
// the profile's own deviations are made once instead of 24 times.
KeyScores key_profile_scores(std::span<const double, 12> profile) {
    // Built on the first call and shared by all later ones; the language makes this initialisation
    // safe across threads.
    static const std::array<CentredProfile, 24> keys = centred_key_profiles();
    double mean = 0;
    for (double x : profile) mean += x;
    mean /= 12;
    std::array<double, 12> deviation{};
    double squares = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        deviation[i] = profile[i] - mean;
        squares += deviation[i] * deviation[i];
    }
    KeyScores scores{};
    if (squares <= 1e-12) return scores;
    for (std::size_t k = 0; k < 24; ++k) {
        double sxy = 0;
        for (std::size_t i = 0; i < 12; ++i) sxy += deviation[i] * keys[k].deviation[i];
        // Results match profile_correlation to the last bit only while the sums run in the same
        // order and the root is taken of the product; two separate roots would round differently.
        scores[k] = keys[k].squares <= 1e-12 ? 0 : sxy / std::sqrt(squares * keys[k].squares);
    }
    return scores;
}

KeyEstimate key_from_profile(std::span<const double, 12> profile) {
    const KeyScores scores = key_profile_scores(profile);
    std::size_t best = 0;
    for (std::size_t k = 1; k < 24; ++k)
        if (scores[k] > scores[best]) best = k;
    const std::size_t relative = relative_key(best);
    // Correlations go no lower than -1, so this start gives way to any higher score. If an
    // unrelated key ties with the best, the margin is 0.
    double runner_up = -1.0;
    for (std::size_t k = 0; k < 24; ++k)
        if (k != best && k != relative && scores[k] > runner_up) runner_up = scores[k];
    return {scores[best], best >= 12, static_cast<std::uint8_t>(best % 12),
            scores[best] - runner_up};
}

std::array<bool, 12> key_scale_mask(bool minor, std::uint8_t tonic) {
    static constexpr int kMajorSteps[] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int kMinorSteps[] = {0, 2, 3, 5, 7, 8, 10, 11};
    std::array<bool, 12> mask{};
    const std::span<const int> steps =
        minor ? std::span<const int>(kMinorSteps) : std::span<const int>(kMajorSteps);
    // Steps wrap past the octave: with tonic 9 in minor, step 11 marks (9 + 11) % 12 = 8.
    for (int s : steps) mask[static_cast<std::size_t>((tonic + s) % 12)] = true;
    return mask;
}

std::array<double, 12> note_key_profile(std::span<const NoteEvent> notes, double span) {
    std::array<double, 12> profile{};
    for (const NoteEvent& n : notes) {
        if (!std::isfinite(n.start) || !std::isfinite(n.length)) continue;
        const double begin = std::max(n.start, 0.0);
        // A NaN span means no upper limit, so the note keeps its own end.
        const double end =
            std::isnan(span) ? n.start + n.length : std::min(n.start + n.length, span);
        // Drops notes of zero or negative length and those wholly outside the range.
        if (!(end > begin)) continue;
        // The added 0.4 lets a note of velocity 0 still count. One beat at velocity 0.8 weighs
        // 1.2, or 2.16 below key 52; the limit of 4 beats applies after clipping and before the
        // bass factor.
        double weight = (static_cast<double>(n.velocity) + 0.4) * std::min(end - begin, 4.0);
        if (n.key < 52) weight *= 1.8;
        profile[n.key % 12] += weight;
    }
    return profile;
}

KeyEstimate key_from_notes(std::span<const NoteEvent> notes, double span) {
    return key_from_profile(note_key_profile(notes, span));
}

std::vector<KeyRegion> key_path(std::vector<KeyScores>& bar_scores, std::span<const bool> silent,
                                double span) {
    // The empty case has to return early, because bars - 1 further down would wrap around.
    const std::size_t bars = bar_scores.size();
    std::vector<KeyRegion> regions;
    if (bars == 0) return regions;
    std::array<double, 24> sums{};
    for (const KeyScores& s : bar_scores)
        for (std::size_t k = 0; k < 24; ++k) sums[k] += s[k];
    // The overall key is chosen from the sums before any bias is added. Here >= lets the last of
    // equal sums win, whereas key_from_profile keeps the first.
    std::size_t global = 0;
    for (std::size_t k = 1; k < 24; ++k)
        if (sums[k] >= sums[global]) global = k;
    const std::size_t relative = relative_key(global);
    for (std::size_t i = 0; i < bars; ++i)
        if (i >= silent.size() || !silent[i]) {
            // Bars beyond the end of silent count as sounding. The bias stays in the caller's
            // scores and shows in the region scores, so a second call on the same vector would add
            // it again.
            bar_scores[i][global] += 0.12;
            bar_scores[i][relative] += 0.06;
        }

    // cost[i][k] is the lowest cost of a path that ends in key k at bar i, and from[i][k] is that
    // path's key at bar i - 1.
    std::vector<std::array<double, 24>> cost(bars);
    std::vector<std::array<std::uint8_t, 24>> from(bars);
    for (std::size_t k = 0; k < 24; ++k) {
        cost[0][k] = -bar_scores[0][k];
        from[0][k] = static_cast<std::uint8_t>(k);
    }
    for (std::size_t i = 1; i < bars; ++i) {
        const auto& prev = cost[i - 1];
        // A switch costs the same between any two keys, so the cheapest previous key is the only
        // one worth switching from, and one search serves all 24 keys.
        const auto b =
            static_cast<std::size_t>(std::min_element(prev.begin(), prev.end()) - prev.begin());
        const double switch_cost = prev[b] + 1.0;
        const bool quiet = i < silent.size() && silent[i];
        for (std::size_t k = 0; k < 24; ++k) {
            double c = prev[k];
            from[i][k] = static_cast<std::uint8_t>(k);
            // Being strict, this keeps the current key on a tie. With prev[k] at -2.0 and prev[b]
            // at -3.5, switching costs -2.5 and wins; with prev[k] at -2.5 the key stays.
            if (switch_cost < prev[k]) {
                c = switch_cost;
                from[i][k] = static_cast<std::uint8_t>(b);
            }
            // A high score lowers the cost. A silent bar adds no evidence, so costs carry over,
            // limited to the cheapest plus 1.
            cost[i][k] = c - (quiet ? 0.0 : bar_scores[i][k]);
        }
    }
    std::vector<std::uint8_t> path(bars);
    const auto& last = cost[bars - 1];
    path[bars - 1] =
        static_cast<std::uint8_t>(std::min_element(last.begin(), last.end()) - last.begin());
    // Has to run from the last bar backwards, since each entry names only the key of the bar
    // before it.
    for (std::size_t i = bars - 1; i > 0; --i) path[i - 1] = from[i][path[i]];

    for (std::size_t i = 0; i < bars; ++i) {
        const std::size_t k = path[i];
        const double score = bar_scores[i][k];
        const bool minor = k >= 12;
        const auto tonic = static_cast<std::uint8_t>(k % 12);
        // Neighbouring bars in the same key extend one region, which keeps the highest score among
        // its bars.
        if (!regions.empty() && regions.back().minor == minor && regions.back().tonic == tonic) {
            regions.back().end = 4.0 * static_cast<double>(i + 1);
            regions.back().score = std::max(regions.back().score, score);
        } else {
            regions.push_back({4.0 * static_cast<double>(i), 4.0 * static_cast<double>(i + 1),
                               score, minor, tonic});
        }
    }
    // At least one bar was handled, so a last region exists. One bar ends at beat 4: a span of 9
    // moves that to 9, while a span of 2 leaves it.
    regions.back().end = std::max(regions.back().end, span);
    return regions;
}

}  // namespace zunt::daw
