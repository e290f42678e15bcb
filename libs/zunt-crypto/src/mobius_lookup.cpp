// The wide byte substitution: 64 lanes a step. The table's low and high halves are each looked up
// with one two-register permute (indices 0..127 pick from two 64-byte registers), and the top bit
// of each index picks between the two answers. The last partial step loads and stores through a
// lane mask, so no byte past m is touched.
#include "mobius_lookup.hpp"

#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zunt::crypto::detail {

namespace {

bool processor_has_wide() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
#else
    return false;
#endif
}

std::atomic<bool>& wide_switch() {
    static std::atomic<bool> on{processor_has_wide()};
    return on;
}

}  // namespace

bool mobius_lookup_wide_enabled() {
    return wide_switch().load(std::memory_order_relaxed);
}

bool set_mobius_lookup_wide(bool on) {
    return wide_switch().exchange(on && processor_has_wide(), std::memory_order_relaxed);
}

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void mobius_lookup_wide(
    const LookupTable& table, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
    std::uint8_t* out, std::size_t m) {
    const __m512i t0 = _mm512_loadu_si512(table.data()), t1 = _mm512_loadu_si512(table.data() + 64),
                  t2 = _mm512_loadu_si512(table.data() + 128),
                  t3 = _mm512_loadu_si512(table.data() + 192);
    for (std::size_t i = 0; i < m; i += 64) {
        const __mmask64 lanes = m - i >= 64 ? ~__mmask64{0} : (__mmask64{1} << (m - i)) - 1;
        const __m512i x = _mm512_xor_si512(_mm512_maskz_loadu_epi8(lanes, a + i),
                                           _mm512_maskz_loadu_epi8(lanes, b + i));
        __m512i r =
            _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), _mm512_permutex2var_epi8(t0, x, t1),
                                   _mm512_permutex2var_epi8(t2, x, t3));
        if (c != nullptr) r = _mm512_xor_si512(r, _mm512_maskz_loadu_epi8(lanes, c + i));
        _mm512_mask_storeu_epi8(out + i, lanes, r);
    }
}
#else
void mobius_lookup_wide(const LookupTable&, const std::uint8_t*, const std::uint8_t*,
                        const std::uint8_t*, std::uint8_t*, std::size_t) {}
#endif

}  // namespace zunt::crypto::detail
