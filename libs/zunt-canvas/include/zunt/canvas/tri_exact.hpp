#pragma once
// Internal to the triangle walk: a row's covered run found without stepping, where no subtraction
// of the walk can round.
//
// The walk subtracts a fixed step d from each edge value once per pixel, in f32. When a row's
// start value a and the step are whole multiples of one power of two q and every value the walk
// meets stays below 2^24 q in magnitude, every subtraction is exact: the value at pixel k is
// a - k d. Rows of triangles with whole, half or quarter-pixel corners are such rows up to the
// size of a large screen. Their runs' ends then follow from integer division, and the values at a
// run's start are the ones the walk would have stepped to, the sign of a zero included.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace zunt::canvas::raster_detail {

// A finite f32 as m 2^e with m odd, or m = 0 for a zero.
struct Dyadic {
    std::int64_t m;
    int e;
};

inline Dyadic dyadic(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const int field = static_cast<int>(bits >> 23 & 0xff);
    std::int64_t m = bits & 0x7fffff;
    int e = -149;
    if (field != 0) m |= 0x800000, e = field - 150;
    if (m == 0) return {0, 0};
    const int tz = std::countr_zero(static_cast<std::uint64_t>(m));
    m >>= tz;
    return {bits >> 31 ? -m : m, e + tz};
}

// The pixels [lo, hi) of a row where one edge value is >= 0 (ge) and where it is <= 0 (le), for
// the value (A - k D) at pixel k of n.
struct SignRuns {
    std::int64_t ge_lo, ge_hi, le_lo, le_hi;
};

inline SignRuns sign_runs(std::int64_t A, std::int64_t D, std::int64_t n) {
    if (D == 0) return {0, A >= 0 ? n : 0, 0, A <= 0 ? n : 0};
    if (D > 0) {  // falling: >= 0 up to floor(A / D), <= 0 from ceil(A / D)
        const std::int64_t ge_hi = A < 0 ? 0 : std::min(A / D + 1, n);
        const std::int64_t le_lo = A <= 0 ? 0 : std::min((A + D - 1) / D, n);
        return {0, ge_hi, le_lo, n};
    }
    const std::int64_t E = -D;  // rising: >= 0 from ceil(-A / E), <= 0 up to floor(-A / E)
    const std::int64_t ge_lo = A >= 0 ? 0 : std::min((-A + E - 1) / E, n);
    const std::int64_t le_hi = A > 0 ? 0 : std::min(-A / E + 1, n);
    return {ge_lo, n, 0, le_hi};
}

// The walk's run of a row of n pixels whose edge values start at a[i] and step by d[i]: false
// when some subtraction could round (nothing is written then); otherwise begin and end relative to
// the row's first pixel (begin == n: nothing covered; end == n: covered to the row's end) and the
// values at begin.
inline bool exact_run(const float a[3], const float d[3], std::int64_t n, std::int64_t& begin,
                      std::int64_t& end, float at_begin[3]) {
    Dyadic da[3], dd[3];
    int q = 105;  // beyond 104, values below 2^24 q could overflow
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(a[i]) || !std::isfinite(d[i])) return false;
        da[i] = dyadic(a[i]), dd[i] = dyadic(d[i]);
        if (da[i].m != 0) q = std::min(q, da[i].e);
        if (dd[i].m != 0) q = std::min(q, dd[i].e);
    }
    if (q > 104) q = 0;  // all zero, or too large to bound: only zeros pass below
    constexpr std::int64_t kLimit = std::int64_t{1} << 24;
    const auto units = [&](const Dyadic& v, std::int64_t& out) {
        if (v.m == 0) return out = 0, true;
        const int shift = v.e - q;
        if (shift > 24) return false;
        out = v.m * (std::int64_t{1} << shift);
        return out > -kLimit && out < kLimit;
    };
    std::int64_t A[3], D[3];
    SignRuns runs[3];
    for (int i = 0; i < 3; ++i) {
        if (!units(da[i], A[i]) || !units(dd[i], D[i])) return false;
        const std::int64_t last = A[i] - (n - 1) * D[i];
        if (last <= -kLimit || last >= kLimit) return false;
        runs[i] = sign_runs(A[i], D[i], n);
    }
    // Covered: all three >= 0, or all three <= 0; the walk takes the first run of either.
    std::int64_t lo1 = std::max({runs[0].ge_lo, runs[1].ge_lo, runs[2].ge_lo});
    std::int64_t hi1 = std::min({runs[0].ge_hi, runs[1].ge_hi, runs[2].ge_hi});
    std::int64_t lo2 = std::max({runs[0].le_lo, runs[1].le_lo, runs[2].le_lo});
    std::int64_t hi2 = std::min({runs[0].le_hi, runs[1].le_hi, runs[2].le_hi});
    if (lo1 >= hi1) lo1 = hi1 = n;
    if (lo2 >= hi2) lo2 = hi2 = n;
    if (lo2 < lo1) std::swap(lo1, lo2), std::swap(hi1, hi2);
    begin = lo1;
    end = lo2 <= hi1 ? std::max(hi1, hi2) : hi1;
    if (begin >= n) return begin = end = n, true;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t v = A[i] - begin * D[i];
        if (begin == 0)
            at_begin[i] = a[i];
        else if (v != 0)
            at_begin[i] = std::ldexp(static_cast<float>(v), q);
        else  // d - d is +0; a chain of zeros keeps -0 only when +0 is subtracted
            at_begin[i] = D[i] == 0 && std::signbit(a[i]) && !std::signbit(d[i]) ? -0.0f : 0.0f;
    }
    return true;
}

}  // namespace zunt::canvas::raster_detail
