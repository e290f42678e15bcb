// Note names to numbers, notes to frequencies and frequencies to names.
#include "zunt/music/note_names.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zunt::music {
namespace {

// Without an octave the text means octave 0, so "A" is 21 just as "A-1" is 9. Accidentals may
// cross an octave: B3 is 59, so "B#3" is 60. Fractions round to nearest with halves away from
// zero, as 60.5 to 61 and -0.5 to -1. C178956970 would be 12 × 178956971 = 2147483652, five past
// the 32-bit maximum, so it saturates.
TEST(NoteNames, TextsGiveNoteNumbers) {
    const struct {
        const char* text;
        std::int32_t want;
    } cases[] = {
        {"C4", 60},   {"c4", 60},     {"B#3", 60},  {"60", 60},   {"Cs4", 61},  {"Db4", 61},
        {"Ebb4", 62}, {"A", 21},      {"A4", 69},   {"A-1", 9},   {"a+4", 69},  {" G 4 ", 67},
        {"H4", -7},   {"60.6", 61},   {"-0.5", -1}, {"60.5", 61}, {"C#s4", 62}, {"Cb#4", -7},
        {"C-", -7},   {"", -7},       {"x", -7},    {"1e3", 1000}, {"+5", 5},   {"bb3", 58},
        {"C99999999999", -7},  // an octave past 32 bits is no integer, and no number either
        {"1e20", std::numeric_limits<std::int32_t>::max()},
        {"C178956970", std::numeric_limits<std::int32_t>::max()},
    };
    // The fallback -7 is not the expected number of a readable text here, so it marks a refused
    // one.
    for (const auto& c : cases) EXPECT_EQ(note_from_text(c.text, -7), c.want) << c.text;
}

TEST(NoteNames, NumbersAreTruncatedAndSaturated) {
    EXPECT_EQ(note_from_number(60.9), 60);
    EXPECT_EQ(note_from_number(-1.5), -1);
    EXPECT_EQ(note_from_number(std::nan("")), 0);
    EXPECT_EQ(note_from_number(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(note_from_number(-1e12), std::numeric_limits<std::int32_t>::min());
}

TEST(NoteNames, Frequencies) {
    EXPECT_EQ(note_hz(69), 440.0f);
    EXPECT_NEAR(note_hz(60), 261.6256f, 1e-4f);
    EXPECT_EQ(note_hz(81), 880.0f);
    EXPECT_TRUE(std::isfinite(note_hz(std::numeric_limits<std::int32_t>::min())));
}

// Names use sharps, and octaves are floored below note 0: 7.72 Hz is note -1, which is B-2 and not
// B-1.
TEST(NoteNames, NamesOfFrequencies) {
    const struct {
        float hz;
        const char* want;
    } cases[] = {
        {440, "A4"},   {261.63f, "C4"}, {27.5f, "A0"},   {8.18f, "C-1"}, {0, ""},
        {-440, ""},    {466.16f, "A#4"}, {7.72f, "B-2"}, {std::nanf(""), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(note_name_of(c.hz), c.want) << c.hz;
}

}  // namespace
}  // namespace zunt::music
