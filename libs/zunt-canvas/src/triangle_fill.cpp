// The opaque 2D triangle fill and the near-plane triangle clipper.

#include <algorithm>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/tri_coverage.hpp"

namespace zunt::canvas {

void raster_triangle_fill(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                          std::uint32_t color, float x0, float y0, float x1, float y1, float x2,
                          float y2, std::int32_t row0) {
    if (pixels.size() < width * height) height = width == 0 ? 0 : pixels.size() / width;
    raster_detail::TriEdges t;
    if (!raster_detail::tri_setup(x0, y0, x1, y1, x2, y2, width, height, t, row0)) return;
    raster_detail::tri_spans(t, [&](std::int32_t r, std::int32_t begin, std::int32_t end) {
        std::uint32_t* row = pixels.data() + static_cast<std::size_t>(r) * width;
        std::fill(row + begin, row + end, color);
    });
}

ClipPolygon triangle_clip_near(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                               float near) {
    ClipPolygon out;
    const ClipVertex* tri[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const ClipVertex& p = *tri[i];
        const ClipVertex& q = *tri[(i + 1) % 3];
        const bool p_in = p.depth > near, q_in = q.depth > near;
        if (p_in) out.v[out.n++] = p.payload;
        if (p_in != q_in) {
            const float t = (near - p.depth) / (q.depth - p.depth);
            auto& v = out.v[out.n++];
            for (int k = 0; k < 6; ++k) v[k] = p.payload[k] + (q.payload[k] - p.payload[k]) * t;
        }
    }
    return out;
}

}  // namespace zunt::canvas
