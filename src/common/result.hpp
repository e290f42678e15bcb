#pragma once
// Failures are values: an operation that can fail returns its value or a short English message.

#include <expected>
#include <string>

namespace zunt {

template <typename T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace zunt
