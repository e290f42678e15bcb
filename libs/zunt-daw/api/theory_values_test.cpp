/*
 * Pins the flat layouts by indexing with the stride, five per suggestion and four per mark, and
 * the reading of picked positions by whole expected lists. A change in value order, stride or
 * number conversion therefore fails here before it reaches scripts.
 */
#include "theory_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace zunt::daw {
namespace {

TEST(TheoryValues, SuggestionsFiveValuesEachNamedWithoutSlash) {
    const Key c_major{0, false};
    const Chord g{0, 4, 0, 7, 43, 0};  // G with its bass on D: the names below take no bass
    const auto suggestions = next_chord_suggestions(false, 0, g, std::span<const Chord>(&g, 1));
    ASSERT_EQ(suggestions.size(), 8u);
    const DawList values = suggestion_values(suggestions, c_major);
    // Eight suggestions of five values; the assertion stops the test on a shorter list, because
    // the loop reads up to index 5 × 7 + 4 = 39.
    ASSERT_EQ(values.size(), 40u);
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
        const ChordSuggestion& s = suggestions[i];
        EXPECT_EQ(values[5 * i], DawValue::str(s.numeral));
        EXPECT_EQ(values[5 * i + 1],
                  DawValue::str(chord_name({0, 1, s.quality, s.root, s.root, 0}, c_major)));
        EXPECT_EQ(values[5 * i + 1].as_str()->find('/'), std::string::npos);
        EXPECT_EQ(values[5 * i + 2], DawValue::num(s.root));
        EXPECT_EQ(values[5 * i + 3], DawValue::num(s.quality));
        EXPECT_EQ(values[5 * i + 4], DawValue::num(s.score));
    }
    EXPECT_TRUE(suggestion_values({}, c_major).empty());
}

TEST(TheoryValues, PhraseMarksFourValuesEach) {
    // The initialisers run text, kind, start, end, while the flat list runs start, end, kind,
    // text.
    const std::vector<PhraseMark> marks = {{"I V vi IV x2", "progression", 0, 32},
                                           {"authentic cadence V-I", "cadence", 4, 12},
                                           {"motif A", "motif", 8, 10.5}};
    const DawList values = phrase_values(marks);
    ASSERT_EQ(values.size(), 12u);
    // Indices 4 to 6 are the second mark's start, end and kind.
    EXPECT_EQ(values[4], DawValue::num(4));
    EXPECT_EQ(values[5], DawValue::num(12));
    EXPECT_EQ(values[6], DawValue::str("cadence"));
    for (std::size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(values[4 * i + 3], DawValue::str(marks[i].text));
    EXPECT_TRUE(phrase_values({}).empty());
}

TEST(TheoryValues, PickedPositionsAreTheListsNumbersCutToWholePositions) {
    const auto list = [](DawList items) { return DawValue::list(std::move(items)); };
    // The text is dropped, 5.7 is cut to 5 and -1 becomes 0.
    EXPECT_EQ(value_list_indices(list(
                  {DawValue::num(2), DawValue::str("x"), DawValue::num(5.7), DawValue::num(-1)})),
              (std::vector<std::uint64_t>{2, 5, 0}));
    // Five items leave three: NaN gives 0, 1e30 saturates, -0.5 gives 0, while the inner list and
    // the nothing value add no position.
    EXPECT_EQ(value_list_indices(
                  list({DawValue::num(std::nan("")), DawValue::num(1e30), list({DawValue::num(3)}),
                        DawValue::nothing(), DawValue::num(-0.5)})),
              (std::vector<std::uint64_t>{0, UINT64_MAX, 0}));
    // A bare number is not treated as a list of one.
    EXPECT_TRUE(value_list_indices(DawValue::num(3)).empty());
    EXPECT_TRUE(value_list_indices(list({})).empty());
}

}  // namespace
}  // namespace zunt::daw
