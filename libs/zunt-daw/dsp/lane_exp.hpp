#pragma once
// e^x for eight floats at once, each the very float `std::exp` returns for it. The C library's
// expf on processors with AVX2 and FMA works in double precision from a table of 2^(i/32) and a
// cubic, with three fused multiply-adds; the same steps on four doubles per register give its
// bits at a fraction of eight calls. Elsewhere (and for |x| of 88 and more, infinities and NaN,
// where the library takes other paths) the library itself is called lane by lane, so the results
// never depend on which path ran. A test compares the two over a dense sweep of all floats.

namespace zunt::daw::dsp {

// out[j] = std::exp(in[j]) for j = 0 .. 7; the arrays may be the same.
void exp8(const float* in, float* out);

// Whether `exp8` takes the vector path on this processor.
bool exp8_vectorised();

}  // namespace zunt::daw::dsp
