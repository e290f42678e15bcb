#pragma once
// The SIMD lanes shared by the vector loops (the rasteriser, the post-processing passes, the audio
// mixer): GCC vector types of 4 lanes (the baseline instruction set) or 8 (AVX2), and the few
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

// Vectors of N floats, of N lane masks or integers (a true comparison is -1) and of N words.
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef std::int32_t I __attribute__((vector_size(16)));
    typedef std::uint32_t U __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef std::int32_t I __attribute__((vector_size(32)));
    typedef std::uint32_t U __attribute__((vector_size(32)));
};
template <int N>
using VecF = typename Lanes<N>::F;
template <int N>
using VecI = typename Lanes<N>::I;
template <int N>
using VecU = typename Lanes<N>::U;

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

}  // namespace zunt::simd

#pragma GCC diagnostic pop
