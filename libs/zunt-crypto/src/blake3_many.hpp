#pragma once
// Internal: BLAKE3's message schedule and its many-chunk path. Eight whole 1 KiB chunks are
// compressed side by side, one per 32-bit lane of AVX2 registers, giving their eight chaining
// values. The caller picks it at run time (blake3_many_available) and passes only chunks that are
// known not to be the last of the input, so none of them is the root.

#include <cstdint>

namespace zunt::crypto::detail {

inline constexpr int kManyChunks = 8;

// Message word order of each of the seven rounds: the permutation applied 0 to 6 times.
inline constexpr std::uint8_t kBlake3Schedule[7][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8},
    {3, 4, 10, 12, 13, 2, 7, 14, 6, 5, 9, 0, 11, 15, 8, 1},
    {10, 7, 12, 9, 14, 3, 13, 15, 4, 0, 11, 2, 5, 8, 1, 6},
    {12, 13, 9, 11, 15, 10, 14, 8, 7, 2, 5, 3, 0, 1, 6, 4},
    {9, 14, 11, 5, 8, 12, 15, 1, 13, 3, 0, 10, 2, 6, 4, 7},
    {11, 15, 5, 0, 1, 9, 8, 6, 14, 10, 2, 12, 3, 4, 7, 13},
};

bool blake3_many_available();

// The seven rounds of the compression function over the 16 state words s, with message words m.
// W is one 32-bit word, or a vector of them for the side-by-side path.
template <int N, typename W>
inline W blake3_rotr(W x) {
    return (x >> N) | (x << (32 - N));
}

template <typename W>
inline void blake3_g(W* s, int a, int b, int c, int d, W x, W y) {
    s[a] = s[a] + s[b] + x;
    s[d] = blake3_rotr<16>(s[d] ^ s[a]);
    s[c] = s[c] + s[d];
    s[b] = blake3_rotr<12>(s[b] ^ s[c]);
    s[a] = s[a] + s[b] + y;
    s[d] = blake3_rotr<8>(s[d] ^ s[a]);
    s[c] = s[c] + s[d];
    s[b] = blake3_rotr<7>(s[b] ^ s[c]);
}

template <typename W>
inline void blake3_rounds(W* s, const W* m) {
#pragma GCC unroll 7
    for (const auto& w : kBlake3Schedule) {
        blake3_g(s, 0, 4, 8, 12, m[w[0]], m[w[1]]);
        blake3_g(s, 1, 5, 9, 13, m[w[2]], m[w[3]]);
        blake3_g(s, 2, 6, 10, 14, m[w[4]], m[w[5]]);
        blake3_g(s, 3, 7, 11, 15, m[w[6]], m[w[7]]);
        blake3_g(s, 0, 5, 10, 15, m[w[8]], m[w[9]]);
        blake3_g(s, 1, 6, 11, 12, m[w[10]], m[w[11]]);
        blake3_g(s, 2, 7, 8, 13, m[w[12]], m[w[13]]);
        blake3_g(s, 3, 4, 9, 14, m[w[14]], m[w[15]]);
    }
}

// Chunks at input, input + 1024, ...; chunk i has counter first_counter + i. cv_out receives
// eight chaining values of eight words each.
void blake3_hash8_chunks(const std::uint8_t* input, const std::uint32_t key[8],
                         std::uint64_t first_counter, std::uint32_t flags,
                         std::uint32_t cv_out[8][8]);

// Eight consecutive 64-byte blocks of extendable output of one root node: chaining value cv,
// message block words m, block length and flags (the root flag included); block i has counter
// first_counter + i. Writes 512 bytes.
void blake3_output8(const std::uint32_t cv[8], const std::uint32_t m[16], std::uint32_t block_len,
                    std::uint32_t flags, std::uint64_t first_counter, std::uint8_t out[512]);

}  // namespace zunt::crypto::detail
