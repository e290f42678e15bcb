// The rule that picks a device's default configuration.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/audio_device.hpp"

namespace zunt::platform {
namespace {

using F = SampleFormat;

// Checks default_config against a table of range lists, each with the one configuration it must
// pick, and spot-checks the format names. A case isolates one criterion by making the ranges tie
// on the earlier ones or by letting a later criterion favour the loser.
struct RankCase {
    const char* what;
    std::vector<ConfigRange> ranges;
    // Cases leave out buffer_frames, so it is 0 here; the defaulted equality compares it too,
    // which means the pick must leave the block size open.
    StreamConfig want;
};

TEST(DefaultConfig, RanksChannelsThenFormatThenRate) {
    const RankCase cases[] = {
        {"stereo I16 beats mono F32",
         {{1, F::F32, 8000, 48000}, {2, F::I16, 8000, 48000}},
         {2, 44100, F::I16}},
        {"mono beats six channels",
         {{6, F::F32, 8000, 48000}, {1, F::I16, 8000, 48000}},
         {1, 44100, F::I16}},
        {"more channels beat fewer past one and two",
         {{4, F::F32, 8000, 48000}, {6, F::I8, 8000, 48000}},
         {6, 44100, F::I8}},
        {"F32 over I16 over U16 over the rest",
         {{2, F::U16, 8000, 48000}, {2, F::F32, 8000, 48000}, {2, F::I16, 8000, 48000}},
         {2, 44100, F::F32}},
        {"U16 over I32", {{2, F::I32, 8000, 48000}, {2, F::U16, 8000, 48000}}, {2, 44100, F::U16}},
        {"a range holding 44,100 Hz over a higher one",
         {{2, F::F32, 8000, 44100}, {2, F::F32, 48000, 192000}},
         {2, 44100, F::F32}},
        {"8,000..48,000 runs at 44,100", {{2, F::F32, 8000, 48000}}, {2, 44100, F::F32}},
        {"48,000..96,000 runs at 96,000", {{2, F::F32, 48000, 96000}}, {2, 96000, F::F32}},
        {"then the higher maximum",
         {{2, F::F32, 48000, 96000}, {2, F::F32, 48000, 192000}, {2, F::F32, 50000, 64000}},
         {2, 192000, F::F32}},
        {"the last of equal ranges wins",
         {{2, F::I32, 8000, 48000}, {2, F::I8, 8000, 48000}},
         {2, 44100, F::I8}},
    };
    for (const RankCase& c : cases) {
        // The case's text is printed on failure, since the line number is the same for the whole
        // table.
        EXPECT_EQ(default_config(c.ranges), c.want) << c.what;
    }
    EXPECT_EQ(default_config({}), std::nullopt);
}

TEST(SampleFormatName, NamesEveryFormat) {
    // Names are looked up by enum value, so checking the first, the last and one between would
    // expose a shifted table.
    EXPECT_EQ(sample_format_name(F::F64), "F64");
    EXPECT_EQ(sample_format_name(F::I8), "I8");
    EXPECT_EQ(sample_format_name(F::U64), "U64");
}

}  // namespace
}  // namespace zunt::platform
