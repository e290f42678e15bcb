// The eight-lane chunk compression, built with AVX2 enabled for this file alone; it is called
// only after the processor has been seen to support it. The file uses no standard-library inline
// functions, and instantiates the shared round templates only for its vector type, so no AVX2
// copy of an inline function can stand in for the plain copy elsewhere in the program.
#include "blake3_many.hpp"
#include "wide_clone.hpp"

namespace zunt::crypto::detail {
namespace {

using Lanes = std::uint32_t __attribute__((vector_size(32)));
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "output words are copied as they lie");

constexpr std::uint32_t kChunkStart = 1, kChunkEnd = 2;
constexpr std::uint32_t kIv[4] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a};

inline Lanes splat(std::uint32_t v) {
    return Lanes{v, v, v, v, v, v, v, v};
}

// Eight message words of each of the eight chunks (32 bytes at p, p + 1024, ...), one vector per
// word: the eight rows loaded whole and transposed in three rounds of two-vector shuffles, where
// word-by-word inserts would cost several times as many instructions.
inline void load_transposed(const std::uint8_t* p, Lanes out[8]) {
    Lanes r[8], a[8], b[8];
    for (int lane = 0; lane < 8; ++lane) __builtin_memcpy(&r[lane], p + lane * 1024, 32);
    for (int k = 0; k < 8; k += 2) {  // pairs of 32-bit words from two rows
        a[k] = __builtin_shuffle(r[k], r[k + 1], Lanes{0, 8, 1, 9, 4, 12, 5, 13});
        a[k + 1] = __builtin_shuffle(r[k], r[k + 1], Lanes{2, 10, 3, 11, 6, 14, 7, 15});
    }
    for (int k = 0; k < 8; k += 4) {  // then 64-bit pairs: words w and w + 4 of four rows
        b[k] = __builtin_shuffle(a[k], a[k + 2], Lanes{0, 1, 8, 9, 4, 5, 12, 13});
        b[k + 1] = __builtin_shuffle(a[k], a[k + 2], Lanes{2, 3, 10, 11, 6, 7, 14, 15});
        b[k + 2] = __builtin_shuffle(a[k + 1], a[k + 3], Lanes{0, 1, 8, 9, 4, 5, 12, 13});
        b[k + 3] = __builtin_shuffle(a[k + 1], a[k + 3], Lanes{2, 3, 10, 11, 6, 7, 14, 15});
    }
    for (int w = 0; w < 4; ++w) {  // and 128-bit halves: rows 0-3 beside rows 4-7
        out[w] = __builtin_shuffle(b[w], b[w + 4], Lanes{0, 1, 2, 3, 8, 9, 10, 11});
        out[w + 4] = __builtin_shuffle(b[w], b[w + 4], Lanes{4, 5, 6, 7, 12, 13, 14, 15});
    }
}

// Where the processor has AVX-512's 256-bit forms, a second copy of each function below runs
// instead (picked when the program loads): their rotations are one instruction rather than two
// shifts and an or, and twice the vector registers hold the whole state. The rounds are inlined
// into each copy, so each copy has rounds of its own.
#define ZUNT_BLAKE3_WIDE ZUNT_WIDE_CLONE __attribute__((flatten))

}  // namespace

bool blake3_many_available() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

ZUNT_BLAKE3_WIDE void blake3_hash8_chunks(const std::uint8_t* input, const std::uint32_t key[8],
                         std::uint64_t first_counter, std::uint32_t flags,
                         std::uint32_t cv_out[8][8]) {
    Lanes cv[8];
    for (int i = 0; i < 8; ++i) cv[i] = splat(key[i]);
    Lanes counter_low, counter_high;
    for (int lane = 0; lane < kManyChunks; ++lane) {
        const std::uint64_t counter = first_counter + static_cast<std::uint64_t>(lane);
        counter_low[lane] = static_cast<std::uint32_t>(counter);
        counter_high[lane] = static_cast<std::uint32_t>(counter >> 32);
    }
    for (int block = 0; block < 16; ++block) {
        Lanes m[16];
        load_transposed(input + block * 64, m);
        load_transposed(input + block * 64 + 32, m + 8);
        const std::uint32_t block_flags =
            flags | (block == 0 ? kChunkStart : 0) | (block == 15 ? kChunkEnd : 0);
        Lanes s[16] = {cv[0],         cv[1],         cv[2],         cv[3],
                       cv[4],         cv[5],         cv[6],         cv[7],
                       splat(kIv[0]), splat(kIv[1]), splat(kIv[2]), splat(kIv[3]),
                       counter_low,   counter_high,  splat(64),     splat(block_flags)};
        blake3_rounds(s, m);
        for (int i = 0; i < 8; ++i) cv[i] = s[i] ^ s[i + 8];
    }
    for (int lane = 0; lane < kManyChunks; ++lane) {
        for (int i = 0; i < 8; ++i) cv_out[lane][i] = cv[i][lane];
    }
}

ZUNT_BLAKE3_WIDE void blake3_output8(const std::uint32_t cv[8], const std::uint32_t m[16], std::uint32_t block_len,
                    std::uint32_t flags, std::uint64_t first_counter, std::uint8_t out[512]) {
    Lanes words[16];
    for (int i = 0; i < 16; ++i) words[i] = splat(m[i]);
    Lanes counter_low, counter_high;
    for (int lane = 0; lane < kManyChunks; ++lane) {
        const std::uint64_t counter = first_counter + static_cast<std::uint64_t>(lane);
        counter_low[lane] = static_cast<std::uint32_t>(counter);
        counter_high[lane] = static_cast<std::uint32_t>(counter >> 32);
    }
    Lanes s[16] = {splat(cv[0]),  splat(cv[1]),  splat(cv[2]),     splat(cv[3]),
                   splat(cv[4]),  splat(cv[5]),  splat(cv[6]),     splat(cv[7]),
                   splat(kIv[0]), splat(kIv[1]), splat(kIv[2]),    splat(kIv[3]),
                   counter_low,   counter_high,  splat(block_len), splat(flags)};
    blake3_rounds(s, words);
    for (int i = 0; i < 8; ++i) {
        s[i] = s[i] ^ s[i + 8];
        s[i + 8] = s[i + 8] ^ splat(cv[i]);
    }
    // Word i of every lane sits in s[i]: stored whole, then each lane's words copied out in order
    // (little-endian, as the output bytes are).
    alignas(32) std::uint32_t by_word[16][kManyChunks];
    __builtin_memcpy(by_word, s, sizeof by_word);
    for (int lane = 0; lane < kManyChunks; ++lane)
        for (int i = 0; i < 16; ++i) __builtin_memcpy(out + lane * 64 + i * 4, &by_word[i][lane], 4);
}

}  // namespace zunt::crypto::detail
