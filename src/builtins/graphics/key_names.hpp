#pragma once
// Key names of the keyboard queries: exact lower-case texts ("a", "f1", "space", "kp+", ...)
// mapped to the window's key codes. No case folding and no trimming, so "A" and " a" are unknown.

#include <cstdint>
#include <string_view>

namespace zunt {

inline constexpr int kUnknownKey = 255;

// The window key code of a name, or kUnknownKey.
int key_code_from_name(std::string_view name) noexcept;

}  // namespace zunt
