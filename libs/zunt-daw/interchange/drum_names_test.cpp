// The percussion guess from display names.
#include "drum_names.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace zunt::daw {
namespace {

TEST(DrumNames, GuessFromTheName) {
    EXPECT_EQ(drum_words().size(), 27u);
    // The Kelvin sign (U+212A) lower-cases to an ASCII k; a dotted capital I to i and a dot.
    const std::pair<const char*, bool> cases[] = {
        {"", false},           {"KICK 1", true},          {"Snare_02", true},  {"Open HiHat", true},
        {"Custom lead", true}, {"What now", true},        {"Prime pad", true}, {"Override", true},
        {"Lipstick", true},    {"Percussion loop", true}, {"Drums", true},     {"Bass", false},
        {"Bass line", false},  {"Bass drum", true},       {"bassdrum", true},  {"Strings", false},
        {"Piano", false},      {"Lead", false},           {"Pad", false},      {"ΚΙΚΚ", false},
        {"WOODBLOCK", true},   {"TİMBALE", false},        {"\u212Aick", true},
    };
    for (const auto& [name, drum] : cases) EXPECT_EQ(name_is_drum(name), drum) << name;
}

}  // namespace
}  // namespace zunt::daw
