/*
 * Checks how words in a song request become genres, instruments, chords and Roman numerals. Tables
 * pair an input with what should come back. The progression tests cover two layers: text read into
 * root and quality pairs, and text checked against a key and returned as numerals with reports of
 * what was dropped or replaced.
 */
#include "songgen/request_words.hpp"

#include <gtest/gtest.h>

namespace zunt::daw {
namespace {

using Texts = std::vector<std::string>;

TEST(SongRequestWords, GenresNamed) {
    struct Case {
        std::string_view text;
        std::string_view row;  // empty: none
    };
    // "housemusic" finds nothing because a genre has to stand as words of its own, while the
    // brackets and the "K-" around "Pop" do no harm.
    for (const Case& c : std::initializer_list<Case>{{"deep house with a jazzy feel", "deep house"},
                                                     {"Drum & Bass", ""},
                                                     {"D&B", "drum and bass"},
                                                     {"hip-hop/rap", "hip hop"},
                                                     {"some (K-Pop)!", "pop"},
                                                     {"a housemusic track", ""}}) {
        const GenreProfile* row = genre_named_in_text(c.text);
        EXPECT_EQ(row ? row->name : std::string_view(), c.row) << c.text;
    }
}

TEST(SongRequestWords, InstrumentsHumanAndTitles) {
    // The result does not follow the order of the text: pianos come first here and second in the
    // list. "pianos" folds to "piano", and 808 counts as the sub bass.
    EXPECT_EQ(instruments_named_in_text("pianos, strings and an 808"),
              (Texts{"strings", "piano", "sub bass"}));
    EXPECT_EQ(instruments_named_in_text("a (piano) intro"), Texts{});
    EXPECT_EQ(instruments_named_in_text("lead synth"), Texts{});
    EXPECT_EQ(instruments_named_in_text("Bells and a bell, Sax"), (Texts{"bell", "brass"}));
    // Case matters here: "Pop" and "pop" have different defaults, so lowering the name first would
    // change the result.
    EXPECT_EQ(genre_default_human("Pop"), 0.75);
    EXPECT_EQ(genre_default_human("pop"), 0.35);
    EXPECT_EQ(genre_default_human("trap"), 0.2);
    EXPECT_EQ(genre_default_human("witch house"), 0.5);
    EXPECT_EQ(genre_default_human("rock"), 0.75);
    EXPECT_EQ(title_case_words("deep house", ' '), (Texts{"Deep", "House"}));
    EXPECT_EQ(title_case_words("\u00dfeta", ' '), Texts{"SSeta"});
    EXPECT_EQ(title_case_words("a  b", ' '), (Texts{"A", "", "B"}));
    // Splitting keeps empty pieces, so empty text gives one empty word and not an empty list.
    EXPECT_EQ(title_case_words("", ' '), Texts{""});
}

TEST(SongProgressions, CheckedAgainstTheKey) {
    struct Case {
        std::string_view text;
        bool minor;
        std::uint8_t tonic;
        std::string_view numerals;
        Texts reports;
    };
    // The same chords take other numerals in another key: Am F C G is i VI III VII in A minor and
    // vi IV I V in C major. A chord from outside the key may stay, as bIII does, or be replaced
    // and reported, as #iv is.
    const std::vector<Case> cases = {
        {"Am F C G", true, 9, "i VI III VII", {}},
        {"Am F C G", false, 0, "vi IV I V", {}},
        {"Am - F -> C | G.", false, 0, "vi IV I V", {}},
        {"Am \u2013 F,C", false, 0, "vi IV I", {}},
        {"C G Am F Dm G Em Am F G", false, 0, "I V vi IV ii V iii vi", {"kept the first 8 chords"}},
        {"C", false, 0, "", {}},
        {"hello world", false, 0, "", {"dropped \"hello\"", "dropped \"world\""}},
        {"C Eb F G", false, 0, "I bIII IV V", {}},
        {"C Fm G", false, 0, "I iv V", {}},
        {"C F#m G", false, 0, "I IV V", {"#iv is not in C major: IV"}},
        {"D7 G C", false, 0, "II7 V I", {}},
        {"D7 Am C", false, 0, "ii7 vi I", {"II7 is not in C major: ii7"}},
        {"Am G E7 Am", true, 9, "i VII V7 i", {}},
        {"F G F G", false, 0, "I V IV V", {"starts on I so the loop has a home"}},
        {"Am F G", false, 0, "vi IV V", {}},
        {"vi IV I V", false, 0, "vi IV I V", {}},
        {"Cmaj7/E Dmin7 G\u266fo Bb",
         false,
         0,
         "Imaj7 ii7 V bVII",
         {"bvi\u00b0 is not in C major: V"}},
    };
    for (const Case& c : cases) {
        const ProgressionCheck got = progression_check(c.text, c.minor, c.tonic);
        EXPECT_EQ(got.numerals, c.numerals) << c.text;
        EXPECT_EQ(got.reports, c.reports) << c.text;
    }
}

TEST(SongProgressions, WrittenInNumeralsOrChordNames) {
    const WrittenProgression w = read_written_progression("Am vi, x | G7 -> bVII y", Key{9, true});
    // Each pair is root and quality, with numerals counted from the tonic 9: vi lies 8 semitones
    // up, 17, which wraps to 5, and bVII lies 10 up, 19, which wraps to 7.
    EXPECT_EQ(w.chords, (std::vector<ProgressionChord>{{9, 1}, {5, 1}, {7, 6}, {7, 0}}));
    EXPECT_EQ(w.read, (std::vector<std::string_view>{"Am", "vi", "G7", "bVII"}));
    EXPECT_EQ(w.unread, (std::vector<std::string_view>{"x", "y"}));
    EXPECT_TRUE(read_written_progression("", Key{}).chords.empty());
}

TEST(SongProgressions, DiatonicChords) {
    struct Case {
        bool minor;
        std::uint8_t tonic, degree;
        bool seventh;
        std::uint8_t root;
        std::string_view suffix;
    };
    // Degrees count from 0, so degree 4 in C major is G, root 7. Asking for the seventh can change
    // the whole suffix: degree 6 goes from dim to m7b5.
    for (const Case& c : std::initializer_list<Case>{{false, 0, 4, true, 7, "7"},
                                                     {false, 0, 6, false, 11, "dim"},
                                                     {false, 0, 6, true, 11, "m7b5"},
                                                     {false, 0, 0, true, 0, "maj7"},
                                                     {false, 0, 0, false, 0, ""},
                                                     {true, 9, 4, false, 4, "m"}}) {
        const ProgressionChord chord = diatonic_chord(c.minor, c.tonic, c.degree, c.seventh);
        EXPECT_EQ(chord.root, c.root);
        EXPECT_EQ(chord_qualities()[chord.quality].suffix, c.suffix);
    }
}

}  // namespace
}  // namespace zunt::daw
