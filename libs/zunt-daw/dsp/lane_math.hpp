#pragma once
// e^x and sin x for eight floats at once, each the very float `std::exp` or `std::sin` returns for
// it. On processors with AVX2 and FMA the C library's expf works in double precision from a table
// of 2^(i/32) and a cubic, and its sinf below 0.75 in size from an odd polynomial, each with its
// own fused multiply-adds; the same steps on four doubles per register give its bits at a fraction
// of eight calls. Elsewhere (and outside those ranges, where the library takes other paths) the
// library itself is called lane by lane, so the results never depend on which path ran. Tests
// compare the two over every float of the sine's range and a dense sweep of all floats for e^x.

namespace zunt::daw::dsp {

// out[j] = std::exp(in[j]) for j = 0 .. 7; the arrays may be the same.
void exp8(const float* in, float* out);

// out[j] = std::sin(in[j]) for j = 0 .. 7; the arrays may be the same.
void sin8(const float* in, float* out);

// Whether `exp8` and `sin8` take the vector path on this processor.
bool lanes_vectorised();

}  // namespace zunt::daw::dsp
