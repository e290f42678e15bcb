#include "reverb.hpp"

#include <algorithm>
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

// The most frames worked on at once.
constexpr std::size_t kChunk = 64;
constexpr std::size_t kCombs = 12;  // both channels'

// Calls fn(line values, first frame, count) for the one or two stretches of a filter's line that
// n frames from `position` take; returns the position after them.
template <class Fn>
std::uint32_t line_stretches(std::vector<float>& line, std::uint32_t position, std::size_t n,
                             const Fn& fn) {
    const std::size_t size = line.size();
    const std::size_t first = std::min(n, size - position);
    fn(line.data() + position, std::size_t{0}, first);
    fn(line.data(), first, n - first);
    const std::size_t next = position + n;
    return static_cast<std::uint32_t>(next >= size ? next - size : next);
}

// The reverb runs over chunks of frames no longer than any line: each filter's frames then read
// only values written before the chunk, so a filter reads its n values, works on them and writes
// n back, loops the compiler turns into vector steps, and only the combs' low-pass states form
// chains through the frames. Those run for all twelve combs side by side, so that each frame's
// steps overlap (frame by frame, one comb after another, the filters cost three times as much).
struct Chunk {
    std::size_t n;
    std::array<float, kChunk> input;
    std::array<std::array<float, kChunk>, kCombs> comb;  // line values, then low-pass states
    std::array<std::array<float, kChunk>, 2> wet;        // per channel
};

// Each comb's line values scaled for its low-pass into k.comb, their sum into `sum`.
template <std::size_t Combs>
void combs_read(std::array<ReverbComb, Combs>& combs, Chunk& k, std::size_t first_comb,
                std::array<float, kChunk>& sum, float keep) {
    std::fill_n(sum.begin(), k.n, 0.0f);
    for (std::size_t c = 0; c < Combs; ++c) {
        float* out = k.comb[first_comb + c].data();
        line_stretches(combs[c].buffer, combs[c].position, k.n,
                       [&](const float* from, std::size_t f0, std::size_t count) {
                           for (std::size_t f = f0; f < f0 + count; ++f) {
                               sum[f] += from[f - f0];
                               out[f] = from[f - f0] * keep;
                           }
                       });
    }
}

template <std::size_t Combs>
void combs_write(std::array<ReverbComb, Combs>& combs, Chunk& k, std::size_t first_comb,
                 float feedback) {
    for (std::size_t c = 0; c < Combs; ++c) {
        const float* state = k.comb[first_comb + c].data();
        combs[c].position = line_stretches(combs[c].buffer, combs[c].position, k.n,
                                           [&](float* to, std::size_t f0, std::size_t count) {
                                               for (std::size_t f = f0; f < f0 + count; ++f)
                                                   to[f - f0] = state[f] * feedback + k.input[f];
                                           });
    }
}

template <std::size_t Allpasses>
void allpasses_run(std::array<ReverbAllpass, Allpasses>& allpasses, std::size_t n,
                   std::array<float, kChunk>& x) {
    for (ReverbAllpass& a : allpasses)
        a.position = line_stretches(a.buffer, a.position, n,
                                    [&](float* line, std::size_t f0, std::size_t count) {
                                        for (std::size_t f = f0; f < f0 + count; ++f) {
                                            const float b = line[f - f0];
                                            const float v = x[f] + 0.5f * b;
                                            line[f - f0] = v;
                                            x[f] = b - 0.5f * v;
                                        }
                                    });
}

void run_chunk(Reverb& r, Chunk& k) {
    constexpr std::size_t kLeft = 6;
    static_assert(std::tuple_size_v<decltype(r.left_combs)> == kLeft);
    const float damping = r.damping;
    combs_read(r.left_combs, k, 0, k.wet[0], 1.0f - damping);
    combs_read(r.right_combs, k, kLeft, k.wet[1], 1.0f - damping);
    std::array<float, kCombs> store;
    for (std::size_t c = 0; c < kLeft; ++c) {
        store[c] = r.left_combs[c].store;
        store[kLeft + c] = r.right_combs[c].store;
    }
    for (std::size_t f = 0; f < k.n; ++f)
        for (std::size_t c = 0; c < kCombs; ++c) {
            store[c] = store[c] * damping + k.comb[c][f];
            k.comb[c][f] = store[c];
        }
    for (std::size_t c = 0; c < kLeft; ++c) {
        r.left_combs[c].store = store[c];
        r.right_combs[c].store = store[kLeft + c];
    }
    combs_write(r.left_combs, k, 0, r.feedback);
    combs_write(r.right_combs, k, kLeft, r.feedback);
    allpasses_run(r.left_allpasses, k.n, k.wet[0]);
    allpasses_run(r.right_allpasses, k.n, k.wet[1]);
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
    std::size_t shortest = kChunk;
    for (const auto* combs : {&reverb.left_combs, &reverb.right_combs})
        for (const ReverbComb& c : *combs) shortest = std::min(shortest, c.buffer.size());
    for (const auto* passes : {&reverb.left_allpasses, &reverb.right_allpasses})
        for (const ReverbAllpass& a : *passes) shortest = std::min(shortest, a.buffer.size());
    const float wet = reverb.wet;
    Chunk k;
    for (std::size_t at = 0; at < frames; at += k.n) {
        k.n = std::min(shortest, frames - at);
        float* io = block.data() + 2 * at;
        for (std::size_t f = 0; f < k.n; ++f)
            k.input[f] = (io[2 * f] + io[2 * f + 1]) * 0.5f * 0.15f;
        run_chunk(reverb, k);
        for (std::size_t f = 0; f < k.n; ++f) {
            io[2 * f] = io[2 * f] + k.wet[0][f] * wet;
            io[2 * f + 1] = io[2 * f + 1] + k.wet[1][f] * wet;
        }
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
