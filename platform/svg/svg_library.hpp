#pragma once
// librsvg, cairo, fontconfig and Pango, loaded with dlopen on first use. librsvg pulls in GLib,
// GIO, Pango and cairo, a long list of shared libraries that a script which never draws an SVG
// document must not pay for at start-up, so the entry points that the SVG textures of the game
// layer and the workstation's page images call are looked up here once per process. Pango has no
// development headers on the build machines: its three entry points are declared by hand with
// opaque pointers.

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>

#include <string>

namespace zunt::platform {

struct SvgLibrary {
    // librsvg
    decltype(&rsvg_handle_new_from_data) new_from_data = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) size_in_pixels = nullptr;
    decltype(&rsvg_handle_render_document) render_document = nullptr;
    // GObject and GLib
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&g_type_check_instance_is_a) instance_is_a = nullptr;
    // cairo
    decltype(&cairo_image_surface_create) surface_create = nullptr;
    decltype(&cairo_surface_status) surface_status = nullptr;
    decltype(&cairo_surface_flush) surface_flush = nullptr;
    decltype(&cairo_surface_destroy) surface_destroy = nullptr;
    decltype(&cairo_image_surface_get_data) surface_data = nullptr;
    decltype(&cairo_image_surface_get_stride) surface_stride = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_scale) scale = nullptr;
    decltype(&cairo_set_source_rgba) set_source_rgba = nullptr;
    decltype(&cairo_paint) paint = nullptr;
    decltype(&cairo_status) status = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
    // fontconfig
    decltype(&FcInitLoadConfigAndFonts) load_config_and_fonts = nullptr;
    decltype(&FcConfigCreate) config_create = nullptr;
    decltype(&FcConfigAppFontAddDir) app_font_add_dir = nullptr;
    decltype(&FcConfigAppFontAddFile) app_font_add_file = nullptr;
    decltype(&FcConfigSetCurrent) config_set_current = nullptr;
    decltype(&FcConfigDestroy) config_destroy = nullptr;
    decltype(&FcFreeTypeQuery) freetype_query = nullptr;
    decltype(&FcPatternGetString) pattern_get_string = nullptr;
    decltype(&FcPatternDestroy) pattern_destroy = nullptr;
    // Pango: the calling thread's default font map (each thread has its own), its type, and the
    // call that makes it read the current font configuration again.
    void* (*cairo_font_map_get_default)() = nullptr;
    GType (*fc_font_map_get_type)() = nullptr;
    void (*fc_font_map_config_changed)(void* fc_font_map) = nullptr;

    std::string error;  // why the libraries cannot be used; empty when they can
};

// The entry points, looked up at the first call.
const SvgLibrary& svg_library();

// Takes a GError's message and frees it; `otherwise` when there is none.
std::string take_gerror(const SvgLibrary& lib, GError* error, const char* otherwise);

}  // namespace zunt::platform
