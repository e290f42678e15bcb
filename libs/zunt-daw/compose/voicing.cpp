/*
 * Voices chords within a key range and ranks the chords that may come next. Voicing starts from
 * root position when nothing sounded before, and otherwise settles each chord tone on its cheapest
 * octave relative to the previous keys. Two filters gather context at a beat: the keys still held
 * there and the chords that began earlier. Ranking scores the seven scale degrees from a
 * transition table, lowers recently heard roots, adds borrowed chords in major, then sorts and
 * cuts. The functions share no mutable state.
 */
#include "compose/voicing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zunt::daw {
namespace {

// Rows: degree of the chord before; columns: the candidate's degree.
// clang-format off
constexpr std::array<std::array<double, 7>, 7> kMajorTransitions = {{
    {0.10, 0.60, 0.35, 0.90, 0.90, 0.75, 0.10},
    {0.20, 0.05, 0.10, 0.40, 1.00, 0.30, 0.30},
    {0.10, 0.40, 0.05, 0.70, 0.30, 0.80, 0.05},
    {0.70, 0.50, 0.10, 0.05, 0.90, 0.30, 0.10},
    {1.00, 0.10, 0.20, 0.50, 0.05, 0.60, 0.10},
    {0.30, 0.80, 0.30, 0.80, 0.70, 0.05, 0.05},
    {1.00, 0.10, 0.40, 0.10, 0.10, 0.30, 0.05},
}};
// Read the same way as the major table. The diagonal stays at 0.05 to 0.10 in both, so repeating a
// chord scores low.
constexpr std::array<std::array<double, 7>, 7> kMinorTransitions = {{
    {0.10, 0.20, 0.60, 0.80, 0.70, 0.85, 0.85},
    {0.30, 0.05, 0.10, 0.30, 1.00, 0.10, 0.20},
    {0.40, 0.10, 0.05, 0.60, 0.40, 0.80, 0.60},
    {0.70, 0.10, 0.30, 0.05, 0.90, 0.40, 0.60},
    {1.00, 0.10, 0.20, 0.30, 0.05, 0.70, 0.10},
    {0.50, 0.10, 0.50, 0.70, 0.60, 0.05, 0.90},
    {0.90, 0.10, 0.80, 0.40, 0.40, 0.60, 0.05},
}};
// clang-format on
constexpr std::array<double, 7> kOpeningScores = {1.0, 0.3, 0.3, 0.5, 0.5, 0.3, 0.3};

constexpr std::uint8_t kMajorQuality = 0, kMinorQuality = 1, kDimQuality = 2, kAugQuality = 3;

// Takes semitones above the root. A third other than 4 is treated as minor, and a fifth other than
// 8 or 6 as perfect: 3 and 6 give diminished.
std::uint8_t triad_quality(int third, int fifth) {
    if (third == 4) return fifth == 8 ? kAugQuality : kMajorQuality;
    return fifth == 6 ? kDimQuality : kMinorQuality;
}

}  // namespace

std::vector<std::uint8_t> voice_chord(std::uint8_t root, std::uint8_t quality,
                                      std::span<const std::uint8_t> previous_keys, std::uint8_t low,
                                      std::uint8_t high) {
    std::vector<std::uint8_t> keys;
    if (low > high) return keys;
    const ChordQuality& q = chord_qualities()[quality];
    const int rootpc = root % 12;
    if (previous_keys.empty()) {
        // The remainder of a negative number is negative in C++, hence the second wrap: root class
        // 0 with low 50 gives -2, then 10, so the base is 60.
        const int base = low + ((rootpc - low) % 12 + 12) % 12;
        for (std::size_t i = 0; i < q.tones; ++i) {
            const int key = base + q.intervals[i];
            if (key <= high) keys.push_back(static_cast<std::uint8_t>(key));
        }
    } else {
        double mean = 0;
        for (std::uint8_t k : previous_keys) mean += k;
        mean /= static_cast<double>(previous_keys.size());
        for (std::size_t i = 0; i < q.tones; ++i) {
            // Folds the tone into one octave, so that the loop below can try it in each octave of
            // the range.
            const int pc = (rootpc + q.intervals[i]) % 12;
            int best = -1;
            double best_cost = std::numeric_limits<double>::infinity();
            // An int counter can step past 255, so the loop ends even when `high` is the largest
            // byte.
            for (int k = low + ((pc - low) % 12 + 12) % 12; k <= high; k += 12) {
                int nearest = std::numeric_limits<int>::max();
                for (std::uint8_t p : previous_keys) nearest = std::min(nearest, std::abs(p - k));
                const double cost = nearest + 0.15 * std::abs(k - mean);
                // Keys are tried upward, so the strict comparison keeps the lower of two equal
                // costs.
                if (cost < best_cost) {
                    best_cost = cost;
                    best = k;
                }
            }
            // `best` stays -1 when the tone has no key in the range, as G between 60 and 64. Tones
            // an octave apart settle on the same key, which is kept once.
            if (best >= 0 && std::find(keys.begin(), keys.end(), best) == keys.end())
                keys.push_back(static_cast<std::uint8_t>(best));
        }
        // Tones are placed in chord order, not by height: C, E, G after 52, 55, 60 land on 60, 52,
        // 55.
        std::sort(keys.begin(), keys.end());
    }
    return keys;
}

std::vector<std::uint8_t> held_keys_at(std::span<const Note> notes, double beat) {
    std::vector<std::uint8_t> keys;
    // The margins absorb small timing offsets. At beat 4 a note from 2 to 3.96 still counts as
    // held, while one starting at 3.995 belongs to the beat itself.
    for (const Note& n : notes)
        if (n.start < beat - 0.01 && n.start + n.length > beat - 0.05) keys.push_back(n.key);
    return keys;
}

std::vector<Chord> chords_before_beat(std::span<const Chord> chords, double beat) {
    std::vector<Chord> before;
    // Input order must survive, because next_chord_suggestions reads the last four entries as the
    // most recent.
    for (const Chord& c : chords)
        if (c.start < beat - 0.01) before.push_back(c);
    return before;
}

std::vector<ChordSuggestion> next_chord_suggestions(bool minor, std::uint8_t tonic,
                                                    const std::optional<Chord>& chord_before,
                                                    std::span<const Chord> chords_before) {
    const auto degrees = scale_degrees(minor);
    const Key key{static_cast<std::uint8_t>(tonic % 12), minor};
    std::array<int, 7> pcs{};
    for (std::size_t d = 0; d < 7; ++d) pcs[d] = (key.tonic + degrees[d]) % 12;
    // Stays empty without a chord before or when its root is off the scale; the opening scores
    // then apply. The chord's quality is not compared.
    std::optional<std::size_t> before;
    if (chord_before) {
        for (std::size_t d = 0; d < 7; ++d)
            if (pcs[d] == chord_before->root % 12) before = d;
    }
    const auto& table = minor ? kMinorTransitions : kMajorTransitions;
    // The size test keeps the unsigned subtraction from wrapping on lists shorter than four.
    const std::size_t recent_from = chords_before.size() > 4 ? chords_before.size() - 4 : 0;

    std::vector<ChordSuggestion> out;
    for (std::size_t d = 0; d < 7; ++d) {
        // Stacks thirds within the scale; adding 12 covers degrees that wrap past the octave. The
        // seventh degree of major gets 2 - 11 + 12 = 3 and 5 - 11 + 12 = 6, a diminished triad.
        const int third = (degrees[(d + 2) % 7] - degrees[d] + 12) % 12;
        const int fifth = (degrees[(d + 4) % 7] - degrees[d] + 12) % 12;
        // The fifth degree in minor is forced to major, so A minor offers E major.
        const std::uint8_t quality = minor && d == 4 ? kMajorQuality : triad_quality(third, fifth);
        double score = before ? table[*before][d] : kOpeningScores[d];
        // Repeats add up and may push a score below zero: V after V starts at 0.05 and ends at
        // -0.07 with one recent V.
        for (std::size_t c = recent_from; c < chords_before.size(); ++c)
            if (chords_before[c].root % 12 == pcs[d]) score -= 0.12;
        const auto root = static_cast<std::uint8_t>(pcs[d]);
        out.push_back({roman_numeral(quality, root, key), quality, root, score});
    }
    if (!minor) {
        // Roots on the tonic or five semitones above it give the borrowed chords their full score,
        // others half. Recent roots do not lower these scores.
        const bool from_home = chord_before && (chord_before->root % 12 == key.tonic ||
                                                chord_before->root % 12 == (key.tonic + 5) % 12);
        struct Borrowed {
            int offset;
            std::uint8_t quality;
            double near, far;
        };
        constexpr Borrowed kBorrowed[] = {{10, kMajorQuality, 0.45, 0.225},
                                          {8, kMajorQuality, 0.3, 0.15},
                                          {5, kMinorQuality, 0.38, 0.19}};
        for (const Borrowed& b : kBorrowed) {
            const auto root = static_cast<std::uint8_t>((key.tonic + b.offset) % 12);
            out.push_back(
                {roman_numeral(b.quality, root, key), b.quality, root, from_home ? b.near : b.far});
        }
    }
    // Stability keeps insertion order among equal scores, such as IV and V at 0.5 in an opening.
    std::stable_sort(
        out.begin(), out.end(),
        [](const ChordSuggestion& a, const ChordSuggestion& b) { return a.score > b.score; });
    // Major has ten candidates and loses its two lowest; minor has seven and keeps them.
    if (out.size() > 8) out.resize(8);
    return out;
}

}  // namespace zunt::daw
