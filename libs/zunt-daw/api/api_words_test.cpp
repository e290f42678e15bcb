/*
 * Pins down the word helpers by tables of inputs and expected answers, with most weight on the
 * limits where an answer changes. The cases are independent and share no state. In the two table
 * tests the input text is added to a failure message, so a broken row can be told from its
 * neighbours.
 */
#include "api_words.hpp"

#include <gtest/gtest.h>

namespace zunt::daw {
namespace {

// Covers case, outer blanks and repeated dots. The rows ". xm" and "x m" make sure that blanks
// after a dot or inside the word are not forgiven.
TEST(ApiWords, TrackerFormats) {
    struct Case {
        const char* ext;
        std::optional<TrackerFormat> want;
    };
    for (const Case& c : {Case{" .XM ", TrackerFormat::Xm}, Case{"..it", TrackerFormat::It},
                          Case{"mod", TrackerFormat::Mod}, Case{"S3M", TrackerFormat::S3m},
                          Case{".mptm", TrackerFormat::Mptm}, Case{"mp3", std::nullopt},
                          Case{"", std::nullopt}, Case{". xm", std::nullopt}, Case{"x m", std::nullopt}})
        EXPECT_EQ(tracker_format_from_ext(c.ext), c.want) << c.ext;
}

// The rows "14" and "15" hold the switch from minutes to seconds, "0.1" the lower limit (6
// seconds) and "45:00" the upper one (2700 cut to 1800).
TEST(ApiWords, SongLengths) {
    using K = SongLengthKind;
    struct Case {
        const char* text;
        SongLength want;
    };
    for (const Case& c : std::vector<Case>{
             {"3", {K::Duration, 180}},         {"2:30", {K::Duration, 150}},
             {"duration: 90", {K::Duration, 90}}, {"5", {K::Duration, 300}},
             {"0.1", {}},                       {"45:00", {K::Duration, 1800}},
             {"soon", {}},                      {" AUTO ", {}},
             {"", {}},                          {"MIDI", {K::Midi, 0}},
             {"lyrics", {K::Lyrics, 0}},        {"15", {K::Duration, 15}},
             {"14", {K::Duration, 840}},         {"1:2:3", {}},
             {"inf", {}},                       {"nan", {}},
             {"1e400", {}},                     {"-5", {}},
             {"Duration:1:00", {K::Duration, 60}},
         })
        EXPECT_EQ(song_length_parse(c.text), c.want) << c.text;
}

TEST(ApiWords, SoundProfiles) {
    using Words = std::vector<std::string>;
    // Leaves pitched at its default and sets a high clash, to show that no word about partials
    // appears for an unpitched sound.
    EXPECT_EQ(sound_profile_words({.cents = 0, .clash = 0.9f, .centroid = 100, .attack = 5, .sustain = 0.9f}),
              (Words{"unpitched", "sharp attack", "sustained", "dark"}));
    // Centroid 700, attack 12 and sustain 0.55 sit exactly on their limits, so changing < to <= or
    // > to >= there fails this test.
    EXPECT_EQ(sound_profile_words({.cents = 25, .clash = 0.6f, .centroid = 700, .attack = 12, .sustain = 0.55f, .pitched = true}),
              (Words{"out of tune with 12-tone", "clashing partials", "soft attack", "decaying", "warm"}));
    // The same for the upper set of limits: 20 cents, centroid 2200, attack 120 and sustain 0.15.
    EXPECT_EQ(sound_profile_words({.cents = 20, .clash = 0.4f, .centroid = 2200, .attack = 120, .sustain = 0.15f, .pitched = true}),
              (Words{"in tune", "metallic", "slow swell", "short", "bright"}));
    // A clash of exactly 0.3 adds no word, which leaves four instead of five.
    EXPECT_EQ(sound_profile_words({.cents = 0, .clash = 0.3f, .centroid = 5000, .attack = 200, .sustain = 0, .pitched = true}).size(), 4u);
}

}  // namespace
}  // namespace zunt::daw
