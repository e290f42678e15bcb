#pragma once
// The subtitle writers' output: a growing buffer and the few appends they repeat for every cue and
// syllable (text, zero-padded whole numbers, time stamps), without a format string to parse.

#include "zunt/common/format_to.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace zunt::daw {

using KaraokeOut = fmt::memory_buffer;

inline void put(KaraokeOut& out, std::string_view s) {
    out.append(s.data(), s.data() + s.size());
}

// `v` in decimal, with leading zeros to at least `digits` digits.
inline void put_uint(KaraokeOut& out, std::uint64_t v, int digits = 1) {
    char tmp[24];
    const auto end = std::to_chars(tmp, tmp + sizeof tmp, v).ptr;
    for (auto n = static_cast<int>(end - tmp); n < digits; ++n) out.push_back('0');
    out.append(tmp, end);
}

inline std::string to_text(const KaraokeOut& out) {
    return std::string(out.data(), out.size());
}

// "HH:MM:SS,mmm", "MM:SS.cc" and ASS's "H:MM:SS.cc" of seconds (below 0 and NaN as 0).
void put_srt_stamp(KaraokeOut& out, double seconds);
void put_lrc_stamp(KaraokeOut& out, double seconds);
void put_ass_time(KaraokeOut& out, double seconds);

}  // namespace zunt::daw
