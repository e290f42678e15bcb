// The tone ramp pass: luminance through the ramp's stops, then every channel scaled by the gain
// that moves the pixel to the new luminance. Also the pass that clears every mark.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/simd.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/post/post_process.hpp"

namespace zunt::post {

using canvas::blue_of;
using canvas::green_of;
using canvas::kMarkBit;
using canvas::parallel_for_each_index;
using canvas::red_of;
namespace simd = canvas::simd;
using raster::ToneRamp;
using raster::ToneStop;

namespace {

float smoothstep(float s) {
    return s * s * (3.0f - 2.0f * s);
}

float clampf(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

// Hard step i softened toward its neighbours over `soft` of the nearer gaps.
float soft_step(const std::vector<ToneStop>& st, std::size_t i, float t, float soft) {
    const std::size_t n = st.size();
    float gap = st[i + 1].in - st[i].in;
    if (i + 2 < n) gap = std::min(gap, st[i + 2].in - st[i + 1].in);
    const float half = soft * 0.5f * gap;
    if (half > 1e-6f && t > st[i + 1].in - half) {
        const float s = clampf((t - (st[i + 1].in - half)) / (2.0f * half), 0.0f, 1.0f);
        return st[i].out + (st[i + 1].out - st[i].out) * smoothstep(s);
    }
    if (i > 0) {
        const float gap2 = std::min(st[i].in - st[i - 1].in, st[i + 1].in - st[i].in);
        const float half2 = soft * 0.5f * gap2;
        if (half2 > 1e-6f && t < st[i].in + half2) {
            const float s = clampf((t - (st[i].in - half2)) / (2.0f * half2), 0.0f, 1.0f);
            return st[i - 1].out + (st[i].out - st[i - 1].out) * smoothstep(s);
        }
    }
    return st[i].out;
}

float ramp_lookup(const ToneRamp& r, float t) {
    const std::vector<ToneStop>& st = r.stops;
    const std::size_t n = st.size();
    if (t <= st[0].in) return st[0].out;
    if (t >= st[n - 1].in) return st[n - 1].out;
    std::size_t i = 0;
    while (!(st[i + 1].in > t)) ++i;
    if (r.smooth) {
        const float span = st[i + 1].in - st[i].in;
        const float f = span > 1e-6f ? (t - st[i].in) / span : 1.0f;
        return st[i].out + (st[i + 1].out - st[i].out) * f;
    }
    return soft_step(st, i, t, r.soft);
}

}  // namespace

std::uint32_t tone_ramp_word(std::uint32_t word, const ToneRamp& ramp) {
    if (word & kMarkBit) return word & ~kMarkBit;
    if (ramp.stops.empty()) return word;
    const float R = static_cast<float>(red_of(word)), G = static_cast<float>(green_of(word)),
                B = static_cast<float>(blue_of(word));
    const float lum = 0.299f * R + 0.587f * G + 0.114f * B;
    if (lum < 1.5f) return word;
    const float x = lum / 255.0f;
    float t = std::min(1.0f, x);
    if (ramp.bezier == 1) {
        const float m = 1.0f - t;
        t = clampf(
            t * t * t + 3.0f * t * m * m * ramp.bezier_p1 + 3.0f * t * t * m * ramp.bezier_p2, 0.0f,
            1.0f);
    }
    float u = ramp_lookup(ramp, t);
    if (ramp.highlight > 0.0f) {
        const float v = clampf((x - 0.72f) / 0.2f, 0.0f, 1.0f);
        u = u + (x - u) * smoothstep(v) * ramp.highlight;
    }
    const float cap = lum < 14.0f ? 2.2f : 4.0f;
    const float gain = std::min(cap, std::max(0.0f, u * 255.0f / lum));
    auto ch = [&](float c) { return static_cast<std::uint32_t>(std::min(255.0f, c * gain)); };
    return ch(R) << 16 | ch(G) << 8 | ch(B);
}

namespace {

// Eight words at a time, branch-free, with exactly the operations of `tone_ramp_word` in the same
// order: every lane computes every path and keeps its own. Used when the ramp's stops are finite
// and sorted, which the stop builtins guarantee; other ramps take the word-by-word path.
// The vector helpers are always inlined into the tone loop, which is compiled twice (AVX2 and the
// baseline) and chosen at load time; passing vectors between them never happens, so their ABI
// does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
constexpr int kLanes = 8;
using VF = simd::VecF<kLanes>;
using VI = simd::VecI<kLanes>;
using VU = simd::VecU<kLanes>;
using simd::any_lane;
using simd::vmax;
using simd::vmin;

ZUNT_VEC VF splat(float v) {
    return simd::splat<VF>(v);
}
ZUNT_VEC VF vclamp(VF v, float lo, float hi) {
    return vmin(vmax(v, splat(lo)), splat(hi));
}
ZUNT_VEC VI vclampi(VI v, int n) {
    const VI zero = VI{}, top = VI{} + (n - 1);
    return v < zero ? zero : (v > top ? top : v);
}
ZUNT_VEC VF vsmooth(VF s) {
    return s * s * (splat(3.0f) - splat(2.0f) * s);
}

// Up to eight stops, sorted and finite (the stop builtins keep them so): then everything the
// lookup needs of interval i is precomputed into tables that one permute reads per lane.
constexpr std::size_t kMaxVectorStops = 8;

bool vectorisable(const ToneRamp& r) {
    if (r.stops.empty() || r.stops.size() > kMaxVectorStops) return false;
    for (std::size_t k = 0; k < r.stops.size(); ++k) {
        if (!std::isfinite(r.stops[k].in) || !std::isfinite(r.stops[k].out)) return false;
        if (k > 0 && r.stops[k].in < r.stops[k - 1].in) return false;
    }
    return true;
}

// Per interval i (stop i to stop i + 1), the values of the lookup that do not depend on the
// pixel, computed with exactly the scalar expressions. Entries past the last interval are
// never selected.
struct IntervalTables {
    VF in0, in1, out0, out1, out_prev;
    VF span;                                    // smooth: in1 - in0
    VF half, upper_from, upper_den;             // hard: the soft edge below stop i + 1
    VF half2, lower_to, lower_from, lower_den;  // hard: the soft edge above stop i (i > 0)
    int n;
};

IntervalTables interval_tables(const ToneRamp& r) {
    const std::vector<ToneStop>& st = r.stops;
    IntervalTables t{};
    t.n = static_cast<int>(st.size());
    for (int i = 0; i < t.n; ++i) {
        const auto at = [&](int k) {
            return st[static_cast<std::size_t>(std::clamp(k, 0, t.n - 1))];
        };
        const ToneStop s0 = at(i), s1 = at(i + 1);
        t.in0[i] = s0.in, t.in1[i] = s1.in, t.out0[i] = s0.out, t.out1[i] = s1.out;
        t.out_prev[i] = at(i - 1).out;
        t.span[i] = s1.in - s0.in;
        float gap = s1.in - s0.in;
        if (i + 2 < t.n) gap = std::min(gap, at(i + 2).in - s1.in);
        const float half = r.soft * 0.5f * gap;
        t.half[i] = half, t.upper_from[i] = s1.in - half, t.upper_den[i] = 2.0f * half;
        const float gap2 = i > 0 ? std::min(s0.in - at(i - 1).in, s1.in - s0.in) : 0.0f;
        const float half2 = r.soft * 0.5f * gap2;
        t.half2[i] = half2, t.lower_to[i] = s0.in + half2, t.lower_from[i] = s0.in - half2;
        t.lower_den[i] = 2.0f * half2;
    }
    return t;
}

ZUNT_VEC VF pick(const VF& table, const VI& i) {
    return __builtin_shuffle(table, i);
}

// A channel scaled by the gain, as a byte: what `tone_ramp_word` stores. A helper and not a
// lambda, since a lambda is a call of its own in an unoptimised build, made without the tone
// loop's wider registers, and the vector it returns would be read wrongly.
ZUNT_VEC VU toned_byte(VF c, VF gain) {
    return __builtin_convertvector(__builtin_convertvector(vmin(splat(255.0f), c * gain), VI), VU);
}

ZUNT_VEC VU tone_block(VU w, const ToneRamp& r, const IntervalTables& tab) {
    const std::vector<ToneStop>& st = r.stops;
    const VF R = simd::byte_at<kLanes>(w, 16), G = simd::byte_at<kLanes>(w, 8);
    const VF B = simd::byte_at<kLanes>(w, 0);
    const VF lum = splat(0.299f) * R + splat(0.587f) * G + splat(0.114f) * B;
    const VF x = lum / splat(255.0f);
    VF t = vmin(splat(1.0f), x);
    if (r.bezier == 1) {
        const VF m = splat(1.0f) - t;
        t = vclamp(t * t * t + splat(3.0f) * t * m * m * splat(r.bezier_p1) +
                       splat(3.0f) * t * t * m * splat(r.bezier_p2),
                   0.0f, 1.0f);
    }
    // Interval index: the last stop at or below t (the first i with in[i + 1] > t).
    VI count = VI{};
    for (const ToneStop& s : st) count -= splat(s.in) <= t;
    const VI i = vclampi(count - 1, tab.n);
    const VF in0 = pick(tab.in0, i), out0 = pick(tab.out0, i), out1 = pick(tab.out1, i);
    VF u = out0;
    if (r.smooth) {
        const VF span = pick(tab.span, i);
        const VF f = span > splat(1e-6f) ? (t - in0) / span : splat(1.0f);
        u = out0 + (out1 - out0) * f;
    } else {
        const VF upper_from = pick(tab.upper_from, i);
        const VI upper = (pick(tab.half, i) > splat(1e-6f)) & (t > upper_from);
        const VF half2 = pick(tab.half2, i);
        const VI lower = ~upper & (i > 0) & (half2 > splat(1e-6f)) & (t < pick(tab.lower_to, i));
        if (any_lane(upper)) {
            const VF s1 = vclamp((t - upper_from) / pick(tab.upper_den, i), 0.0f, 1.0f);
            u = upper ? out0 + (out1 - out0) * vsmooth(s1) : u;
        }
        if (any_lane(lower)) {
            const VF s2 =
                vclamp((t - pick(tab.lower_from, i)) / pick(tab.lower_den, i), 0.0f, 1.0f);
            const VF outm = pick(tab.out_prev, i);
            u = lower ? outm + (out0 - outm) * vsmooth(s2) : u;
        }
    }
    const ToneStop& last = st.back();
    const VI below = t <= splat(st[0].in), above = t >= splat(last.in);
    u = below ? splat(st[0].out) : (above ? splat(last.out) : u);
    if (r.highlight > 0.0f) {
        const VI bright = x > splat(0.72f);  // below, the highlight weight is exactly 0
        if (any_lane(bright)) {
            const VF v = vclamp((x - splat(0.72f)) / splat(0.2f), 0.0f, 1.0f);
            u = u + (x - u) * vsmooth(v) * splat(r.highlight);
        }
    }
    const VF cap = lum < splat(14.0f) ? splat(2.2f) : splat(4.0f);
    const VF gain = vmin(cap, vmax(splat(0.0f), u * splat(255.0f) / lum));
    const VU toned = toned_byte(R, gain) << 16 | toned_byte(G, gain) << 8 | toned_byte(B, gain);
    const VU marked = (w & kMarkBit) != 0;
    const VI dark = lum < splat(1.5f);
    return marked ? (w & ~kMarkBit) : (dark ? w : toned);
}

}  // namespace

namespace {

// Tones words [first, last) of the frame.
[[gnu::target_clones("avx2", "default")]] void tone_range(std::uint32_t* fb, std::size_t first,
                                                          std::size_t last, const ToneRamp& ramp,
                                                          bool vector) {
    // Frames repeat colours: flat regions run after run, and a band meets the same few colours
    // of a flat-shaded object again and again. A small direct-mapped memo of words already toned
    // answers those; the rest is toned eight at a time.
    constexpr std::size_t kSlots = 4096;
    struct Slot {
        std::uint32_t in = 0, out = 0;
        bool used = false;
    };
    std::vector<Slot> memo(kSlots);
    auto slot = [&](std::uint32_t v) -> Slot& { return memo[(v * 0x9e3779b1u) >> 20]; };
    std::size_t i = first;
    if (vector) {
        const IntervalTables tab = interval_tables(ramp);
        // Gradients and noise never hit the memo: after a few misses in a row it is left alone
        // for a while, then tried again.
        int misses = 0, skip = 0;
        for (; i + kLanes <= last; i += kLanes) {
            VU in, out;
            std::memcpy(&in, fb + i, sizeof in);
            if (skip > 0) {
                --skip;
                out = tone_block(in, ramp, tab);
            } else {
                bool hit = true;
                for (int l = 0; l < kLanes && hit; ++l) {
                    const Slot& s = slot(in[l]);
                    hit = s.used && s.in == in[l];
                    out[l] = s.out;
                }
                if (hit) {
                    misses = 0;
                } else {
                    out = tone_block(in, ramp, tab);
                    for (int l = 0; l < kLanes; ++l) slot(in[l]) = {in[l], out[l], true};
                    if (++misses >= 4) misses = 0, skip = 64;
                }
            }
            std::memcpy(fb + i, &out, sizeof out);
        }
    }
    for (; i < last; ++i) {
        Slot& s = slot(fb[i]);
        if (!s.used || s.in != fb[i]) s = {fb[i], tone_ramp_word(fb[i], ramp), true};
        fb[i] = s.out;
    }
}

}  // namespace

void post_tone_ramp(canvas::CanvasView frame, const ToneRamp& ramp) {
    const std::span<std::uint32_t> fb = frame.pixels;
    const std::size_t w = frame.width, h = frame.height;
    constexpr std::size_t kBandRows = 32;
    const std::size_t bands = (h + kBandRows - 1) / kBandRows;
    const bool vector = vectorisable(ramp);
    parallel_for_each_index(bands, [&](std::size_t b) {
        tone_range(fb.data(), b * kBandRows * w, std::min(h, (b + 1) * kBandRows) * w, ramp,
                   vector);
    });
}

}  // namespace zunt::post
