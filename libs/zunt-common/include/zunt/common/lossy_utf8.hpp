#pragma once
// Bytes from outside read as UTF-8 without ever failing: each maximal invalid subsequence becomes
// U+FFFD. ICU's UTF-8 macros do the decoding; only code that links ICU includes this header.

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace zunt {

// Calls `valid(piece)` for each run of well-formed UTF-8 and `invalid()` for each maximal invalid
// subsequence, in order.
template <class Valid, class Invalid>
void lossy_utf8_walk(std::string_view bytes, Valid&& valid, Invalid&& invalid) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // ICU's indices are 32-bit: longer inputs go in slices, each ending before a byte that does
    // not continue a sequence.
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t len = std::min<std::size_t>(bytes.size() - at, std::size_t{1} << 30);
        for (int k = 0; k < 3 && at + len < bytes.size() && (s[at + len] & 0xC0) == 0x80; ++k)
            --len;
        const auto n = static_cast<std::int32_t>(len);
        const std::uint8_t* p = s + at;
        std::int32_t i = 0;
        std::int32_t run = 0;  // where the current run of well-formed sequences began
        while (i < n) {
            const std::int32_t start = i;
            UChar32 c;
            U8_NEXT(p, i, n, c);
            if (c >= 0) continue;
            if (start > run) valid(bytes.substr(at + run, static_cast<std::size_t>(start - run)));
            invalid();
            run = i;
        }
        if (n > run) valid(bytes.substr(at + run, static_cast<std::size_t>(n - run)));
        at += static_cast<std::size_t>(n);
    }
}

struct LossyUtf8Size {
    std::size_t size;  // of `lossy_utf8(bytes)`
    bool valid;        // the bytes are well-formed: the text is the bytes as they are
};

// What `lossy_utf8(bytes)` will be, without making it.
inline LossyUtf8Size lossy_utf8_size(std::string_view bytes) {
    LossyUtf8Size r{0, true};
    lossy_utf8_walk(
        bytes, [&](std::string_view piece) { r.size += piece.size(); },
        [&] {
            r.size += 3;
            r.valid = false;
        });
    return r;
}

// Appends `lossy_utf8(bytes)` to `out`.
inline void lossy_utf8_append(std::string& out, std::string_view bytes) {
    lossy_utf8_walk(
        bytes, [&](std::string_view piece) { out += piece; }, [&] { out += "\xEF\xBF\xBD"; });
}

inline std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    lossy_utf8_append(out, bytes);
    return out;
}

// Latin-1 bytes as UTF-8.
inline std::string latin1_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

}  // namespace zunt
