#pragma once
// Which build of the instruments' and effects' vector loops runs. A loop that gains from wider
// registers is built up to three times from one always-inlined body: for processors with
// AVX-512 (32 vector registers, so that the loops' many live vectors stay in registers where
// AVX2's 16 make the compiler spill them to the stack), for those with AVX2, and for any. Every
// build computes each lane with the same operations in the same order (no fused multiply-adds
// but where the library's own steps have them), so the choice changes speed, never a result; the
// tests run each build the processor has and compare their bits.

#include <cstdint>

// The target of the AVX-512 builds: the 256-bit forms of AVX2 in EVEX encoding, whose 32
// registers are the point. A build is only taken where the processor has every one of these
// (and FMA, for the library's steps that fuse).
#define ZUNT_AVX512_TARGET "avx2,avx512f,avx512vl,avx512bw,avx512dq"

namespace zunt::daw::dsp {

enum class VectorBuild : std::uint8_t { Plain, Avx2, Avx512 };

// The widest build this processor runs: AVX-512 where it has AVX2, FMA, AVX-512 F, VL, BW and
// DQ; AVX2 where it has AVX2 and FMA.
VectorBuild widest_vector_build();

// The build the loops take now: the widest, or a narrower one a test asked for.
VectorBuild vector_build();

// For tests, which compare the builds: the widest build the loops may take from now on (never
// more than the processor has). Not for use while another thread renders.
void limit_vector_build(VectorBuild most);

}  // namespace zunt::daw::dsp
