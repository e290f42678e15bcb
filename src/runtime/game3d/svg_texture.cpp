// SVG and SVGZ documents drawn into textures by librsvg onto a cairo image surface, both loaded
// with dlopen on the first document (platform/svg/svg_library.hpp). A document is read from
// memory with no base file: it cannot name another file for the renderer to open.
#include <algorithm>
#include <string>

#include "platform/svg/svg_library.hpp"
#include "runtime/game3d/textures.hpp"

namespace zunt::game3d {

// Renders an SVG document into an n x n texture with straight alpha. The bytes are parsed into a
// handle, the drawing is scaled onto an ARGB surface, and the premultiplied pixels are converted
// one by one. The handle is released by a guard on every return after parsing, while the surface
// is destroyed by hand on each path, so a new early return must do that too.
Result<raster::GameTexture> svg_texture(std::span<const std::uint8_t> bytes, std::uint32_t n) {
    const platform::SvgLibrary& api = platform::svg_library();
    if (!api.error.empty()) return fail(api.error);
    GError* error = nullptr;
    RsvgHandle* handle = api.new_from_data(bytes.data(), bytes.size(), &error);
    if (!handle) return fail(platform::take_gerror(api, error, "cannot parse the document"));
    struct HandleRef {
        const platform::SvgLibrary& api;
        RsvgHandle* h;
        ~HandleRef() { api.object_unref(h); }
    } handle_ref{api, handle};
    double w = 0, h = 0;
    // The negated comparisons also reject NaN, and the scale below divides by both values.
    if (!api.size_in_pixels(handle, &w, &h) || !(w > 0) || !(h > 0))
        return fail("document has no size");
    cairo_surface_t* surface =
        api.surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(n), static_cast<int>(n));
    if (api.surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        api.surface_destroy(surface);
        return fail("pixmap");
    }
    cairo_t* cr = api.create(surface);
    // Each axis is scaled on its own, so the drawing fills the square and loses its proportions:
    // 200 x 100 at n = 256 is scaled by 1.28 and 2.56.
    api.scale(cr, n / w, n / h);
    const RsvgRectangle viewport{0, 0, w, h};
    const bool drawn = api.render_document(handle, cr, &viewport, &error);
    api.destroy(cr);
    if (!drawn) {
        api.surface_destroy(surface);
        return fail(platform::take_gerror(api, error, "cannot draw the document"));
    }
    // Cairo requires a flush before the pixels are read directly. Rows are then found by stride,
    // which may be larger than 4 * n bytes.
    api.surface_flush(surface);
    const unsigned char* data = api.surface_data(surface);
    const auto stride = static_cast<std::size_t>(api.surface_stride(surface));
    raster::GameTexture t{std::vector<std::uint32_t>(std::size_t{n} * n), n, n};
    for (std::uint32_t y = 0; y < n; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::uint32_t p = row[x], a = p >> 24;
            // Skipping clear pixels leaves them 0 and avoids dividing by zero alpha.
            if (a == 0) continue;
            // Undoes the premultiplication with rounding: c = 64 at a = 128 gives (16320 + 64) /
            // 128 = 128.
            const auto un = [a](std::uint32_t c) { return std::min(255u, (c * 255 + a / 2) / a); };
            t.texels[std::size_t{y} * n + x] =
                a << 24 | un(p >> 16 & 0xff) << 16 | un(p >> 8 & 0xff) << 8 | un(p & 0xff);
        }
    }
    api.surface_destroy(surface);
    return t;
}

}  // namespace zunt::game3d
