#pragma once
// e^x, 2^x, x^y and sin x for eight floats at once, each the very float `std::exp`, `std::exp2`,
// `std::pow` or `std::sin` returns for it. On processors with AVX2 and FMA the C library's expf,
// exp2f and powf work in double precision from a table of 2^(i/32) and a cubic (powf after a
// log2 from a table of 16 reciprocals and a quintic), and its sinf below 0.75 in size from an odd
// polynomial, each with its own fused multiply-adds; the same steps on four doubles per register
// give its bits at a fraction of eight calls. Elsewhere (and outside those ranges, where the
// library takes other paths) the library itself is called lane by lane, so the results never
// depend on which path ran. Tests compare the two over every float of the sine's range and dense
// sweeps of all floats for the others.

namespace zunt::daw::dsp {

// out[j] = std::exp(in[j]) for j = 0 .. 7; the arrays may be the same.
void exp8(const float* in, float* out);

// out[j] = std::exp2(in[j]) for j = 0 .. 7; the arrays may be the same.
void exp2_8(const float* in, float* out);

// out[j] = std::pow(x[j], y[j]) for j = 0 .. 7; out may be either input. With `wanted` (bit j
// for lane j), only the halves j = 0 .. 3 and 4 .. 7 that hold a wanted lane are worked out and
// written, at half the cost when one is left out; the other lanes of out keep their values.
void pow8(const float* x, const float* y, float* out, unsigned wanted = 0xff);

// out[j] = std::sin(in[j]) for j = 0 .. 7; the arrays may be the same; `wanted` as for pow8.
void sin8(const float* in, float* out, unsigned wanted = 0xff);

// Whether these take the vector path on this processor.
bool lanes_vectorised();

// out[j] = std::log10(in[j]) for j = 0 .. 7; the arrays may be the same. The library's log10f
// splits x into 2^k m with m in [1, 2) (in [1/2, 1) below 1), takes the natural logarithm of m
// in double precision from a table of 16 reciprocals and a cubic, and scales it and k in single
// precision; the vector path does the same for positive normal x and hands other lanes to it.
void log10_8(const float* in, float* out);

// out[j] = std::pow(10.0f, in[j]) for j = 0 .. 7; the arrays may be the same. `pow8`'s steps with
// the base's logarithm worked out once.
void pow10_8(const float* in, float* out);

// A base of powers taken many times, its logarithm worked out once as `pow8` works it out.
struct PowerBase {
    float base;
    double log2;  // log2 of the base, rounded as `pow8` rounds it
    bool vector;  // whether the vector steps apply (this processor, a positive normal base)
};
PowerBase power_base(float base);

// out[j] = std::pow(b.base, y[j]) for j = 0 .. 7: `pow8`'s steps less the logarithm of the
// base; out may be y; `wanted` as for pow8.
void pow_base8(const PowerBase& b, const float* y, float* out, unsigned wanted = 0xff);

// out[j] = std::tan(in[j]) for j = 0 .. 7; the arrays may be the same. The library's tanf works
// in single precision: below pi/4 in size an odd polynomial, from 0.6744 up taken through
// pi/4 - |x|; the vector path does the same from 2^-13 to pi/4 in size and hands other lanes to it.
void tan8(const float* in, float* out);

}  // namespace zunt::daw::dsp
