#pragma once
// Test helper: the byte inputs the digest and encoding tests share, a text's bytes and the
// repeating 0, 1, ..., 250 fill of the published hash vectors.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zunt::crypto::test_input {

inline std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

inline std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i % 251);
    return v;
}

}  // namespace zunt::crypto::test_input
