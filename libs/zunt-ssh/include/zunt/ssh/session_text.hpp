#pragma once
// The texts the SSH server makes of bytes a client sends: channel data and exec commands become
// inbox entries, an offered user name becomes part of an "authfail:" event. Client bytes are never
// trusted to be UTF-8: every invalid sequence becomes U+FFFD, so decoding never fails. A user name
// is also stripped of control characters and cut short, since it lands in an event queue that
// scripts read line by line: a line feed in it would forge events.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zunt::ssh {

// The longest user name an "authfail:" event carries, in bytes.
inline constexpr std::size_t kMaxEventUserBytes = 256;

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Whether the bytes are UTF-8 throughout (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view bytes);

// The inbox text of one channel data message: lossy UTF-8 without its trailing carriage returns
// and line feeds (in any order and number); nothing when no text is left.
std::optional<std::string> channel_data_entry(std::string_view bytes);

// The user name as an "authfail:" event shows it: lossy UTF-8, every control character
// (C0, DEL, C1) as U+FFFD, cut to at most kMaxEventUserBytes on a character boundary.
std::string event_user_name(std::string_view bytes);

}  // namespace zunt::ssh
