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

// Binds `var` to the value of a Result-returning call, or returns its error from the caller.
#define ZUNT_TRY(var, call)                                                     \
    auto var##_result = (call);                                                 \
    if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
    auto& var = *var##_result

// Returns the error of a Result<void>-returning call from the caller.
#define ZUNT_CHECK(call)                                             \
    do {                                                             \
        if (auto check_result = (call); !check_result)               \
            return std::unexpected(std::move(check_result.error())); \
    } while (false)

namespace zunt {

}  // namespace zunt
