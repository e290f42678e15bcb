#include "reverb.hpp"

#include <cmath>
#include <limits>

namespace zunt::daw::dsp {
namespace {

constexpr std::array<std::uint32_t, 6> kCombBase = {1116, 1188, 1277, 1356, 1422, 1491};
constexpr std::array<std::uint32_t, 3> kAllpassBase = {556, 441, 341};
constexpr std::uint32_t kRightOffset = 23;

// trunc toward zero into an unsigned count: negative (and NaN) to 0, saturating at the top.
std::uint32_t truncated_count(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(x);
}

template <std::size_t Combs, std::size_t Allpasses>
void build_channel(std::array<ReverbComb, Combs>& combs,
                   std::array<ReverbAllpass, Allpasses>& allpasses, std::uint32_t offset,
                   float rate) {
    for (std::size_t i = 0; i < Combs; ++i)
        combs[i].buffer.assign(reverb_line_length(kCombBase[i], offset, rate), 0.0f);
    for (std::size_t i = 0; i < Allpasses; ++i)
        allpasses[i].buffer.assign(reverb_line_length(kAllpassBase[i], offset, rate), 0.0f);
}

template <std::size_t Combs, std::size_t Allpasses>
float run_channel(std::array<ReverbComb, Combs>& combs,
                  std::array<ReverbAllpass, Allpasses>& allpasses, float input, float feedback,
                  float damping) {
    float acc = 0.0f;
    for (ReverbComb& c : combs) {
        const float out = c.buffer[c.position];
        c.store = c.store * damping + out * (1.0f - damping);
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

}  // namespace

std::uint32_t reverb_line_length(std::uint32_t base, std::uint32_t offset, float rate) {
    const float scale = rate / 44100.0f;
    return truncated_count(static_cast<float>(base + offset) * scale);
}

Reverb reverb_new(float rate) {
    Reverb r;
    build_channel(r.left_combs, r.left_allpasses, 0, rate);
    build_channel(r.right_combs, r.right_allpasses, kRightOffset, rate);
    // A filter with no samples cannot run; a one-sample filter keeps the reverb defined at any rate.
    for (auto* combs : {&r.left_combs, &r.right_combs})
        for (ReverbComb& c : *combs)
            if (c.buffer.empty()) c.buffer.assign(1, 0.0f);
    for (auto* passes : {&r.left_allpasses, &r.right_allpasses})
        for (ReverbAllpass& a : *passes)
            if (a.buffer.empty()) a.buffer.assign(1, 0.0f);
    return r;
}

void reverb_process(Reverb& reverb, std::span<float> block) {
    const std::size_t frames = block.size() / 2;
    const float feedback = reverb.feedback;
    const float damping = reverb.damping;
    const float wet = reverb.wet;
    for (std::size_t f = 0; f < frames; ++f) {
        float& l = block[2 * f];
        float& r = block[2 * f + 1];
        const float input = (l + r) * 0.5f * 0.15f;
        const float left = run_channel(reverb.left_combs, reverb.left_allpasses, input, feedback,
                                       damping);
        l = l + left * wet;
        const float right = run_channel(reverb.right_combs, reverb.right_allpasses, input,
                                        feedback, damping);
        r = r + right * wet;
    }
}

StereoDelayLines stereo_delay_lines_new(float rate) {
    const std::size_t n = std::size_t{truncated_count(rate * 0.12f)} + 8;
    StereoDelayLines lines;
    lines.left.buffer.assign(n, 0.0f);
    lines.right.buffer.assign(n, 0.0f);
    return lines;
}

}  // namespace zunt::daw::dsp
