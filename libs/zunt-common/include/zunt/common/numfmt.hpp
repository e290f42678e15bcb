#pragma once
// Number texts shared by the syntax-tree and value debug forms and by value display.

#include <string>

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

}  // namespace zunt
