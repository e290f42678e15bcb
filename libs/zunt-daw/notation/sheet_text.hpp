#pragma once
// Number and character text of the sheet pages. Every page is one growing string, and every number
// in it goes through `std::to_chars`: "{:.1}" is exactly one decimal of the stored binary value (a
// tie goes to the even digit, so 14.25 reads 14.2 and 4.75 reads 4.8), a bare "{}" the shortest
// text that reads back as the same value, never with an exponent (1400, 2.6, 1e21 in 22 digits).
// `sheet_fmt` fills the page templates as they are written, "{}", "{:.1}", "{2:.1}" and "{3}"
// alike, so a template here reads the same as the element it writes. Characters are counted as
// Unicode scalar values; trimming and word splitting are the theory's text kit (theory_text.hpp).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zunt::daw {

// One decimal, two or three: the fixed form with that many digits after the point.
void append_fixed(std::string& out, double x, int decimals);
// The same through the general conversion alone, for the tests that compare the two.
void append_fixed_exact(std::string& out, double x, int decimals);
// The shortest round-trip text in positional notation ("{}"); a float keeps its own shortest form
// (64 × 720 / 1080 in single precision reads 42.666668).
void append_shortest(std::string& out, double x);
void append_shortest(std::string& out, float x);
// A count in decimal.
void append_count(std::string& out, std::uint64_t n);

// One argument of a template: a number or a text.
struct SheetArg {
    enum class Kind : std::uint8_t { Double, Float, Count, Text };
    SheetArg(double v) : num(v), kind(Kind::Double) {}             // NOLINT: converts
    SheetArg(float v) : fnum(v), kind(Kind::Float) {}              // NOLINT: converts
    SheetArg(int v) : num(v), kind(Kind::Double) {}                // NOLINT: converts
    SheetArg(std::uint64_t v) : count(v), kind(Kind::Count) {}     // NOLINT: converts
    SheetArg(std::string_view v) : text(v), kind(Kind::Text) {}    // NOLINT: converts
    SheetArg(const char* v) : text(v), kind(Kind::Text) {}         // NOLINT: converts
    SheetArg(const std::string& v) : text(v), kind(Kind::Text) {}  // NOLINT: converts
    double num = 0;
    float fnum = 0;
    std::uint64_t count = 0;
    std::string_view text;
    Kind kind;
};

// Appends `tmpl` with its placeholders filled: "{}" and "{:.N}" take the argument after the one
// the placeholder before took, "{K}" and "{K:.N}" argument K; ".N" writes N decimals and "0W" pads
// a whole number with zeros to W digits. Every other brace is a literal character.
void sheet_fmt(std::string& out, std::string_view tmpl, std::initializer_list<SheetArg> args);

// The Unicode scalar values of `text` (ill-formed bytes count one each).
std::size_t scalar_count(std::string_view text);
// The first `n` characters of `text`.
std::string_view scalar_prefix(std::string_view text, std::size_t n);

}  // namespace zunt::daw
