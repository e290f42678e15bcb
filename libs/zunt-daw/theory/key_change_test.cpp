/*
 * Checks notes_to_key on bare key numbers. The helper moved_keys wraps them in notes, runs the
 * move and returns the new keys, checking on the way that timing and velocity are unchanged. One
 * test compares fixed examples; the other moves keys between every pair of the 24 keys and back
 * again.
 */
#include "theory/key_change.hpp"

#include <gtest/gtest.h>

#include "theory/keys.hpp"

namespace zunt::daw {
namespace {

// Adding 12 keeps the remainder from going negative when key lies up to an octave below tonic.
bool in_plain_scale(bool minor, int tonic, int key) {
    for (std::uint8_t d : scale_degrees(minor))
        if ((key - tonic + 12) % 12 == d) return true;
    return false;
}

std::vector<int> moved_keys(std::vector<int> keys, bool old_minor, int old_tonic, bool new_minor,
                            int new_tonic) {
    std::vector<NoteEvent> notes;
    // Each note starts at its own index, so notes returned in another order would fail the start
    // check.
    for (std::size_t i = 0; i < keys.size(); ++i)
        notes.push_back({static_cast<double>(i), 0.5, 0.7f, static_cast<std::uint8_t>(keys[i])});
    const auto out = notes_to_key(notes, old_minor, static_cast<std::uint8_t>(old_tonic), new_minor,
                                  static_cast<std::uint8_t>(new_tonic));
    std::vector<int> got;
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].start, notes[i].start);
        EXPECT_EQ(out[i].length, notes[i].length);
        EXPECT_EQ(out[i].velocity, notes[i].velocity);
        got.push_back(out[i].key);
    }
    return got;
}

TEST(NotesToKey, DegreesKeepTheirPlace) {
    // C major into A minor, and back.
    EXPECT_EQ(moved_keys({64, 67, 60, 71, 66}, false, 0, true, 9),
              (std::vector<int>{60, 64, 57, 67, 63}));
    EXPECT_EQ(moved_keys({60, 64, 57, 67}, true, 9, false, 0), (std::vector<int>{64, 67, 60, 71}));
    // C major into C minor: the third, sixth and seventh go down a semitone.
    EXPECT_EQ(moved_keys({60, 62, 64, 65, 67, 69, 71}, false, 0, true, 0),
              (std::vector<int>{60, 62, 63, 65, 67, 68, 70}));
    // A tritone away: up on the way there, down on the way back.
    EXPECT_EQ(moved_keys({60}, false, 0, false, 6), (std::vector<int>{66}));
    EXPECT_EQ(moved_keys({66}, false, 6, false, 0), (std::vector<int>{60}));
    // The ends.
    EXPECT_EQ(moved_keys({3}, false, 6, false, 0), (std::vector<int>{0}));
    // 125 + 6 is 131, which is held at 127.
    EXPECT_EQ(moved_keys({125}, false, 0, false, 6), (std::vector<int>{127}));
    EXPECT_TRUE(moved_keys({}, false, 0, true, 9).empty());
}

TEST(NotesToKey, ThereAndBackRestoresEveryKey) {
    std::vector<int> all;
    // A move is at most 6 semitones, so these keys stay within 6..121 and never meet the clamp,
    // which would lose the way back.
    for (int k = 12; k <= 115; ++k) all.push_back(k);
    for (int from = 0; from < 24; ++from)
        for (int to = 0; to < 24; ++to) {
            const bool om = from >= 12, nm = to >= 12;
            const int ot = from % 12, nt = to % 12;
            // When the mode changes, only keys of the old scale take part, since others can merge:
            // from C major to C minor, 63 and 64 both become 63.
            std::vector<int> keys;
            for (int k : all)
                if (om == nm || in_plain_scale(om, ot, k)) keys.push_back(k);
            const auto there = moved_keys(keys, om, ot, nm, nt);
            EXPECT_EQ(moved_keys(there, nm, nt, om, ot), keys) << from << " to " << to;
        }
}

}  // namespace
}  // namespace zunt::daw
