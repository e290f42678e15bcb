#include "zunt/canvas/span.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zunt/canvas/convert.hpp"

// The kernels are called here with every lane count, outside the builds that choose them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::canvas {
namespace {

// Random words with the mark and the top byte set at random, so that the writers must clear or
// keep them exactly as the one-pixel routines do.
std::vector<std::uint32_t> random_words(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint32_t> v(n);
    for (auto& w : v) w = static_cast<std::uint32_t>(rng());
    return v;
}

// Lengths around the lane counts and long ones (linear light goes by table from 512 words on);
// each span starts at a random offset into a buffer with guard words on both sides, which must
// stay untouched.
template <typename Write, typename Want>
void check_spans(std::mt19937& rng, Write write, Want want, const char* what) {
    for (std::size_t n : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 250, 511, 512, 1500}) {
        const std::size_t at = rng() % 8;
        std::vector<std::uint32_t> buf = random_words(rng, n + 16);
        const std::vector<std::uint32_t> before = buf;
        write(buf.data() + at, n);
        for (std::size_t i = 0; i < buf.size(); ++i) {
            const bool inside = i >= at && i < at + n;
            ASSERT_EQ(buf[i], inside ? want(before[i]) : before[i])
                << what << ": length " << n << " word " << i;
        }
    }
}

TEST(Span, BlendMatchesTheOnePixelBlendInEveryModeAndSpace) {
    std::mt19937 rng(7);
    const float alphas[] = {1.0f, 0.5f, 0.25f, 0.9995f, 1e-6f, 0.3f, 0.7f, 0.0039f};
    for (bool linear : {false, true})
        for (int mode = 0; mode < 8; ++mode)
            for (float t : alphas) {
                const std::uint32_t color = static_cast<std::uint32_t>(rng());
                const BlendSource src =
                    blend_source(color, t, static_cast<std::uint8_t>(mode), linear);
                const auto want = [&](std::uint32_t d) { return blend_with(src, d); };
                check_spans(
                    rng, [&](std::uint32_t* p, std::size_t n) { blend_span(p, n, src); }, want,
                    "blend_span");
                check_spans(
                    rng, [&](std::uint32_t* p, std::size_t n) { span_lanes::blend<4>(p, n, src); },
                    want, "blend<4>");
                check_spans(
                    rng, [&](std::uint32_t* p, std::size_t n) { span_lanes::blend<8>(p, n, src); },
                    want, "blend<8>");
            }
}

// Every destination byte against every channel's source in both spaces, at a few alphas: the
// whole domain of the per-channel functions.
TEST(Span, BlendCoversEveryDestinationByte) {
    std::vector<std::uint32_t> dst(256);
    for (std::uint32_t d = 0; d < 256; ++d) dst[d] = d << 16 | (255 - d) << 8 | (d * 7 & 0xff);
    for (bool linear : {false, true})
        for (int mode = 0; mode < 6; ++mode)
            for (std::uint32_t s = 0; s < 256; s += 5)
                for (float t : {1.0f, 0.5f, 0.123f}) {
                    const BlendSource src = blend_source(s << 16 | (s ^ 0x5a) << 8 | (255 - s), t,
                                                         static_cast<std::uint8_t>(mode), linear);
                    std::vector<std::uint32_t> got = dst;
                    blend_span(got.data(), got.size(), src);
                    for (std::uint32_t d = 0; d < 256; ++d)
                        ASSERT_EQ(got[d], blend_with(src, dst[d]))
                            << "mode " << mode << " linear " << linear << " s " << s << " d " << d;
                }
}

TEST(Span, AddSaturatesEachChannelAndSetsTheGivenBits) {
    std::mt19937 rng(11);
    for (std::uint32_t bits : {0u, kMarkBit})
        for (int k = 0; k < 20; ++k) {
            const std::uint32_t src = static_cast<std::uint32_t>(rng());
            const auto want = [&](std::uint32_t d) { return add_word(d, src) | bits; };
            check_spans(
                rng, [&](std::uint32_t* p, std::size_t n) { add_span(p, n, src, bits); }, want,
                "add_span");
            check_spans(
                rng, [&](std::uint32_t* p, std::size_t n) { span_lanes::add<4>(p, n, src, bits); },
                want, "add<4>");
            check_spans(
                rng, [&](std::uint32_t* p, std::size_t n) { span_lanes::add<16>(p, n, src, bits); },
                want, "add<16>");
        }
}

TEST(Span, FillStoresTheWholeWordAndNothingElse) {
    std::mt19937 rng(3);
    const std::uint32_t word = 0xff123456u;
    const auto want = [&](std::uint32_t) { return word; };
    check_spans(
        rng, [&](std::uint32_t* p, std::size_t n) { fill_span(p, n, word); }, want, "fill_span");
    check_spans(
        rng, [&](std::uint32_t* p, std::size_t n) { span_lanes::fill<4>(p, n, word); }, want,
        "fill<4>");
}

}  // namespace
}  // namespace zunt::canvas
