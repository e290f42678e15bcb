/*
 * Runs descriptions through the reader and compares the complete list of pairs, covering ordinary
 * sentences, number limits, punctuation, phrases inside longer words, and empty or malformed UTF-8
 * text. The expected lists follow the reader's steps rather than the order of the words, and they
 * keep repeats.
 */
#include <gtest/gtest.h>

#include "theory/part_settings.hpp"

namespace zunt::daw {
namespace {

TEST(SpecPairsFromDescription, PairsInStepOrder) {
    struct Case {
        const char* text;
        SpecPairs pairs;
    };
    // Some rows show what must stay out: "Am F C G" is chord names rather than numerals, and
    // 4294967296 bars is one past the 32-bit limit. In the bassline row with commas, "minor," and
    // "1/8," lose their key and rate, while the row without commas yields both.
    const Case cases[] = {
        {"dark driving techno in A minor 16 bars",
         {{"bars", "16"},
          {"key", "a minor"},
          {"density", "0.8"},
          {"contour", "fall"},
          {"feel", "driving"},
          {"style", "techno"}}},
        {"key of f# minor", {{"key", "f# minor"}, {"key", "f# minor"}}},
        {"key of f#", {{"key", "f# major"}}},
        {"h minor", {{"mode", "minor"}}},
        {"A minor, please", {}},
        {"bright major pop", {{"mode", "major"}, {"style", "pop"}, {"range", "high"}}},
        {"the numerals i VI III VII here", {{"prog", "i VI III VII"}}},
        {"play I V, then", {}},
        {"Am F C G", {}},
        {"a swung groove", {{"kind", "drums"}, {"feel", "swung"}, {"swing", "0.5"}}},
        {"arp down", {{"kind", "arp"}, {"order", "down"}}},
        {"down", {}},
        {"one chord per bar and fast chord",
         {{"kind", "chords"}, {"kind", "chords"}, {"cpb", "1"}}},
        {"fast chords", {{"kind", "chords"}, {"cpb", "2"}}},
        {"an 8-bar dark bassline in D minor, walking, 1/8, seed 7",
         {{"bars", "8"}, {"kind", "bass"}, {"contour", "fall"}, {"seed", "7"}}},
        {"an 8-bar dark bassline in D minor walking 1/8 seed 007",
         {{"bars", "8"},
          {"key", "d minor"},
          {"kind", "bass"},
          {"contour", "fall"},
          {"seed", "7"},
          {"rate", "1/8"}}},
        {"16bar 4 measures +2 bars 4294967296 bars",
         {{"bars", "16"}, {"bars", "4"}, {"bars", "2"}}},
        {"deep house in eb dorian", {{"key", "eb minor"}, {"style", "deep house"}}},
        {"psytrance four-on-the-floor euclidean",
         {{"pattern", "euclid"}, {"style", "trance"}, {"pattern", "fourfloor"}}},
        {"2 octaves arpeggio pingpong shuffle",
         {{"kind", "arp"}, {"octaves", "2"}, {"order", "pingpong"}, {"swing", "0.5"}}},
        {"deep low register", {{"range", "low"}}},
        {"seed 18446744073709551615 seed 18446744073709551616 seed -1",
         {{"seed", "18446744073709551615"}}},
        {"slow chord every two bars, 1/16 1/3",
         {{"kind", "chords"}, {"density", "0.2"}, {"rate", "1/16"}, {"cpb", "0.5"}}},
        {"ii7 V7 Imaj7 vi\u00B0 x", {{"prog", "ii7 V7 Imaj7 vi\u00B0"}}},
        {"", {}},
        {"\xff\xfe\xfd", {}},
    };
    // Comparing whole lists means an extra, missing or reordered pair fails the row; the
    // description is printed to identify it.
    for (const Case& c : cases) EXPECT_EQ(spec_pairs_from_description(c.text), c.pairs) << c.text;
}

}  // namespace
}  // namespace zunt::daw
