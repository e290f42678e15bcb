// SVG and SVGZ documents drawn into textures by librsvg onto a cairo image surface.
//
// librsvg pulls in GLib, GIO, Pango and cairo, a long list of shared libraries that a script
// which never loads an SVG texture must not pay for at start-up, so both are loaded with dlopen
// on the first document. A document is read from memory with no base file: it cannot name
// another file for the renderer to open.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <string>

#include "platform/dynlib/dynamic_library.hpp"
#include "runtime/game3d/textures.hpp"

namespace zunt::game3d {
namespace {

struct SvgApi {
    decltype(&rsvg_handle_new_from_data) new_from_data = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) size_in_pixels = nullptr;
    decltype(&rsvg_handle_render_document) render_document = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&cairo_image_surface_create) surface_create = nullptr;
    decltype(&cairo_surface_status) surface_status = nullptr;
    decltype(&cairo_surface_flush) surface_flush = nullptr;
    decltype(&cairo_surface_destroy) surface_destroy = nullptr;
    decltype(&cairo_image_surface_get_data) surface_data = nullptr;
    decltype(&cairo_image_surface_get_stride) surface_stride = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_scale) scale = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
    std::string error;  // why the libraries could not be used; empty when they can
};

const SvgApi& svg_api() {
    static const SvgApi api = [] {
        SvgApi a;
        platform::DynamicLibrary rsvg("librsvg-2.so.2");
        rsvg("rsvg_handle_new_from_data", a.new_from_data);
        rsvg("rsvg_handle_get_intrinsic_size_in_pixels", a.size_in_pixels);
        rsvg("rsvg_handle_render_document", a.render_document);
        platform::DynamicLibrary gobject("libgobject-2.0.so.0");
        gobject("g_object_unref", a.object_unref);
        platform::DynamicLibrary glib("libglib-2.0.so.0");
        glib("g_error_free", a.error_free);
        platform::DynamicLibrary cairo("libcairo.so.2");
        cairo("cairo_image_surface_create", a.surface_create);
        cairo("cairo_surface_status", a.surface_status);
        cairo("cairo_surface_flush", a.surface_flush);
        cairo("cairo_surface_destroy", a.surface_destroy);
        cairo("cairo_image_surface_get_data", a.surface_data);
        cairo("cairo_image_surface_get_stride", a.surface_stride);
        cairo("cairo_create", a.create);
        cairo("cairo_scale", a.scale);
        cairo("cairo_destroy", a.destroy);
        for (const auto* lib : {&rsvg, &gobject, &glib, &cairo})
            if (!lib->ok() && a.error.empty()) a.error = lib->error();
        return a;
    }();
    return api;
}

// Takes a GError's message and frees it.
std::string take_error(const SvgApi& api, GError* e, const char* otherwise) {
    if (!e) return otherwise;
    std::string text = e->message ? e->message : otherwise;
    api.error_free(e);
    return text;
}

}  // namespace

Result<raster::GameTexture> svg_texture(std::span<const std::uint8_t> bytes, std::uint32_t n) {
    const SvgApi& api = svg_api();
    if (!api.error.empty()) return fail(api.error);
    GError* error = nullptr;
    RsvgHandle* handle = api.new_from_data(bytes.data(), bytes.size(), &error);
    if (!handle) return fail(take_error(api, error, "cannot parse the document"));
    struct HandleRef {
        const SvgApi& api;
        RsvgHandle* h;
        ~HandleRef() { api.object_unref(h); }
    } handle_ref{api, handle};
    double w = 0, h = 0;
    if (!api.size_in_pixels(handle, &w, &h) || !(w > 0) || !(h > 0))
        return fail("document has no size");
    cairo_surface_t* surface =
        api.surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(n), static_cast<int>(n));
    if (api.surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        api.surface_destroy(surface);
        return fail("pixmap");
    }
    cairo_t* cr = api.create(surface);
    api.scale(cr, n / w, n / h);
    const RsvgRectangle viewport{0, 0, w, h};
    const bool drawn = api.render_document(handle, cr, &viewport, &error);
    api.destroy(cr);
    if (!drawn) {
        api.surface_destroy(surface);
        return fail(take_error(api, error, "cannot draw the document"));
    }
    api.surface_flush(surface);
    const unsigned char* data = api.surface_data(surface);
    const auto stride = static_cast<std::size_t>(api.surface_stride(surface));
    raster::GameTexture t{std::vector<std::uint32_t>(std::size_t{n} * n), n, n};
    for (std::uint32_t y = 0; y < n; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::uint32_t p = row[x], a = p >> 24;
            if (a == 0) continue;
            const auto un = [a](std::uint32_t c) { return std::min(255u, (c * 255 + a / 2) / a); };
            t.texels[std::size_t{y} * n + x] =
                a << 24 | un(p >> 16 & 0xff) << 16 | un(p >> 8 & 0xff) << 8 | un(p & 0xff);
        }
    }
    api.surface_destroy(surface);
    return t;
}

}  // namespace zunt::game3d
