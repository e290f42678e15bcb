// The karaoke style text: pieces applied in order over the defaults.

#include "karaoke/karaoke_style.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "karaoke/karaoke_text.hpp"

namespace zunt::daw {

namespace {

// The position of a word is the value of its CursorMode, and both directions of the conversion
// rely on it. A new mode needs its word at the matching index.
constexpr std::string_view kCursorWords[] = {"sweep",     "pop",   "fill",  "ball",
                                             "underline", "block", "arrow", "none"};

// A whole text as a 32-bit float: optional sign, fraction and exponent; none when it does not
// read or reads as not-a-number.
std::optional<float> read_style_f32(std::string_view v) {
    // from_chars takes a minus but no plus, so the plus is removed here. A second sign is refused,
    // or "+-5" would read as -5.
    if (v.starts_with('+')) {
        v.remove_prefix(1);
        if (v.starts_with('-') || v.starts_with('+')) return std::nullopt;
    }
    if (v.empty()) return std::nullopt;
    float x = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    // The end check refuses trailing text such as "12px". NaN is refused because it would pass
    // through std::clamp unchanged, while an infinity is accepted and left to the caller's clamp.
    if (ec != std::errc{} || end != v.data() + v.size() || std::isnan(x)) return std::nullopt;
    return x;
}

// Unsigned 32-bit decimal with one optional '+'.
std::optional<std::uint32_t> read_u32(std::string_view v) {
    if (v.starts_with('+')) v.remove_prefix(1);
    if (v.empty() || !std::ranges::all_of(v, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t x = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    // A value past 32 bits is reported as an error and not wrapped, so 4294967296 gives none.
    if (ec != std::errc{} || end != v.data() + v.size()) return std::nullopt;
    return x;
}

void set_decimal(float& field, std::string_view v, float lo, float hi) {
    // A readable value outside the range is moved to the nearest bound, not refused: size=8 stores
    // 16. An unreadable one leaves the field as it was.
    if (const auto x = read_style_f32(v)) field = *x;
    field = std::clamp(field, lo, hi);
}

void set_colour(std::uint32_t& field, std::string_view v) {
    if (const auto c = karaoke_colour_parse(v)) field = *c;
}

void apply_piece(KaraokeStyle& s, std::string_view key, std::string_view v) {
    if (key == "font") {
        s.font = v;
    } else if (key == "fontfile") {
        s.fontfile = v;
    } else if (key == "audio") {
        s.audio = v;
    } else if (key == "lead") {
        auto lead = static_cast<float>(s.lead);
        if (const auto x = read_style_f32(v)) lead = *x;
        // The value is read as a float but clamped as a double. So 0.7 is stored as the widened
        // 0.7f, while 0.1 gives exactly the double 0.3.
        s.lead = std::clamp(static_cast<double>(lead), 0.3, 8.0);
    } else if (key == "size") {
        set_decimal(s.size, v, 16, 240);
    } else if (key == "outw") {
        set_decimal(s.outw, v, 0, 30);
    } else if (key == "outa") {
        set_decimal(s.outa, v, 0, 1);
    } else if (key == "texta") {
        set_decimal(s.texta, v, 0.05f, 1);
    } else if (key == "shadow") {
        set_decimal(s.shadow, v, 0, 20);
    } else if (key == "w") {
        // The current value stands in for an unreadable one, so w=-5 changes nothing, while w=100
        // becomes 320.
        s.w = std::clamp(read_u32(v).value_or(s.w), 320u, 7680u);
    } else if (key == "h") {
        s.h = std::clamp(read_u32(v).value_or(s.h), 240u, 4320u);
    } else if (key == "lines") {
        s.lines = std::clamp(read_u32(v).value_or(s.lines), 1u, 4u);
    } else if (key == "unsung") {
        set_colour(s.unsung, v);
    } else if (key == "sung") {
        set_colour(s.sung, v);
    } else if (key == "outline") {
        set_colour(s.outline, v);
    } else if (key == "bg1") {
        set_colour(s.bg1, v);
    } else if (key == "bg2") {
        set_colour(s.bg2, v);
    } else if (key == "cursorc") {
        set_colour(s.cursorc, v);
    } else if (key == "pitchcolor") {
        // Switches do not keep their old value on unknown words: anything but "1" turns them off,
        // "true" included.
        s.pitchcolor = v == "1";
    } else if (key == "ribbon") {
        s.ribbon = v == "1";
    } else if (key == "countdown") {
        s.countdown = v == "1";
    } else if (key == "bold") {
        s.bold = v == "1";
    } else if (key == "upper") {
        s.upper = v == "1";
    } else if (key == "cursor") {
        const auto* at = std::ranges::find(kCursorWords, v);
        // An unknown word selects Sweep even if an earlier piece chose another mode. The match is
        // case-sensitive, so "Ball" is unknown.
        s.cursor = at == std::end(kCursorWords)
                       ? CursorMode::Sweep
                       : static_cast<CursorMode>(at - std::begin(kCursorWords));
    }
}

}  // namespace

std::string_view cursor_mode_word(CursorMode mode) {
    const auto i = static_cast<std::size_t>(mode);
    // An enum can hold a number outside its named values, so the index is checked before the
    // lookup.
    return i < std::size(kCursorWords) ? kCursorWords[i] : kCursorWords[0];
}

std::optional<std::uint32_t> karaoke_colour_parse(std::string_view text) {
    std::string_view t = karaoke_trim(text);
    while (t.starts_with('#')) t.remove_prefix(1);
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint32_t x = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x, 16);
    // "0x12" is refused here: base 16 parsing takes the 0 and stops at the x. More than 32 bits is
    // an error too.
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return x & 0xFFFFFFu;
}

KaraokeStyle karaoke_style_parse(std::string_view text) {
    KaraokeStyle style;
    for (std::size_t from = 0; from <= text.size();) {
        // Without a further ';' find returns npos, and min turns that into the end of the text.
        // Then from becomes size + 1, which ends the loop.
        const std::size_t semi = std::min(text.find(';', from), text.size());
        const std::string_view piece = text.substr(from, semi - from);
        from = semi + 1;
        // Only the first '=' splits the piece, so a value may contain more: "font=a=b" sets the
        // font to "a=b".
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) continue;
        // Pieces are applied as they are met, so a later piece for the same key acts on what the
        // earlier one left.
        apply_piece(style, karaoke_trim(piece.substr(0, eq)), karaoke_trim(piece.substr(eq + 1)));
    }
    return style;
}

}  // namespace zunt::daw
