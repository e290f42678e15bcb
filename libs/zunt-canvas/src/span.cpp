// The span writers, built for AVX2 and the baseline and chosen at load time.
#include "zunt/canvas/span.hpp"

namespace zunt::canvas {
namespace {

#pragma GCC diagnostic ignored "-Wpsabi"

// Both definitions share one name, and the version that suits the processor is picked when the
// program loads. `flatten` inlines the lane templates into this body, so they are compiled with
// AVX2 enabled; eight 32-bit words fill one 256-bit register.
[[gnu::target("avx2"), gnu::flatten]] void fill_any(std::uint32_t* p, std::size_t n,
                                                    std::uint32_t word) {
    span_lanes::fill<8>(p, n, word);
}
// The fallback for processors without AVX2, four words to a 128-bit register. Both versions must
// write the same words, since which one runs depends on the machine.
[[gnu::target("default"), gnu::flatten]] void fill_any(std::uint32_t* p, std::size_t n,
                                                       std::uint32_t word) {
    span_lanes::fill<4>(p, n, word);
}

[[gnu::target("avx2"), gnu::flatten]] void add_any(std::uint32_t* p, std::size_t n,
                                                   std::uint32_t src, std::uint32_t bits) {
    span_lanes::add<8>(p, n, src, bits);
}
[[gnu::target("default"), gnu::flatten]] void add_any(std::uint32_t* p, std::size_t n,
                                                      std::uint32_t src, std::uint32_t bits) {
    span_lanes::add<4>(p, n, src, bits);
}

[[gnu::target("avx2"), gnu::flatten]] void blend_any(std::uint32_t* p, std::size_t n,
                                                     const BlendSource& src) {
    span_lanes::blend<8>(p, n, src);
}
[[gnu::target("default"), gnu::flatten]] void blend_any(std::uint32_t* p, std::size_t n,
                                                        const BlendSource& src) {
    span_lanes::blend<4>(p, n, src);
}

}  // namespace

// The versioned functions are local to this file, so other files reach them through plain wrappers
// like this one.
void fill_span(std::uint32_t* p, std::size_t n, std::uint32_t word) {
    fill_any(p, n, word);
}

void add_span(std::uint32_t* p, std::size_t n, std::uint32_t src, std::uint32_t bits) {
    add_any(p, n, src, bits);
}

void blend_span(std::uint32_t* p, std::size_t n, const BlendSource& src) {
    blend_any(p, n, src);
}

// The kind decides which fields of the ink are read: `word` alone, `word` with `bits`, or `blend`.
// A value outside the three kinds writes nothing.
void write_span(std::uint32_t* p, std::size_t n, const SpanInk& ink) {
    switch (ink.kind) {
        case SpanInk::kWord: return fill_any(p, n, ink.word);
        case SpanInk::kAdd: return add_any(p, n, ink.word, ink.bits);
        case SpanInk::kBlend: return blend_any(p, n, ink.blend);
    }
}

}  // namespace zunt::canvas
