/*
 * Pins down how keys, chord names and roman numerals are read and written, mostly as tables of
 * input and expected result. Qualities appear as bare index numbers, so these cases also fix the
 * order of the chord quality table. Two tests go further and run whole ranges through writing and
 * reading, which catches a change made to one direction alone. Most table loops print the failing
 * input or the expected name, since the line of the assertion is the same for all rows.
 */
#include "theory/keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zunt::daw {
namespace {

// Pitch class 0 is C and 9 is A; these two keys serve as the major and minor reference below.
constexpr Key kCMajor{0, false};
constexpr Key kAMinor{9, true};

// Covers the places where one letter could mean several things, above all "b" as a note, as a flat
// and as the start of "blues".
TEST(KeyFromText, ReadsKeysAsPeopleWriteThem) {
    struct Case {
        const char* text;
        std::optional<Key> key;
    };
    // "C#m7" is major because "m7" is neither a lone "m" nor a word starting with "min". "Cb" and
    // "E#" cross to a neighbouring natural, 11 and 5. The row with U+00A0 shows that a no-break
    // space in front is trimmed like a blank. "key of a" gives none because the first letter, k,
    // lies outside a to g.
    const Case cases[] = {
        {"Bb", Key{10, false}},
        {"bbm", Key{10, true}},
        {"b", Key{11, false}},
        {"bblues", Key{11, false}},
        {"C#m7", Key{1, false}},
        {"Cm", Key{0, true}},
        {"a aeolian", Key{9, true}},
        {"E phrygian", Key{4, true}},
        {"F lydian", Key{5, false}},
        {"c##", Key{1, false}},
        {"E#", Key{5, false}},
        {"Cb", Key{11, false}},
        {"csharp minor", Key{1, true}},
        {"cflat", Key{11, false}},
        {"e dorian", Key{4, true}},
        {"  f#m ", Key{6, true}},
        {"Bb minor", Key{10, true}},
        {"d dorian mode", Key{2, true}},
        {"g mixolydian", Key{7, false}},
        {"\u00A0Gb major", Key{6, false}},
        {"H", std::nullopt},
        {"7", std::nullopt},
        {"", std::nullopt},
        {"key of a", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(key_from_text(c.text), c.key) << '"' << c.text << '"';
}

// Pairs of one tonic in both modes show that the mode picks the spelling: 6 is Gb in major and F#
// in minor.
TEST(KeyText, SpellsTheTonicByTheKey) {
    EXPECT_EQ(key_text({6, false}), "Gb major");
    EXPECT_EQ(key_text({6, true}), "F# minor");
    EXPECT_EQ(key_text({1, false}), "Db major");
    EXPECT_EQ(key_text({1, true}), "C# minor");
    EXPECT_EQ(key_text({8, false}), "Ab major");
    EXPECT_EQ(key_text({8, true}), "G# minor");
    EXPECT_EQ(key_text({3, false}), "Eb major");
}

// Runs all 24 keys through key_text and key_from_text. A spelling that the reader mistakes, such
// as a "Bb" taken for B, would fail here.
TEST(KeyText, EveryKeyReadsBack) {
    for (int minor = 0; minor < 2; ++minor)
        for (std::uint8_t t = 0; t < 12; ++t) {
            const Key k{t, minor == 1};
            EXPECT_EQ(key_from_text(key_text(k)), k) << key_text(k);
        }
}

// The indexes 0, 9 and 13 are relied on by the numeral tests below. "M7" is a spelling for
// numerals and no table suffix, and the trailing blank in "maj7 " shows that nothing is trimmed.
TEST(ChordQuality, SuffixesAreExact) {
    EXPECT_EQ(chord_quality_from_suffix(""), 0);
    EXPECT_EQ(chord_quality_from_suffix("m7b5"), 9);
    EXPECT_EQ(chord_quality_from_suffix("5"), 13);
    EXPECT_EQ(chord_quality_from_suffix("M7"), std::nullopt);
    EXPECT_EQ(chord_quality_from_suffix("maj7 "), std::nullopt);
    EXPECT_EQ(chord_quality_from_suffix("min"), std::nullopt);
    // Finding each row at its own index also proves that no two rows share a suffix and that none
    // is longer than the lookup accepts.
    for (std::size_t i = 0; i < kChordQualityCount; ++i)
        EXPECT_EQ(chord_quality_from_suffix(chord_qualities()[i].suffix), i);
}

// Root, quality and bass are given as numbers; the key changes nothing but the spelling.
TEST(ChordName, RootSuffixAndInversions) {
    struct Case {
        std::uint8_t root, quality, bass;
        Key key;
        const char* name;
    };
    // A bass of 2 is no tone of C major and is not shown. In the Am7 row 43 % 12 = 7, which is the
    // seventh of the chord, (9 + 10) % 12, hence "/G". Pitch class 6 comes out as "Gb" in Gb major
    // and as "F#" in D major, and a bass of 60 falls on the root, so no slash follows.
    const Case cases[] = {
        {0, 0, 4, kCMajor, "C/E"},      {0, 0, 2, kCMajor, "C"},
        {10, 6, 10, {5, false}, "Bb7"}, {10, 1, 10, {4, false}, "A#m"},
        {6, 0, 6, {6, false}, "Gb"},    {6, 0, 6, {2, false}, "F#"},
        {0, 0, 55, kCMajor, "C/G"},     {9, 8, 43, kCMajor, "Am7/G"},
        {0, 0, 60, kCMajor, "C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chord_name(Chord{0, 1, c.quality, c.root, c.bass, 0}, c.key), c.name) << c.name;
}

// Expected chords are written as root, then quality index.
TEST(ParseChordToken, NumeralsInAKey) {
    struct Case {
        const char* token;
        Key key;
        std::optional<ProgressionChord> chord;
    };
    // "iv6" and "vi6" give quality 11 whatever the case, since "5" and "6" have no minor form.
    // "Im" gives none because "m" is not a written suffix: minor is said by lower case. "Bvii"
    // fails because an upper-case B is no flat, and a lone "b" because no numeral follows. In A
    // minor "biv" is 9 + 5 + 11 = 25, pitch class 1, and "#vii°" is 9 + 10 + 1 = 20, pitch class
    // 8.
    const Case cases[] = {
        {"bVII", kCMajor, ProgressionChord{10, 0}},
        {"vii\u00B0", kCMajor, ProgressionChord{11, 2}},
        {"\u266Fiv", kCMajor, ProgressionChord{6, 1}},
        {"IV.", kCMajor, ProgressionChord{5, 0}},
        {"\u266DIII", kCMajor, ProgressionChord{3, 0}},
        {"#iv", kCMajor, ProgressionChord{6, 1}},
        {"ii7", kCMajor, ProgressionChord{2, 8}},
        {"V7", kCMajor, ProgressionChord{7, 6}},
        {"iv6", kCMajor, ProgressionChord{5, 11}},
        {"Isus", kCMajor, ProgressionChord{0, 5}},
        {"vi6", kCMajor, ProgressionChord{9, 11}},
        {"ii5", kCMajor, ProgressionChord{2, 13}},
        {"vii\u00F8", kCMajor, ProgressionChord{11, 9}},
        {"vii\u00B07", kCMajor, ProgressionChord{11, 10}},
        {"I\u0394", kCMajor, ProgressionChord{0, 7}},
        {"IM7", kCMajor, ProgressionChord{0, 7}},
        {"Isus2", kCMajor, ProgressionChord{0, 4}},
        {"I+", kCMajor, ProgressionChord{0, 3}},
        {" ,vi;", kCMajor, ProgressionChord{9, 1}},
        {"Iadd9", kCMajor, ProgressionChord{0, 12}},
        {"Im", kCMajor, std::nullopt},
        {"IIV", kCMajor, std::nullopt},
        {"x", kCMajor, std::nullopt},
        {"b", kCMajor, std::nullopt},
        {"iV", kCMajor, std::nullopt},
        {"vv", kCMajor, std::nullopt},
        {"I9", kCMajor, std::nullopt},
        {"V/V", kCMajor, std::nullopt},
        {"Imaj", kCMajor, std::nullopt},
        {"Am", kCMajor, std::nullopt},
        {"Bvii", kCMajor, std::nullopt},
        {"", kCMajor, std::nullopt},
        {"i", kAMinor, ProgressionChord{9, 1}},
        {"VII", kAMinor, ProgressionChord{7, 0}},
        {"V7", kAMinor, ProgressionChord{4, 6}},
        {"v", kAMinor, ProgressionChord{4, 1}},
        // A flat on a degree that natural minor lowers names that degree; elsewhere it lowers.
        {"bVII", kAMinor, ProgressionChord{7, 0}},
        {"\u266DVI", kAMinor, ProgressionChord{5, 0}},
        {"bIII", kAMinor, ProgressionChord{0, 0}},
        {"bvii\u00B0", kAMinor, ProgressionChord{7, 2}},
        {"bII", kAMinor, ProgressionChord{10, 0}},
        {"bv", kAMinor, ProgressionChord{3, 1}},
        {"biv", kAMinor, ProgressionChord{1, 1}},
        {"#vii\u00B0", kAMinor, ProgressionChord{8, 2}},
        {"#VI", kAMinor, ProgressionChord{6, 0}},
        {"vii\u00B0", kAMinor, ProgressionChord{7, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_chord_token(c.token, c.key), c.chord) << '"' << c.token << '"';
}

// Order is kept, and separators may be mixed within one text.
TEST(ParseProgression, CutsAtSeparators) {
    using P = ProgressionChord;
    EXPECT_EQ(parse_progression("I-V-vi-IV", kCMajor),
              (std::vector<P>{{0, 0}, {7, 0}, {9, 1}, {5, 0}}));
    // The unreadable "x" disappears without leaving a gap, so the V moves up to second place.
    EXPECT_EQ(parse_progression("I | x | V", kCMajor), (std::vector<P>{{0, 0}, {7, 0}}));
    EXPECT_EQ(parse_progression("ii\u2013V\u2013I", kCMajor),
              (std::vector<P>{{2, 1}, {7, 0}, {0, 0}}));
    // U+3000, the ideographic space, cuts like a blank.
    EXPECT_EQ(parse_progression("i>iv,V\u3000i", kAMinor),
              (std::vector<P>{{9, 1}, {2, 1}, {4, 0}, {9, 1}}));
    // i bVI bIII bVII is Em C G D in E minor, as plain numerals would be.
    EXPECT_EQ(parse_progression("i bVI bIII bVII", Key{4, true}),
              (std::vector<P>{{4, 1}, {0, 0}, {7, 0}, {2, 0}}));
    // Compares the two spellings directly, so they must stay equal even if the expected chords
    // above change.
    EXPECT_EQ(parse_progression("i bVI bIII bVII", Key{4, true}),
              parse_progression("i VI III VII", Key{4, true}));
    EXPECT_TRUE(parse_progression("", kCMajor).empty());
    // Bytes that are not UTF-8 must not keep the numeral after them from being read.
    EXPECT_TRUE(parse_progression("\xff\xfe I", kCMajor).size() == 1);
}

// Here the quality comes before the root, matching the argument order of roman_numeral and
// opposite to ProgressionChord.
TEST(RomanNumeral, ChordsInCMajorAndAMinor) {
    struct Case {
        std::uint8_t quality, root;
        Key key;
        const char* numeral;
    };
    // The same distance is named by mode: 8 semitones up is "bVI" in C major but "VI" in C minor.
    // In A minor, root 1 lies 1 - 9 + 12 = 4 semitones up and becomes "#III".
    const Case cases[] = {
        {0, 0, kCMajor, "I"},           {1, 2, kCMajor, "ii"},
        {8, 4, kCMajor, "iii7"},        {0, 5, kCMajor, "IV"},
        {6, 7, kCMajor, "V7"},          {1, 9, kCMajor, "vi"},
        {2, 11, kCMajor, "vii\u00B0"},  {9, 11, kCMajor, "vii\u00F87"},
        {0, 10, kCMajor, "bVII"},       {0, 3, kCMajor, "bIII"},
        {7, 0, kCMajor, "Imaj7"},       {5, 0, kCMajor, "Isus4"},
        {3, 0, kCMajor, "I+"},          {13, 0, kCMajor, "I5"},
        {10, 1, kCMajor, "bii\u00B07"}, {1, 9, kAMinor, "i"},
        {0, 0, kAMinor, "III"},         {1, 2, kAMinor, "iv"},
        {6, 4, kAMinor, "V7"},          {0, 5, kAMinor, "VI"},
        {0, 7, kAMinor, "VII"},         {2, 8, kAMinor, "#vii\u00B0"},
        {0, 1, kAMinor, "#III"},        {0, 6, kCMajor, "#IV"},
        {0, 6, {0, true}, "#IV"},       {0, 8, kCMajor, "bVI"},
        {0, 8, {0, true}, "VI"},        {11, 0, kCMajor, "I6"},
        {12, 0, kCMajor, "Iadd9"},      {4, 0, kCMajor, "Isus2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roman_numeral(c.quality, c.root, c.key), c.numeral) << c.numeral;
    // 14 is the first index past the table, so the boundary itself is tested.
    EXPECT_ANY_THROW(roman_numeral(14, 0, kCMajor));
}

// Every numeral that `roman_numeral` writes reads back as the same chord, for every quality, root
// and key.
TEST(RomanNumeral, ReadsBackAsTheSameChord) {
    // 2 modes × 12 tonics × 12 roots × 14 qualities make 4032 chords. A new quality needs both a
    // mark and a readable suffix to pass.
    for (int minor = 0; minor < 2; ++minor)
        for (std::uint8_t tonic = 0; tonic < 12; ++tonic)
            for (std::uint8_t root = 0; root < 12; ++root)
                for (std::uint8_t q = 0; q < kChordQualityCount; ++q) {
                    const Key key{tonic, minor == 1};
                    const std::string numeral = roman_numeral(q, root, key);
                    EXPECT_EQ(parse_chord_token(numeral, key), (ProgressionChord{root, q}))
                        << numeral << " in " << key_text(key);
                }
}

}  // namespace
}  // namespace zunt::daw
