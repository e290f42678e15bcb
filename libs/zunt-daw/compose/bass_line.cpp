/*
 * Turns a chord plan into bass notes, appended chord by chord. Each pass places the chord's root
 * in the octave that starts at range_low, derives the fifth, octave and third from it and looks
 * ahead to the next root. One pattern branch, chosen once for the whole part, then writes the
 * notes at beat offsets from the chord's start. The branches share the caller's generator, so
 * adding, dropping or moving a draw changes what later chords play as well.
 */
#include <cmath>
#include <string_view>

#include "compose/part_generator.hpp"

namespace zunt::daw {
namespace {

// The key from `low` to low + 11 with the pitch class `pc`.
int bass_key_above(int low, int pc) {
    // The first % can be negative in C++, so 12 is added before the second: low 28 and pc 0 give
    // -4, then 8, hence key 36.
    return low + ((pc - low) % 12 + 12) % 12;
}

int bass_pitch_class(int key) {
    return (key % 12 + 12) % 12;
}

// The chromatic step into the next root: a side chosen by a draw, moved to the other side with
// probability 0.6 when it falls off the key's first five steps (without a second test).
int walking_approach(const PartSpec& wanted, int next_root, SeededRng& rng) {
    // One draw picks the side; a second is taken only when that side fails the test. For next_root
    // 36 in C major, d = 1 gives 37 with pc 1, so a second draw of 0.4 or more moves the approach
    // to 35.
    const int d = rng_next_unit(rng) >= 0.5 ? 1 : -1;
    int a = next_root + d;
    const int tonic = wanted.key.tonic % 12;
    const int pc = bass_pitch_class(a - tonic);
    const int third = wanted.key.minor ? 3 : 4;
    const bool in_key = pc == 0 || pc == 2 || pc == third || pc == 5 || pc == 7;
    if (!in_key && rng_next_unit(rng) >= 0.4) a = next_root - d;
    return std::clamp(a, 0, 127);
}

std::string_view bass_word(const PartSpec& wanted) {
    // A pattern in the settings overrides the density, which alone can only lead to rolling, sub
    // or root; exactly 0.65 and exactly 0.3 both give root.
    if (!wanted.pattern.empty()) return wanted.pattern;
    if (wanted.density > 0.65) return "rolling";
    if (wanted.density < 0.3) return "sub";
    return "root";
}

}  // namespace

std::vector<NoteEvent> bass_line_notes(const PartSpec& wanted, std::span<const PlannedChord> plan,
                                       SeededRng& rng) {
    std::vector<NoteEvent> out;
    const std::string_view word = bass_word(wanted);
    const int lo = wanted.range_low;
    for (std::size_t e = 0; e < plan.size(); ++e) {
        const double s = plan[e].start;
        const double len = plan[e].length;
        const Chord& chord = plan[e].chord;
        const ChordQuality& q = chord_quality_of(chord);
        const int r = bass_key_above(lo, chord.root % 12);
        const int f = r + 7;
        const int o = r + 12;
        bool minor_third = false;
        // An interval of exactly 3 among the chord's tones makes the walking third minor;
        // otherwise it is 4 semitones.
        for (std::size_t i = 0; i < q.tones; ++i) minor_third |= q.intervals[i] == 3;
        const int t = r + (minor_third ? 3 : 4);
        // The last chord has no successor, so its approach notes aim at its own root.
        const int next = e + 1 < plan.size() ? bass_key_above(lo, plan[e + 1].chord.root % 12) : r;

        if (word == "sub") {
            push_midi_note(out, s, 0.97 * len, 0.85f, r);
        } else if (word == "octave") {
            const std::uint64_t n = chord_count(2 * len);
            for (std::uint64_t i = 0; i < n; ++i)
                push_midi_note(out, s + 0.5 * static_cast<double>(i), 0.45,
                               i % 2 == 0 ? 0.9f : 0.7f, i % 2 == 0 ? r : o);
        } else if (word == "offbeat") {
            const std::uint64_t n = chord_count(len);
            for (std::uint64_t k = 0; k < n; ++k)
                push_midi_note(out, s + static_cast<double>(k) + 0.5, 0.45, 0.9f, r);
        } else if (word == "rolling") {
            const std::uint64_t n = chord_count(4 * len);
            for (std::uint64_t j = 0; j < n; ++j) {
                if (j % 4 == 0) continue;
                int key = r;
                // Only the last quarter-beat step of each four beats (j = 15, 31) takes a draw,
                // because && stops before the generator at the other steps.
                if (j % 16 == 15 && rng_next_unit(rng) < 0.4) key = f;
                push_midi_note(out, s + 0.25 * static_cast<double>(j), 0.2,
                               j % 4 == 2 ? 0.95f : 0.78f, key);
            }
        } else if (word == "walking") {
            const std::uint64_t n = chord_count(len);
            if (n >= 1) push_midi_note(out, s, 0.9, 0.9f, r);
            for (std::uint64_t b = 1; b < n; ++b) {
                int key = r;
                switch (b % 4) {
                    case 1: key = t; break;
                    case 2: key = f; break;
                    case 3: key = walking_approach(wanted, next, rng); break;
                    default: break;
                }
                push_midi_note(out, s + static_cast<double>(b), 0.9, 0.75f, key);
            }
        } else if (word == "synco") {
            // Rounding up lets a partial group begin: 6 beats make 2 groups, and the second, at g
            // = 4, keeps its hits at 4, 4.75 and 5.5 and loses those at 6.5 and 7.5.
            const std::uint64_t groups = chord_count(std::ceil(len / 4));
            for (std::uint64_t k = 0; k < groups; ++k) {
                const double g = 4.0 * static_cast<double>(k);
                // Both draws come before the hits are tested against len, so a group cut short
                // uses as many as a full one.
                const double u1 = rng_next_unit(rng);
                const double u2 = rng_next_unit(rng);
                struct Hit {
                    double at, length;
                    float velocity;
                    int key;
                };
                const Hit hits[] = {{0, 0.7, 0.9f, r},
                                    {0.75, 0.7, 0.7f, r},
                                    {1.5, 0.45, 0.8f, u1 < 0.3 ? f : r},
                                    {2.5, 0.7, 0.85f, r},
                                    {3.5, 0.4, 0.7f, u2 < 0.3 ? o : r}};
                for (const Hit& h : hits)
                    if (g + h.at < len)
                        push_midi_note(out, s + g + h.at, h.length, h.velocity, h.key);
            }
        } else {  // "root" and any word not listed
            const std::uint64_t n = chord_count(len);
            for (std::uint64_t k = 0; k < n; ++k) {
                int key = r;
                // The order of the two tests matters: the draw happens only on the third beat of
                // each four.
                if (k % 4 == 2 && rng_next_unit(rng) < 0.35) key = f;
                push_midi_note(out, s + static_cast<double>(k), 0.9, k % 4 == 0 ? 0.9f : 0.75f,
                               key);
            }
        }
    }
    return out;
}

}  // namespace zunt::daw
