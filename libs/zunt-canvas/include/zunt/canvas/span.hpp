#pragma once
// Public interface: runs of pixels of one row written at once, the inner loop of every fill
// (triangles, polygon interiors, discs, gradient rows, shadow interiors).
//
// A span is a pointer to its first word and a length; the caller has clipped it to the buffer.
// Three writers: an opaque word stored with wide stores, a saturating per-channel add, and the
// blend of one prepared source (`BlendSource`, every mode, bytes or linear light). Each gives,
// word for word, what the one-pixel routine gives (`blend_with`, `add_word`): the vector lanes do
// the scalar operations in the scalar order, linear light reads the exact sRGB tables, and a long
// span in linear light looks its channels up in what the lanes made of the 256 grey words. The
// kernels (`span_lanes`) are templates on the lane count, always inlined, for loops that are
// themselves compiled for AVX2 and the baseline; the plain functions choose at load time.

#include <cstddef>
#include <cstdint>
#include <span>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/blend_word.hpp"
#include "zunt/canvas/simd.hpp"
#include "zunt/canvas/srgb.hpp"

namespace zunt::canvas {

// Every word of the span becomes `word`.
void fill_span(std::uint32_t* p, std::size_t n, std::uint32_t word);

// Every word becomes add_word(word, src) | bits.
void add_span(std::uint32_t* p, std::size_t n, std::uint32_t src, std::uint32_t bits);

// Every word becomes blend_with(src, word).
void blend_span(std::uint32_t* p, std::size_t n, const BlendSource& src);

// What a fill writes into each pixel of its spans: one of the three writers and its operands.
struct SpanInk {
    enum Kind : std::uint8_t { kWord, kAdd, kBlend } kind = kWord;
    std::uint32_t word = 0;  // kWord: stored; kAdd: added
    std::uint32_t bits = 0;  // kAdd: set in every result
    BlendSource blend{};     // kBlend
};

inline SpanInk word_ink(std::uint32_t word) {
    return {SpanInk::kWord, word, 0, {}};
}
inline SpanInk add_ink(std::uint32_t src, std::uint32_t bits) {
    return {SpanInk::kAdd, src, bits, {}};
}
inline SpanInk blend_ink(const BlendSource& src) {
    return {SpanInk::kBlend, 0, 0, src};
}

// Every word written by `ink`.
void write_span(std::uint32_t* p, std::size_t n, const SpanInk& ink);

// The pixels `raster_triangle_fill` covers (same walk, same buffer and frame rows), each written by
// `ink`.
void triangle_spans(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                    const SpanInk& ink, float x0, float y0, float x1, float y1, float x2, float y2,
                    std::int32_t row0 = 0);

}  // namespace zunt::canvas

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// The table of blend_by_table blends 256 words, a whole number of vectors: GCC then warns about
// the scalar tail loop, which never runs.
#pragma GCC diagnostic ignored "-Waggressive-loop-optimizations"

namespace zunt::canvas::span_lanes {

using simd::VecF;
using simd::VecI;
using simd::VecU;

// Whole vectors, the last one overlapping the one before it where n is not a multiple of N (a
// word stored twice is the same word); runs shorter than a vector take two of half the width.
template <int N>
ZUNT_VEC void fill(std::uint32_t* p, std::size_t n, std::uint32_t word) {
    if (n < static_cast<std::size_t>(N)) {
        if constexpr (N > 4) {
            if (n >= 4) return fill<4>(p, 4, word), fill<4>(p + n - 4, 4, word);
        }
        for (std::size_t i = 0; i < n; ++i) p[i] = word;
        return;
    }
    const VecU<N> w = simd::splat<VecU<N>>(word);
    for (std::size_t i = 0; i + N < n; i += N) simd::store(p + i, w);
    simd::store(p + n - N, w);
}

template <int N>
ZUNT_VEC void add(std::uint32_t* p, std::size_t n, std::uint32_t src, std::uint32_t bits) {
    using VB = simd::VecB<N>;
    const VB s = VB(simd::splat<VecU<N>>(src & 0xffffffu));
    const VecU<N> keep = simd::splat<VecU<N>>(0xffffffu), set = simd::splat<VecU<N>>(bits);
    std::size_t i = 0;
    for (; i + N <= n; i += N) {
        const VB d = simd::load<VB>(p + i);
        const VB sum = d + s;
        const VB sat = sum | VB(sum < d);  // a carry out of a byte saturates it
        simd::store(p + i, (VecU<N>(sat) & keep) | set);
    }
    for (; i < n; ++i) p[i] = add_word(p[i], src) | bits;
}

// sRGB decoding and encoding of N channels by the exact tables.
template <int N>
ZUNT_VEC VecF<N> decode(VecU<N> w, int shift) {
    return simd::gather<VecF<N>>(kSrgbToLinear, VecI<N>((w >> shift) & 0xffu));
}
template <int N>
ZUNT_VEC VecI<N> encode(VecF<N> v) {
    using VF = VecF<N>;
    using VI = VecI<N>;
    const VI inside = (v >= simd::splat<VF>(0x1p-13f)) & (v < simd::splat<VF>(1.0f));
    const VI bucket = inside ? (VI(v) >> 16) - kSrgbBucketFirst : VI{};
    const VI lo = simd::gather<VI>(kSrgbEncodeBucket.data(), bucket);
    const VI byte = lo - VI(v >= simd::gather<VF>(kSrgbEncodeNext.data(), lo));
    return inside ? byte : (v >= simd::splat<VF>(1.0f) ? simd::splat<VI>(255) : VI{});
}

// A blend source with every term in all N lanes, made once per span: the loop then reads no
// memory the span's stores could alias.
template <int N>
struct SourceLanes {
    VecF<N> omt, t, s[3], oms[3], st[3], ct[3];
};

// v in all N lanes. The kernels below use this and never a lambda: a lambda is a call of its own
// in an unoptimised build, made without the caller's wider registers, and a vector it returns is
// read wrongly.
template <int N>
ZUNT_VEC VecF<N> each(float v) {
    return simd::splat<VecF<N>>(v);
}

template <int N>
ZUNT_VEC SourceLanes<N> source_lanes(const BlendSource& b) {
    SourceLanes<N> l;
    l.omt = each<N>(b.omt), l.t = each<N>(b.t);
    for (int k = 0; k < 3; ++k) {
        l.s[k] = each<N>(b.s[k]), l.oms[k] = each<N>(b.oms[k]);
        l.st[k] = each<N>(b.st[k]), l.ct[k] = each<N>(b.ct[k]);
    }
    return l;
}

// The overlay of a source channel s (oms = 1 - s) on d (0..1).
template <int N>
ZUNT_VEC VecF<N> overlay(VecF<N> s, VecF<N> oms, VecF<N> d) {
    return d < each<N>(0.5f) ? each<N>(2.0f) * s * d
                             : each<N>(1.0f) - each<N>(2.0f) * oms * (each<N>(1.0f) - d);
}

// One channel of the blend of `blend.cpp`, N destinations at a time: D is the destination as
// 0..255 (bytes) or decoded (linear light); k the channel.
template <int N, std::uint8_t Mode, bool Linear>
ZUNT_VEC VecF<N> channel(const SourceLanes<N>& b, int k, VecF<N> D) {
    using VF = VecF<N>;
    const VF omt = b.omt, t = b.t, s = b.s[k], oms = b.oms[k];
    if constexpr (Linear) {
        if constexpr (Mode == kBlendAdditive) return simd::vmin(b.st[k] + D, each<N>(1.0f));
        if constexpr (Mode == kBlendMultiply) return s * D * t + D * omt;
        if constexpr (Mode == kBlendScreen)
            return (each<N>(1.0f) - oms * (each<N>(1.0f) - D)) * t + D * omt;
        if constexpr (Mode == kBlendSubtract) return simd::vmax(D - b.st[k], each<N>(0.0f));
        if constexpr (Mode == kBlendOverlay) return overlay<N>(s, oms, D) * t + D * omt;
        return b.st[k] + D * omt;
    } else {
        if constexpr (Mode == kBlendAdditive) return simd::vmin(D + b.ct[k], each<N>(255.0f));
        if constexpr (Mode == kBlendMultiply)
            return D * omt + each<N>(255.0f) * s * (D / each<N>(255.0f)) * t;
        if constexpr (Mode == kBlendScreen)
            return D * omt + each<N>(255.0f) *
                                 (each<N>(1.0f) - oms * (each<N>(1.0f) - D / each<N>(255.0f))) * t;
        if constexpr (Mode == kBlendSubtract) return simd::vmax(D - b.ct[k], each<N>(0.0f));
        if constexpr (Mode == kBlendOverlay)
            return D * omt + each<N>(255.0f) * overlay<N>(s, oms, D / each<N>(255.0f)) * t;
        return D * omt + b.st[k];
    }
}

template <int N, std::uint8_t Mode, bool Linear>
ZUNT_VEC void blend_mode(std::uint32_t* p, std::size_t n, const BlendSource& b) {
    const SourceLanes<N> lanes = source_lanes<N>(b);
    std::size_t i = 0;
    for (; i + N <= n; i += N) {
        const VecU<N> w = simd::load<VecU<N>>(p + i);
        VecI<N> out = {};
        for (int k = 0; k < 3; ++k) {
            const int shift = 16 - 8 * k;
            if constexpr (Linear)
                out |= encode<N>(channel<N, Mode, true>(lanes, k, decode<N>(w, shift))) << shift;
            else
                out |= simd::channels_u8<N>(
                           channel<N, Mode, false>(lanes, k, simd::byte_at<N>(w, shift)))
                       << shift;
        }
        simd::store(p + i, out);
    }
    for (; i < n; ++i) p[i] = blend_with(b, p[i]);
}

template <int N, bool Linear>
ZUNT_VEC void blend_space(std::uint32_t* p, std::size_t n, const BlendSource& b) {
    switch (b.mode) {
        case kBlendAdditive: return blend_mode<N, kBlendAdditive, Linear>(p, n, b);
        case kBlendMultiply: return blend_mode<N, kBlendMultiply, Linear>(p, n, b);
        case kBlendScreen: return blend_mode<N, kBlendScreen, Linear>(p, n, b);
        case kBlendSubtract: return blend_mode<N, kBlendSubtract, Linear>(p, n, b);
        case kBlendOverlay: return blend_mode<N, kBlendOverlay, Linear>(p, n, b);
        default: return blend_mode<N, kBlendAlpha, Linear>(p, n, b);
    }
}

// Spans at least this long blend in linear light through a table (below).
inline constexpr std::size_t kLinearTableSpan = 512;

// A long span in linear light: each channel of the result depends on that channel of the
// destination alone, so the kernel blends the 256 grey words once, and their channels, each kept
// in its place, are looked up and combined for every pixel.
template <int N>
ZUNT_VEC void blend_by_table(std::uint32_t* p, std::size_t n, const BlendSource& b) {
    alignas(32) std::uint32_t grey[256];
    for (std::uint32_t i = 0; i < 256; ++i) grey[i] = i * 0x010101u;
    blend_space<N, true>(grey, 256, b);
    std::uint32_t table[3][256];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i) table[k][i] = grey[i] & 0xffu << (16 - 8 * k);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t w = p[i];
        p[i] = table[0][w >> 16 & 0xff] | table[1][w >> 8 & 0xff] | table[2][w & 0xff];
    }
}

template <int N>
ZUNT_VEC void blend(std::uint32_t* p, std::size_t n, const BlendSource& b) {
    if (!b.linear)
        blend_space<N, false>(p, n, b);
    else if (n < kLinearTableSpan)
        blend_space<N, true>(p, n, b);
    else
        blend_by_table<N>(p, n, b);
}

}  // namespace zunt::canvas::span_lanes

#pragma GCC diagnostic pop
