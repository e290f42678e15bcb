// The ProTracker tag test, FL Studio event texts, automation thinning and the importers' text
// helpers.
#include "music_files.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace zunt::daw {

namespace {

// The tag test compares exactly four bytes of `tag`, so a row's text must be at least four
// characters long.
struct ModTagRow {
    const char* tag;
    std::uint32_t channels;
};
constexpr std::array<ModTagRow, 10> kModTags = {{{"M.K.", 4},
                                                 {"M!K!", 4},
                                                 {"FLT4", 4},
                                                 {"4CHN", 4},
                                                 {"N.T.", 4},
                                                 {"6CHN", 6},
                                                 {"8CHN", 8},
                                                 {"FLT8", 8},
                                                 {"CD81", 8},
                                                 {"OCTA", 8}}};

bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// Tab and line feed count as controls too, and nothing takes their place, so "Pi\tan\no" becomes
// "Piano".
bool is_removed_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::pair<bool, std::uint32_t> mod_channels_from_tag(std::span<const std::uint8_t> bytes) {
    // The tag ends at byte 1083, so 1084 bytes are the least that let the four be read in bounds.
    if (bytes.size() < 1084) return {false, 0};
    const std::uint8_t* tag = bytes.data() + 1080;
    for (const ModTagRow& row : kModTags)
        if (std::memcmp(tag, row.tag, 4) == 0) return {true, row.channels};
    // Tags that spell out their count: "16CH" gives 10 * 1 + 6 = 16, and "32CN" gives 32.
    const bool ch = tag[2] == 'C' && (tag[3] == 'H' || tag[3] == 'N');
    if (ch && is_digit(tag[0]) && is_digit(tag[1])) {
        const std::uint32_t n = 10u * (tag[0] - '0') + (tag[1] - '0');
        // The parsed count is returned even when it is out of range, so "33CH" yields {false, 33}.
        return {n >= 2 && n <= 32, n};
    }
    return {false, 0};
}

std::string flp_text(std::span<const std::uint8_t> payload) {
    std::u32string text;
    const std::size_t n = payload.size();
    // The size test comes first because it guards the read of `payload[1]`, which an empty payload
    // does not have.
    if (n >= 2 && n % 2 == 0 && payload[1] == 0) {
        std::size_t units = 0;
        while (units < n / 2 && (payload[2 * units] | payload[2 * units + 1]) != 0) ++units;
        const auto unit = [&](std::size_t i) -> char32_t {
            // The low byte comes first; the high byte is widened before the shift.
            return payload[2 * i] | static_cast<char32_t>(payload[2 * i + 1]) << 8;
        };
        for (std::size_t i = 0; i < units; ++i) {
            const char32_t u = unit(i);
            // Bounding by `units` keeps a pair from reaching over the terminating zero. The units
            // D83D DE0A give 0x10000 + (0x3D << 10) + 0x20A = U+1F60A.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
                unit(i + 1) <= 0xDFFF) {
                text.push_back(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
                ++i;
            } else {
                // Half of a pair on its own is not a character, so it becomes U+FFFD.
                text.push_back(u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
            }
        }
    } else {
        for (std::uint8_t b : payload) {
            if (b == 0) break;
            text.push_back(b);
        }
    }
    // Controls go before the trim, since a space followed by a control would otherwise survive at
    // the end. The trimmed view points into the temporary string, which lives until this full
    // expression ends.
    return utf8_from_code_points(trim_white_space(without_controls(text)));
}

std::vector<AutoPoint> thin_automation_points(std::vector<AutoPoint> points) {
    // The sort must be stable: among points at one beat the last in input order wins below.
    if (points.size() > 1)
        std::stable_sort(points.begin(), points.end(),
                         [](const AutoPoint& a, const AutoPoint& b) { return a.beat < b.beat; });
    std::vector<AutoPoint> kept;
    for (const AutoPoint& p : points) {
        if (kept.empty()) {
            kept.push_back(p);
            continue;
        }
        // Comparing with the last kept point, not the previous one, lets a slow drift through:
        // values 0, 0.003, 0.006 keep 0 and 0.006.
        AutoPoint& k = kept.back();
        const double dt = p.beat - k.beat;
        const float dv = std::fabs(p.value - k.value);
        if (std::fabs(dt) < 1e-6) {
            // Only the value is replaced, so the kept point stays at its own beat.
            k.value = p.value;
        } else if (dv < 0.004f || (dt < 0.0625 && dv < 0.03f)) {
            continue;
        } else {
            kept.push_back(p);
        }
    }
    return kept;
}

std::u32string utf8_code_points_lossy(std::string_view bytes) {
    std::u32string out;
    // Each pass takes at least one byte and adds one code point, so this capacity is enough.
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int need = 0;
        // These bounds hold for the first continuation byte. Narrowing them after E0 and F0
        // refuses overlong forms, after ED surrogates, and after F4 anything above U+10FFFF.
        std::uint8_t lower = 0x80, upper = 0xBF;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        }
        std::size_t j = i + 1;
        int got = 0;
        // A byte that does not fit is not consumed, so E2 82 41 gives U+FFFD and then "A".
        while (need > 0 && got < need && j < n) {
            const auto c = static_cast<std::uint8_t>(bytes[j]);
            if (c < lower || c > upper) break;
            cp = cp << 6 | (c & 0x3F);
            lower = 0x80;
            upper = 0xBF;
            ++j;
            ++got;
        }
        // `need` is still 0 for a stray continuation byte or an impossible lead byte such as C0 or
        // F5; that single byte is replaced.
        out.push_back(need > 0 && got == need ? cp : char32_t{0xFFFD});
        i = j;  // a broken sequence is replaced once, with the continuation bytes it took
    }
    return out;
}

std::string utf8_from_code_points(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Surrogates and values past U+10FFFF have no UTF-8 form, so they are replaced before
        // encoding.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // The shift binds tighter than the bitwise or: U+00E9 gives C0 | 3 = C3, then 80 | 29
            // = A9.
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u32string without_controls(std::u32string_view text) {
    std::u32string kept;
    kept.reserve(text.size());
    for (char32_t c : text)
        if (!is_removed_control(c)) kept.push_back(c);
    return kept;
}

// The result is a view into `text`, so the characters must outlive it. Text that is all white
// space gives an empty view.
std::u32string_view trim_white_space(std::u32string_view text) {
    const auto space = [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; };
    std::size_t first = 0, last = text.size();
    while (first < last && space(text[first])) ++first;
    while (last > first && space(text[last - 1])) --last;
    return text.substr(first, last - first);
}

}  // namespace zunt::daw
