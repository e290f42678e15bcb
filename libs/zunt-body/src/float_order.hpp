#pragma once
// The total order of floats as an order of integers: negative NaNs, -inf, ..., -0, +0, ..., +inf,
// positive NaNs. Sorting by it gives one answer for any input, NaNs included.

#include <bit>
#include <cstdint>

namespace zunt::body {

inline std::int32_t total_order_key(float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    return bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7fffffff) : bits;
}

}  // namespace zunt::body
