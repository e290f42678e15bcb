#include "audio_blocks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace zunt::music {
namespace {

// Raw bytes of typed values.
template <class T>
std::vector<std::uint8_t> raw(const std::vector<T>& values) {
    std::vector<std::uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

DecodedAudio mono_block(SampleKind kind, const std::vector<std::uint8_t>& bytes,
                        std::size_t width) {
    const std::uint8_t* planes[] = {bytes.data()};
    AudioCollector c;
    c.append({planes, kind, false, bytes.size() / width, 1});
    return c.finish(1, 8000);
}

TEST(AudioBlocks, EachSampleFormatByItsRule) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        SampleKind kind;
        std::vector<std::uint8_t> bytes;
        std::size_t width;
        std::vector<float> want;
    };
    const Case cases[] = {
        {SampleKind::U8, {0, 128, 255, 64}, 1, {-1.0f, 0.0f, 127.0f / 128, -0.5f}},
        {SampleKind::S16,
         raw<std::int16_t>({-32768, 0, 16384, 32767}),
         2,
         {-1.0f, 0.0f, 0.5f, 32767.0f / 32768}},
        // Packed 24-bit: the sign comes from the top byte.
        {SampleKind::S24,
         {0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
         3,
         {-1.0f, 0.5f, 0x1p-23f, -0x1p-23f}},
        {SampleKind::S32,
         raw<std::int32_t>({std::numeric_limits<std::int32_t>::min(), 1 << 30}),
         4,
         {-1.0f, 0.5f}},
        {SampleKind::S64,
         raw<std::int64_t>({std::numeric_limits<std::int64_t>::min(), std::int64_t{1} << 62}),
         8,
         {-1.0f, 0.5f}},
        // Floats are not clipped; doubles past the f32 range become infinities.
        {SampleKind::F32, raw<float>({0.25f, -2.5f}), 4, {0.25f, -2.5f}},
        {SampleKind::F64, raw<double>({0.1, -1e300, 3.0}), 8, {0.1f, -inf, 3.0f}},
    };
    for (const Case& c : cases) {
        const DecodedAudio out = mono_block(c.kind, c.bytes, c.width);
        ASSERT_EQ(out.mono.size(), c.want.size()) << static_cast<int>(c.kind);
        for (std::size_t f = 0; f < c.want.size(); ++f) {
            EXPECT_EQ(out.mono[f], c.want[f]) << static_cast<int>(c.kind) << " sample " << f;
            EXPECT_EQ(out.stereo[2 * f], c.want[f]);  // a mono block repeats its channel
            EXPECT_EQ(out.stereo[2 * f + 1], c.want[f]);
        }
    }
}

// Six channels: left and right are the first two, mono the f32 mean of all six summed in order;
// the interleaved and the planar layout of the same samples agree.
TEST(AudioBlocks, SixChannelsInterleavedAndPlanar) {
    constexpr std::size_t kFrames = 5, kChannels = 6;
    std::vector<float> interleaved(kFrames * kChannels);
    std::vector<std::vector<float>> planes(kChannels, std::vector<float>(kFrames));
    for (std::size_t f = 0; f < kFrames; ++f)
        for (std::size_t c = 0; c < kChannels; ++c)
            interleaved[f * kChannels + c] = planes[c][f] =
                0.1f * static_cast<float>(c + 1) + 0.013f * static_cast<float>(f);
    const auto packed_bytes = raw(interleaved);
    const std::uint8_t* packed[] = {packed_bytes.data()};
    std::vector<std::vector<std::uint8_t>> plane_bytes;
    std::vector<const std::uint8_t*> planar;
    for (const auto& p : planes) plane_bytes.push_back(raw(p));
    for (const auto& p : plane_bytes) planar.push_back(p.data());

    AudioCollector a, b;
    a.append({packed, SampleKind::F32, false, kFrames, kChannels});
    b.append({planar.data(), SampleKind::F32, true, kFrames, kChannels});
    const DecodedAudio from_packed = a.finish(6, 48000), from_planar = b.finish(6, 48000);
    EXPECT_EQ(from_packed.stereo, from_planar.stereo);
    EXPECT_EQ(from_packed.mono, from_planar.mono);
    ASSERT_EQ(from_packed.mono.size(), kFrames);
    for (std::size_t f = 0; f < kFrames; ++f) {
        EXPECT_EQ(from_packed.stereo[2 * f], planes[0][f]);
        EXPECT_EQ(from_packed.stereo[2 * f + 1], planes[1][f]);
        float sum = planes[0][f];
        for (std::size_t c = 1; c < kChannels; ++c) sum += planes[c][f];
        EXPECT_EQ(from_packed.mono[f], sum / 6.0f);
    }
    EXPECT_EQ(from_packed.channels, 6u);
}

// A stream whose layout changes midway: each block keeps its own channel count, and the last
// block gives the record's channels and rate.
TEST(AudioBlocks, LayoutChangeMidway) {
    const auto stereo_bytes = raw<std::int16_t>({16384, -16384, 8192, 0});  // two stereo frames
    const auto mono_bytes = raw<std::int16_t>({4096, -4096, 0});            // three mono frames
    const std::uint8_t* p1[] = {stereo_bytes.data()};
    const std::uint8_t* p2[] = {mono_bytes.data()};
    AudioCollector c;
    c.append({p1, SampleKind::S16, false, 2, 2});
    c.append({p2, SampleKind::S16, false, 3, 1});
    const DecodedAudio out = c.finish(1, 22050);
    EXPECT_EQ(out.stereo, (std::vector<float>{0.5f, -0.5f, 0.25f, 0.0f, 0.125f, 0.125f, -0.125f,
                                              -0.125f, 0.0f, 0.0f}));
    EXPECT_EQ(out.mono, (std::vector<float>{0.0f, 0.125f, 0.125f, -0.125f, 0.0f}));
    EXPECT_EQ(out.channels, 1u);
    EXPECT_EQ(out.sample_rate, 22050u);
    EXPECT_EQ(out.duration, 5.0f / 22050.0f);
}

TEST(AudioBlocks, DurationAndTruncation) {
    const auto bytes = raw<float>({0.5f, 0.25f, 0.125f, 0.0f});
    const std::uint8_t* planes[] = {bytes.data()};
    AudioCollector c;
    c.append({planes, SampleKind::F32, false, 4, 1});
    c.truncate(9);  // past the end: nothing changes
    EXPECT_EQ(c.frames(), 4u);
    c.truncate(3);
    // A rate of 0 divides by 1.
    const DecodedAudio out = c.finish(0, 0);
    EXPECT_EQ(out.mono, (std::vector<float>{0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(out.stereo.size(), 6u);
    EXPECT_EQ(out.duration, 3.0f);
    EXPECT_EQ(out.channels, 1u);
}

// A block that would take the frames past the bound is refused whole, before anything grows;
// the lists never hold room past the bound.
TEST(AudioBlocks, NothingPastTheBound) {
    const std::vector<float> samples(100, 0.25f);
    const std::uint8_t* planes[] = {reinterpret_cast<const std::uint8_t*>(samples.data())};
    AudioCollector c(150);
    c.reserve(1000);
    EXPECT_TRUE(c.append({planes, SampleKind::F32, false, 100, 1}));
    EXPECT_FALSE(c.append({planes, SampleKind::F32, false, 51, 1}));
    EXPECT_EQ(c.frames(), 100u);
    EXPECT_TRUE(c.append({planes, SampleKind::F32, false, 50, 1}));
    EXPECT_FALSE(c.append({planes, SampleKind::F32, false, 1, 1}));
    const DecodedAudio out = c.finish(1, 8000);
    EXPECT_EQ(out.mono, std::vector<float>(150, 0.25f));
    EXPECT_EQ(out.mono.capacity(), 150u);
    EXPECT_EQ(out.stereo.capacity(), 300u);
}

// Long lists, whose pages a helper populates ahead of the writer while blocks arrive: the samples
// are exactly the conversion's, whether the room came from a stated length, from doubling, from a
// length stated too short or far too long; a collector dropped midway stops its helper.
TEST(AudioBlocks, LongListsHoldExactlyTheirSamples) {
    constexpr std::size_t kBlock = 1152;
    const std::size_t total = AudioCollector::kPopulateAhead + 300 * kBlock;
    // Stereo blocks of 16-bit samples that never repeat a pattern within a block.
    auto sample = [](std::size_t i) { return static_cast<std::int16_t>((i * 2654435761u) >> 16); };
    std::vector<std::int16_t> interleaved(2 * kBlock);
    struct Case {
        const char* what;
        std::size_t reserve;  // 0: none
        std::size_t frames;   // appended before the end
    };
    const Case cases[] = {
        {"stated", total, total},
        {"doubling", 0, total},
        {"stated too short", AudioCollector::kPopulateFrom, total},
        {"stated far too long", 8 * total, total},
        {"dropped midway", total, total / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioCollector collector;
        if (c.reserve) collector.reserve(c.reserve);
        for (std::size_t at = 0; at < c.frames; at += kBlock) {
            const std::size_t n = std::min(kBlock, c.frames - at);
            for (std::size_t i = 0; i < 2 * n; ++i) interleaved[i] = sample(2 * at + i);
            const std::uint8_t* planes[] = {
                reinterpret_cast<const std::uint8_t*>(interleaved.data())};
            ASSERT_TRUE(collector.append({planes, SampleKind::S16, false, n, 2}));
        }
        if (c.frames < total) continue;  // the collector goes with its helper running
        const DecodedAudio out = collector.finish(2, 44100);
        ASSERT_EQ(out.mono.size(), total);
        ASSERT_EQ(out.stereo.size(), 2 * total);
        std::size_t wrong = 0;
        for (std::size_t f = 0; f < total; ++f) {
            const float l = static_cast<float>(sample(2 * f)) / 32768.0f;
            const float r = static_cast<float>(sample(2 * f + 1)) / 32768.0f;
            wrong += out.stereo[2 * f] != l || out.stereo[2 * f + 1] != r ||
                     out.mono[f] != (l + r) / 2.0f;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace
}  // namespace zunt::music
