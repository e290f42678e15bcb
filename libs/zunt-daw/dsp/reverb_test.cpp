/*
 * Checks the reverberator and the delay lines against worked numbers: filter lengths at several
 * rates, when and how strongly an impulse comes back, and what carries over between calls. A
 * typical case builds a reverb with reverb_new, sets its gains, runs reverb_process in place on an
 * interleaved block and compares samples. plain_channel and plain_process are a second,
 * frame-by-frame implementation that one case runs beside the chunked one on the same noise.
 * Expected values rest on the filter lengths, the 0.15 input gain and the allpass gain of 0.5, so
 * changing those means working out new numbers here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "reverb.hpp"

namespace zunt::daw::dsp {
namespace {

std::vector<std::size_t> comb_lengths(const std::array<ReverbComb, 6>& combs) {
    std::vector<std::size_t> out;
    for (const ReverbComb& c : combs) out.push_back(c.buffer.size());
    return out;
}

std::vector<std::size_t> allpass_lengths(const std::array<ReverbAllpass, 3>& passes) {
    std::vector<std::size_t> out;
    for (const ReverbAllpass& a : passes) out.push_back(a.buffer.size());
    return out;
}

// A left-channel impulse in frame 0 of an otherwise silent block of `frames` frames.
std::vector<float> left_impulse(std::size_t frames) {
    // Samples are interleaved, so frame f has its left sample at 2f and its right one at 2f + 1;
    // frames must be at least 1 for the impulse to fit.
    std::vector<float> block(frames * 2, 0.0f);
    block[0] = 1.0f;
    return block;
}

TEST(Reverb, FilterLengthsFollowTheRate) {
    struct Case {
        float rate;
        std::vector<std::size_t> left_combs, right_combs, left_passes, right_passes;
    };
    // The right channel's 23 samples are added before scaling and so shrink with the rate: at
    // 22050 Hz the first combs are trunc(1116 × 0.5) = 558 and trunc(1139 × 0.5) = 569, only 11
    // apart.
    const Case cases[] = {
        {44100.0f,
         {1116, 1188, 1277, 1356, 1422, 1491},
         {1139, 1211, 1300, 1379, 1445, 1514},
         {556, 441, 341},
         {579, 464, 364}},
        {22050.0f,
         {558, 594, 638, 678, 711, 745},
         {569, 605, 650, 689, 722, 757},
         {278, 220, 170},
         {289, 232, 182}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const Reverb r = reverb_new(c.rate);
        EXPECT_EQ(comb_lengths(r.left_combs), c.left_combs);
        EXPECT_EQ(comb_lengths(r.right_combs), c.right_combs);
        EXPECT_EQ(allpass_lengths(r.left_allpasses), c.left_passes);
        EXPECT_EQ(allpass_lengths(r.right_allpasses), c.right_passes);
        EXPECT_EQ(r.wet, 0.25f);
        EXPECT_EQ(r.feedback, 0.8f);
        EXPECT_EQ(r.damping, 0.4f);
    }
    // 1116 × 48000 / 44100 is about 1214.7, so this length tells truncation from rounding.
    EXPECT_EQ(reverb_new(48000.0f).left_combs[0].buffer.size(), 1214u);
}

TEST(Reverb, LineLengthIsTheF32SumTimesTheScaleTruncated) {
    EXPECT_EQ(reverb_line_length(1116, 0, 48000.0f), 1214u);
    EXPECT_EQ(reverb_line_length(341, 0, 44100.0f), 341u);
    // 341 × 100 / 44100 is about 0.77 and truncates to 0; the function reports that as it is, and
    // reverb_new raises it to one sample.
    EXPECT_EQ(reverb_line_length(341, 0, 100.0f), 0u);
    EXPECT_EQ(reverb_line_length(341, 0, -44100.0f), 0u);
    // The product is far above 2^32, where a plain cast to an unsigned integer would be undefined,
    // so the count saturates.
    EXPECT_EQ(reverb_line_length(1116, 0, 1.0e30f), std::numeric_limits<std::uint32_t>::max());
}

TEST(Reverb, BelowTheShortestFilterEveryFilterKeepsOneSample) {
    Reverb r = reverb_new(100.0f);
    EXPECT_EQ(allpass_lengths(r.left_allpasses), (std::vector<std::size_t>{1, 1, 1}));
    // 1116 × 100 / 44100 is about 2.5, so this comb has two samples of its own, while the shortest
    // allpass lines hold reverb_process to one frame per chunk.
    EXPECT_EQ(comb_lengths(r.left_combs)[0], 2u);
    std::vector<float> block = left_impulse(16);
    reverb_process(r, block);
    for (float v : block) EXPECT_TRUE(std::isfinite(v));
}

TEST(Reverb, SilenceStaysSilent) {
    Reverb r = reverb_new(44100.0f);
    // 4000 frames exceed the longest line, 1514 samples, so every filter wraps and reads back what
    // it wrote.
    std::vector<float> block(2 * 4000, 0.0f);
    reverb_process(r, block);
    EXPECT_TRUE(std::ranges::all_of(block, [](float v) { return v == 0.0f; }));
}

TEST(Reverb, ALeftImpulseReturnsAfterTheFirstCombOnTheLeftAnd23FramesLaterOnTheRight) {
    for (float wet : {0.25f, 1.0f}) {
        SCOPED_TRACE(wet);
        Reverb r = reverb_new(44100.0f);
        r.wet = wet;
        std::vector<float> block = left_impulse(1200);
        reverb_process(r, block);
        // The input reaches the output only through the combs, so frame 0 holds just the dry
        // impulse; the loop for the left channel therefore starts at frame 1.
        EXPECT_EQ(block[0], 1.0f);
        EXPECT_EQ(block[1], 0.0f);
        for (std::size_t f = 1; f < 1116; ++f) ASSERT_EQ(block[2 * f], 0.0f) << f;
        // The first comb's return passes the three allpasses' direct paths: 0.075 × (-0.5)³.
        EXPECT_FLOAT_EQ(block[2 * 1116], -0.009375f * wet);
        // The dry right channel is silent throughout, so this check can start at frame 0. The
        // first right comb is 1116 + 23 = 1139 samples long.
        for (std::size_t f = 0; f < 1139; ++f) ASSERT_EQ(block[2 * f + 1], 0.0f) << f;
        EXPECT_FLOAT_EQ(block[2 * 1139 + 1], -0.009375f * wet);
    }
}

TEST(Reverb, TheSecondCombPassIsDampedAndFedBack) {
    struct Case {
        float damping, feedback;
    };
    for (const Case c : {Case{0.0f, 0.5f}, Case{0.4f, 0.8f}, Case{0.9f, 0.7f}}) {
        SCOPED_TRACE(c.damping);
        Reverb r = reverb_new(44100.0f);
        r.wet = 1.0f;
        r.damping = c.damping;
        r.feedback = c.feedback;
        std::vector<float> block = left_impulse(2300);
        // The impulse enters as 0.075. At frame 1116 the low-pass scales it by 1 - damping and the
        // feedback gain writes it back, to be read at 2232; with damping 0.4 and feedback 0.8 that
        // gives -0.125 × 0.075 × 0.6 × 0.8 = -0.0045.
        reverb_process(r, block);
        // Frame 2232 holds only the first comb's second pass, through the allpasses' direct paths.
        EXPECT_FLOAT_EQ(block[2 * 2232], -0.125f * 0.075f * (1.0f - c.damping) * c.feedback);
    }
}

TEST(Reverb, WetZeroPassesTheBlockWhileTheStateFills) {
    Reverb r = reverb_new(44100.0f);
    r.wet = 0.0f;
    std::vector<float> block(2 * 3000);
    // The period of seven samples is odd, so the pattern falls differently on left and right from
    // frame to frame.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = (i % 7 == 0) ? 0.5f : -0.25f;
    const std::vector<float> input = block;
    reverb_process(r, block);
    EXPECT_EQ(block, input);
    r.wet = 0.25f;
    // The input is now silent, so a nonzero sample can only come from what the lines stored while
    // wet was 0.
    std::vector<float> tail(2 * 64, 0.0f);
    reverb_process(r, tail);
    EXPECT_TRUE(std::ranges::any_of(tail, [](float v) { return v != 0.0f; }));
}

TEST(Reverb, AnOddLastSampleIsLeftAndTheTailCarriesAcrossBlocks) {
    Reverb whole = reverb_new(44100.0f);
    Reverb split = reverb_new(44100.0f);
    std::vector<float> a = left_impulse(2000);
    std::vector<float> b = a;
    reverb_process(whole, a);
    // The same signal in blocks of five samples: two frames and a stray last sample that must stay
    // as it was, then an empty block; the result matches the one long block.
    std::size_t at = 0;
    while (at < b.size()) {
        // Four samples are two frames. The 7.0 pushed behind them makes the size odd, and it is
        // not copied back to b.
        const std::size_t n = std::min<std::size_t>(4, b.size() - at);
        std::vector<float> chunk(b.begin() + at, b.begin() + at + n);
        chunk.push_back(7.0f);
        reverb_process(split, chunk);
        EXPECT_EQ(chunk.back(), 7.0f);
        std::copy(chunk.begin(), chunk.end() - 1, b.begin() + at);
        at += n;
    }
    std::vector<float> empty;
    reverb_process(split, empty);
    EXPECT_EQ(a, b);
    // After 2000 frames the 1116-sample comb has wrapped once and stands at slot 884, which shows
    // that stray samples and the empty block moved nothing.
    EXPECT_EQ(split.left_combs[0].position, 2000u % 1116u);
}

// The reverb written out frame by frame, each filter read and written in turn.
template <std::size_t Combs, std::size_t Allpasses>
float plain_channel(std::array<ReverbComb, Combs>& combs,
                    std::array<ReverbAllpass, Allpasses>& allpasses, float input, float feedback,
                    float damping) {
    // The order of the float operations must mirror the chunked code, since the results are
    // compared for equality: the combs are summed from zero in array order, and the line value is
    // scaled by 1 - damping before the old state is added.
    float acc = 0.0f;
    for (ReverbComb& c : combs) {
        const float out = c.buffer[c.position];
        c.store = c.store * damping + out * (1.0f - damping);
        // The slot is overwritten only after its old value is read, so a value returns after
        // exactly buffer.size() frames.
        c.buffer[c.position] = c.store * feedback + input;
        if (++c.position == c.buffer.size()) c.position = 0;
        acc += out;
    }
    float x = acc;
    for (ReverbAllpass& a : allpasses) {
        const float b = a.buffer[a.position];
        const float v = x + 0.5f * b;
        a.buffer[a.position] = v;
        if (++a.position == a.buffer.size()) a.position = 0;
        x = b - 0.5f * v;
    }
    return x;
}

void plain_process(Reverb& r, std::span<float> block) {
    for (std::size_t f = 0; f < block.size() / 2; ++f) {
        float& left = block[2 * f];
        float& right = block[2 * f + 1];
        // Taken before either side is written, because left and right refer into the block and
        // both channels must be fed the same dry mix.
        const float input = (left + right) * 0.5f * 0.15f;
        left = left +
               plain_channel(r.left_combs, r.left_allpasses, input, r.feedback, r.damping) * r.wet;
        right =
            right +
            plain_channel(r.right_combs, r.right_allpasses, input, r.feedback, r.damping) * r.wet;
    }
}

TEST(Reverb, BlocksOfAnyLengthGiveTheFrameByFrameBits) {
    // Noise at several rates (lines shorter than a block at the low ones, one sample at 100 Hz)
    // in blocks of lengths that end inside and across the lines' wraps, for long enough that
    // every line wraps many times; the samples and the filters' states match bit for bit.
    for (const float rate : {48000.0f, 44100.0f, 3000.0f, 700.0f, 100.0f}) {
        SCOPED_TRACE(rate);
        // The shortest line limits the chunk, so these rates give chunks of up to 64, 64, 23, 5
        // and 1 frames: at 3000 Hz, 341 × 3000 / 44100 truncates to 23.
        Reverb chunked = reverb_new(rate), plain = reverb_new(rate);
        for (Reverb* r : {&chunked, &plain}) {
            r->wet = 0.7f;
            r->feedback = 0.93f;
            r->damping = 0.3f;
        }
        std::vector<float> a(2 * 20000);
        std::uint32_t noise = 12345;
        for (float& v : a) {
            // The unsigned arithmetic wraps by definition, so the sequence is the same on each
            // run. The top 24 bits fit a float exactly and map to -1 up to just below 1.
            noise = noise * 1664525u + 1013904223u;
            v = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
        }
        std::vector<float> b = a;
        constexpr std::size_t kSizes[] = {128, 1, 2, 63, 64, 65, 129, 4000, 7, 300};
        // Sizes count samples, not frames. A block of 1 holds no frame, and after an odd block the
        // next begins on the other channel's sample; both implementations get the same cuts, so
        // they must still agree. The increment uses the size the body has just used, then moves k
        // on.
        for (std::size_t at = 0, k = 0; at < a.size(); at += kSizes[k++ % std::size(kSizes)]) {
            const std::size_t n = std::min(kSizes[k % std::size(kSizes)], a.size() - at);
            reverb_process(chunked, std::span(a).subspan(at, n));
            plain_process(plain, std::span(b).subspan(at, n));
        }
        ASSERT_EQ(a, b);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(chunked.left_combs[i].store, plain.left_combs[i].store);
            EXPECT_EQ(chunked.right_combs[i].position, plain.right_combs[i].position);
            EXPECT_EQ(chunked.right_combs[i].buffer, plain.right_combs[i].buffer);
        }
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(chunked.left_allpasses[i].position, plain.left_allpasses[i].position);
            EXPECT_EQ(chunked.left_allpasses[i].buffer, plain.left_allpasses[i].buffer);
        }
    }
}

TEST(StereoDelayLines, HoldA120MsLineAndEightSamples) {
    struct Case {
        float rate;
        std::size_t length;
    };
    // 44100 × 0.12 is 5292, plus 8 gives 5300. A rate of zero or below truncates to 0 and leaves
    // just the 8 extra samples.
    for (const Case c : {Case{44100.0f, 5300}, Case{48000.0f, 5768}, Case{22050.0f, 2654},
                         Case{0.0f, 8}, Case{-1000.0f, 8}}) {
        SCOPED_TRACE(c.rate);
        const StereoDelayLines lines = stereo_delay_lines_new(c.rate);
        for (const DelayLine* line : {&lines.left, &lines.right}) {
            EXPECT_EQ(line->buffer.size(), c.length);
            EXPECT_TRUE(std::ranges::all_of(line->buffer, [](float v) { return v == 0.0f; }));
            EXPECT_EQ(line->write_position, 0u);
            EXPECT_EQ(line->state, 0.0f);
        }
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
