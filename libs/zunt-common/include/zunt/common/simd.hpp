#pragma once
// The SIMD lanes shared by the vector loops (the rasteriser, the span writers, the
// post-processing passes, the audio mixer): GCC vector types of 4 lanes (the baseline instruction
// set), 8 (AVX2) or 16 (two AVX2 registers, for loops that need independent chains), and the few
// helpers every vector loop needs.
//
// Vector code built on these computes every lane with exactly the scalar operations in the scalar
// order, so a vector path changes speed, never a result. The helpers are always inlined
// (`ZUNT_VEC`) into loops that are compiled twice, for AVX2 and the baseline, and chosen at load
// time: vectors never cross a call, so their ABI does not matter and its notes are silenced here.

#include <cstdint>
#include <cstring>

// Marks a vector helper: always inlined into the loop that calls it.
#define ZUNT_VEC [[gnu::always_inline]] inline

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::simd {

// Vectors of N floats, of N lane masks or integers (a true comparison is -1), of N words and of
// their 4N bytes.
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef std::int32_t I __attribute__((vector_size(16)));
    typedef std::uint32_t U __attribute__((vector_size(16)));
    typedef std::uint8_t B __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef std::int32_t I __attribute__((vector_size(32)));
    typedef std::uint32_t U __attribute__((vector_size(32)));
    typedef std::uint8_t B __attribute__((vector_size(32)));
};
template <>
struct Lanes<16> {
    typedef float F __attribute__((vector_size(64)));
    typedef std::int32_t I __attribute__((vector_size(64)));
    typedef std::uint32_t U __attribute__((vector_size(64)));
    typedef std::uint8_t B __attribute__((vector_size(64)));
};
template <int N>
using VecF = typename Lanes<N>::F;
template <int N>
using VecI = typename Lanes<N>::I;
template <int N>
using VecU = typename Lanes<N>::U;
template <int N>
using VecB = typename Lanes<N>::B;

// Sets every lane of `out` to v. (Adding v to a zero vector would not do: 0 + -0 is +0.)
template <typename V, typename T>
ZUNT_VEC void broadcast(V& out, T v) {
    V first = {};
    first[0] = v;
    out = __builtin_shuffle(first, typename Lanes<sizeof(V) / sizeof(T)>::I{});
}

// A vector with v in every lane.
template <typename V, typename T>
ZUNT_VEC V splat(T v) {
    V out;
    broadcast(out, v);
    return out;
}

// 0, 1, 2, ... in the lanes.
template <typename V>
ZUNT_VEC V lane_index() {
    V v;
    for (int l = 0; l < static_cast<int>(sizeof(V) / 4); ++l) v[l] = l;
    return v;
}

// Unaligned load and store of a whole vector.
template <typename V, typename T>
ZUNT_VEC V load(const T* src) {
    V v;
    std::memcpy(&v, src, sizeof v);
    return v;
}
template <typename V, typename T>
ZUNT_VEC void store(T* dst, V v) {
    std::memcpy(dst, &v, sizeof v);
}

// Whether any lane of a mask vector is set.
template <typename V>
ZUNT_VEC bool any_lane(const V& m) {
    std::uint64_t h[sizeof(V) / 8];
    std::memcpy(h, &m, sizeof h);
    std::uint64_t any = 0;
    for (std::uint64_t w : h) any |= w;
    return any != 0;
}

// std::min and std::max of the scalar code, NaN handling included: the second argument when the
// comparison is false.
template <typename V>
ZUNT_VEC V vmin(V a, V b) {
    return b < a ? b : a;
}
template <typename V>
ZUNT_VEC V vmax(V a, V b) {
    return a < b ? b : a;
}

// -1, 0 or 1 by the sign of each lane: negative, zero or positive (NaN gives 0).
template <int N>
ZUNT_VEC VecI<N> signs(VecF<N> v) {
    return VecI<N>(v >= VecF<N>{}) - VecI<N>(v <= VecF<N>{});
}

// `channel_u8` of N channels: NaN and negatives give 0, 255 and above 255, else truncation.
template <int N>
ZUNT_VEC VecI<N> channels_u8(VecF<N> v) {
    using VF = VecF<N>;
    v = v > splat<VF>(0.0f) ? v : splat<VF>(0.0f);
    v = v >= splat<VF>(255.0f) ? splat<VF>(255.0f) : v;
    return __builtin_convertvector(v, VecI<N>);
}

// The byte at bit `shift` of each word, as a float 0..255.
template <int N>
ZUNT_VEC VecF<N> byte_at(VecU<N> w, int shift) {
    return __builtin_convertvector(__builtin_convertvector((w >> shift) & 0xffu, VecI<N>), VecF<N>);
}

// table[i] for each lane's index.
template <typename V, typename T, typename I>
ZUNT_VEC V gather(const T* table, I index) {
    V v;
    for (int l = 0; l < static_cast<int>(sizeof(V) / 4); ++l) v[l] = table[index[l]];
    return v;
}

}  // namespace zunt::simd

#pragma GCC diagnostic pop
