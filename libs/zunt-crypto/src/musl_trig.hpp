#pragma once
// Internal: single-precision sine and cosine from the musl C library's own objects (its argument
// reduction and polynomial kernels), linked in under renamed symbols at build time. The knot
// fingerprint must give the same points on every machine, and glibc's sinf and cosf differ from
// musl's in the last bit for about 2% of arguments.

extern "C" {
float zunt_musl_sinf(float x);
float zunt_musl_cosf(float x);
}
