#pragma once
// Public interface: typing into the script's text-input buffer with the keys of a US keyboard
// layout. The window reports the keys that went down at its last update (repeats included); the
// buffer takes them in order.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace zunt::fonts {

// Typing stops once the buffer holds this many characters.
inline constexpr std::size_t kTextInputLimit = 16384;

// The character a window key code (platform::key) types, or none (keypad, Enter, Tab, arrows,
// function keys, modifiers).
std::optional<char> key_to_char(int key_code, bool shift);

// Applies the keys in order: Backspace removes the last character (even while `blocked`, which a
// held Control key sets); any other key types its character unless blocked, while the buffer holds
// fewer than `kTextInputLimit` characters.
void text_input_apply(std::string& text, std::span<const int> keys, bool shift, bool blocked);

}  // namespace zunt::fonts
