#pragma once
// Test helper: a text's bytes, for the readers that take a file's contents as bytes.

#include <cstdint>
#include <string_view>
#include <vector>

namespace zunt::daw::testing {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace zunt::daw::testing
