#pragma once
// Number texts shared by the syntax-tree and value debug forms, by value display and by the
// workstation's texts.

#include <optional>
#include <string>
#include <string_view>

namespace zunt {

// Debug form of a float: integral values keep ".0" (1.0, -3.0, -0.0); magnitudes of at least 1e16,
// or non-zero magnitudes below 1e-4, use the exponent form with the shortest mantissa (1e16,
// 1.5e-5); everything else the shortest decimal that reads back as the same float; "inf", "-inf",
// "NaN" for the special values.
std::string format_debug_float(double x);
void append_debug_float(std::string& out, double x);

// Display form of a float: integers below 1e15 in magnitude without a point ("-0" prints "0");
// otherwise the shortest round-trip text in positional notation, never an exponent.
std::string format_display_number(double x);
void append_display_number(std::string& out, double x);

// The shortest text that reads back as exactly `x`, without an exponent ("-0", "NaN", "inf"):
// the display form, but for the sign it keeps on zero.
std::string format_decimal(double x);
// A whole text read as a decimal number (sign, digits with an optional point, optional exponent;
// no blanks, no units), or "inf", "infinity" or "nan" in any case with an optional sign; none when
// it does not read. Too large reads as infinite, too small as zero or subnormal: non-finite
// results are returned as such and callers decide.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace zunt
