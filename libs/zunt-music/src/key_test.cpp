#include "zunt/music/key.hpp"

#include <gtest/gtest.h>

#include "zunt/music/signals.hpp"

namespace zunt::music {
namespace {

using testing::chord;
using testing::sine;

constexpr double kBin41 = 41.0 * 44100 / 1024;

TEST(Key, OfSamples) {
    const struct {
        const char* what;
        std::vector<float> samples;
        const char* key;
    } cases[] = {
        {"C-major triad", chord({261.63, 329.63, 392.00}, 44100, 44100), "C major"},
        // A tone on bin 41 (1,766 Hz): the bins of its lobe, 40 to 42, all round to A.
        {"one pitch class", sine(kBin41, 44100, 44100), "A major"},
        {"silence", std::vector<float>(44100, 0.0f), "C major"},
        {"fewer than 1,024 samples", sine(440.0, 44100, 1023), "C major"},
    };
    for (const auto& c : cases) EXPECT_EQ(estimate_key(c.samples, 44100), c.key) << c.what;

    // A loud 5 kHz tone (near D#8) lies above 2 kHz and does not count against a quiet A.
    std::vector<float> high_and_a = sine(4978.03, 44100, 44100);
    const auto a = sine(kBin41, 44100, 44100, 0.01);
    for (std::size_t i = 0; i < a.size(); ++i) high_and_a[i] += a[i];
    EXPECT_EQ(estimate_key(high_and_a, 44100), "A major");
}

TEST(Key, OfChroma) {
    Chroma minor_a{};  // the A-minor profile rotated onto A
    const float minor[12] = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                             2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};
    for (int k = 0; k < 12; ++k) minor_a[(k + 9) % 12] = minor[k];
    Chroma only_b{};
    only_b[11] = 1.0f;
    EXPECT_EQ(key_of_chroma(minor_a), "A minor");
    EXPECT_EQ(key_of_chroma(Chroma{}), "C major");  // every key ties: the lowest tonic, major first
    EXPECT_EQ(key_of_chroma(only_b), "B major");
}

TEST(Key, ChromaCountsBinsOf55HzTo2kHz) {
    // At 44,100 Hz bins are 43.07 Hz wide: a 40 Hz tone's main lobe reaches bin 2 (86 Hz) only
    // faintly, so its chroma is nearly all F (bin 2 rounds to note 41).
    const Chroma c = key_chroma(sine(40.0, 44100, 8192), 44100);
    float total = 0;
    for (float v : c) total += v;
    EXPECT_NEAR(total, 1.0f, 1e-5f);
    EXPECT_GT(c[5], 0.5f);
    EXPECT_EQ(key_chroma(std::vector<float>(8192, 0.0f), 44100), Chroma{});
    EXPECT_EQ(key_chroma(sine(440.0, 44100, 8192), 0), Chroma{});
}

}  // namespace
}  // namespace zunt::music
