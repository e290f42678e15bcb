// Fuzz target: bytes an SSH client sends as channel data, a command or a user name, through the
// texts the server makes of them. Each must be valid UTF-8, and the bytes count as valid exactly
// when the lossy decoding leaves them as they are; an inbox entry has no trailing line
// end; an event's user name has no control character and fits its limit.
#include <unicode/utf8.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/ssh/session_text.hpp"

namespace {

// Every character of the text, or aborts on invalid UTF-8; `check` sees each code point.
template <class Check>
void each_valid(const std::string& text, Check check) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        if (c < 0) std::abort();
        check(c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string whole = zunt::ssh::lossy_utf8(bytes);
    each_valid(whole, [](UChar32) {});
    if (zunt::ssh::valid_utf8(bytes) != (whole == bytes)) std::abort();
    if (auto entry = zunt::ssh::channel_data_entry(bytes)) {
        each_valid(*entry, [](UChar32) {});
        if (entry->empty() || entry->back() == '\n' || entry->back() == '\r') std::abort();
        if (!whole.starts_with(*entry)) std::abort();
    } else if (whole.find_first_not_of("\r\n") != std::string::npos) {
        std::abort();
    }
    const std::string name = zunt::ssh::event_user_name(bytes);
    if (name.size() > zunt::ssh::kMaxEventUserBytes) std::abort();
    each_valid(name, [](UChar32 c) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) std::abort();
    });
    return 0;
}
