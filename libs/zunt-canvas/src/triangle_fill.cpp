// The 2D triangle fills (opaque, added or blended, by spans) and the near-plane triangle clipper.

#include <algorithm>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/span.hpp"
#include "zunt/canvas/tri_coverage.hpp"

namespace zunt::canvas {
namespace {

#pragma GCC diagnostic ignored "-Wpsabi"

// kRows rows walked at once, spans written kLanes words at a time.
template <int kRows, int kLanes>
ZUNT_VEC void triangle_lanes(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                             const SpanInk& ink, float x0, float y0, float x1, float y1, float x2,
                             float y2, std::int32_t row0) {
    // A buffer too short for the stated size loses its incomplete rows, so no span runs past its
    // end: 250 pixels at width 100 and height 5 leave a height of 2.
    if (pixels.size() < width * height) height = width == 0 ? 0 : pixels.size() / width;
    raster_detail::TriEdges t;
    if (!raster_detail::tri_setup(x0, y0, x1, y1, x2, y2, width, height, t, row0)) return;
    raster_detail::tri_spans<kRows>(t, [&](std::int32_t r, std::int32_t begin, std::int32_t end) {
        // `r` counts rows from the start of this buffer, with `row0` already taken off by the
        // walk, so a band of a taller frame is addressed from its own first row. `end` is
        // exclusive, which makes the length a plain difference.
        std::uint32_t* p = pixels.data() + static_cast<std::size_t>(r) * width + begin;
        const auto n = static_cast<std::size_t>(end - begin);
        // Stores stay in the walk; the blends' code would crowd it, so they are called.
        if (ink.kind == SpanInk::kWord)
            span_lanes::fill<kLanes>(p, n, ink.word);
        else
            write_span(p, n, ink);
    });
}

// `flatten` pulls the row walk and the opaque fill into this AVX2 body, with eight rows and eight
// words at a time. `write_span` lives in another source file and picks its own version.
[[gnu::target("avx2"), gnu::flatten]] void triangle_any(std::span<std::uint32_t> pixels,
                                                        std::size_t width, std::size_t height,
                                                        const SpanInk& ink, float x0, float y0,
                                                        float x1, float y1, float x2, float y2,
                                                        std::int32_t row0) {
    triangle_lanes<8, 8>(pixels, width, height, ink, x0, y0, x1, y1, x2, y2, row0);
}

[[gnu::target("default"), gnu::flatten]] void triangle_any(std::span<std::uint32_t> pixels,
                                                           std::size_t width, std::size_t height,
                                                           const SpanInk& ink, float x0, float y0,
                                                           float x1, float y1, float x2, float y2,
                                                           std::int32_t row0) {
    triangle_lanes<4, 4>(pixels, width, height, ink, x0, y0, x1, y1, x2, y2, row0);
}

}  // namespace

void triangle_spans(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                    const SpanInk& ink, float x0, float y0, float x1, float y1, float x2, float y2,
                    std::int32_t row0) {
    triangle_any(pixels, width, height, ink, x0, y0, x1, y1, x2, y2, row0);
}

// The opaque case: `color` is stored as the whole word, top byte included, without reading the
// destination.
void raster_triangle_fill(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                          std::uint32_t color, float x0, float y0, float x1, float y1, float x2,
                          float y2, std::int32_t row0) {
    triangle_any(pixels, width, height, word_ink(color), x0, y0, x1, y1, x2, y2, row0);
}

// Goes round the edges a-b, b-c, c-a, emitting each corner in front of the plane and a new point
// wherever an edge crosses it. The corners keep their order, so the winding is kept. One corner in
// front gives 3 points, two give 4, three give the triangle itself and none gives an empty
// polygon.
ClipPolygon triangle_clip_near(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                               float near) {
    ClipPolygon out;
    const ClipVertex* tri[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const ClipVertex& p = *tri[i];
        const ClipVertex& q = *tri[(i + 1) % 3];
        // The test is strict: a corner exactly on the plane counts as behind it.
        const bool p_in = p.depth > near, q_in = q.depth > near;
        if (p_in) out.v[out.n++] = p.payload;
        if (p_in != q_in) {
            // The ends lie on different sides, so their depths differ and the divisor is not zero.
            // With `near` 1 and depths 3 and -1, t is -2 / -4 = 0.5.
            const float t = (near - p.depth) / (q.depth - p.depth);
            auto& v = out.v[out.n++];
            for (int k = 0; k < 6; ++k) v[k] = p.payload[k] + (q.payload[k] - p.payload[k]) * t;
        }
    }
    return out;
}

}  // namespace zunt::canvas
