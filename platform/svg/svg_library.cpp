// The dlopen lookups of svg_library.hpp.
#include "platform/svg/svg_library.hpp"

#include "platform/dynlib/dynamic_library.hpp"

namespace zunt::platform {

// The static is initialised once even when several threads make the first call together: the
// others wait for the lambda to finish. A failed load is kept as well and not tried again, so
// callers must find `error` empty before they use any of the pointers.
const SvgLibrary& svg_library() {
    static const SvgLibrary lib = [] {
        SvgLibrary a;
        // Each loader object looks up a symbol by name and fills the field passed with it. The
        // fields are used long after these local objects are gone, so the libraries have to stay
        // loaded beyond the objects' lifetime.
        DynamicLibrary rsvg("librsvg-2.so.2");
        rsvg("rsvg_handle_new_from_data", a.new_from_data);
        rsvg("rsvg_handle_get_intrinsic_size_in_pixels", a.size_in_pixels);
        rsvg("rsvg_handle_render_document", a.render_document);
        DynamicLibrary gobject("libgobject-2.0.so.0");
        gobject("g_object_unref", a.object_unref);
        gobject("g_type_check_instance_is_a", a.instance_is_a);
        DynamicLibrary glib("libglib-2.0.so.0");
        glib("g_error_free", a.error_free);
        DynamicLibrary cairo("libcairo.so.2");
        cairo("cairo_image_surface_create", a.surface_create);
        cairo("cairo_surface_status", a.surface_status);
        cairo("cairo_surface_flush", a.surface_flush);
        cairo("cairo_surface_destroy", a.surface_destroy);
        cairo("cairo_image_surface_get_data", a.surface_data);
        cairo("cairo_image_surface_get_stride", a.surface_stride);
        cairo("cairo_create", a.create);
        cairo("cairo_scale", a.scale);
        cairo("cairo_set_source_rgba", a.set_source_rgba);
        cairo("cairo_paint", a.paint);
        cairo("cairo_status", a.status);
        cairo("cairo_destroy", a.destroy);
        DynamicLibrary fc("libfontconfig.so.1");
        fc("FcInitLoadConfigAndFonts", a.load_config_and_fonts);
        fc("FcConfigCreate", a.config_create);
        fc("FcConfigAppFontAddDir", a.app_font_add_dir);
        fc("FcConfigAppFontAddFile", a.app_font_add_file);
        fc("FcConfigSetCurrent", a.config_set_current);
        fc("FcConfigDestroy", a.config_destroy);
        fc("FcFreeTypeQuery", a.freetype_query);
        fc("FcPatternGetString", a.pattern_get_string);
        fc("FcPatternDestroy", a.pattern_destroy);
        DynamicLibrary pangocairo("libpangocairo-1.0.so.0");
        pangocairo("pango_cairo_font_map_get_default", a.cairo_font_map_get_default);
        DynamicLibrary pangoft2("libpangoft2-1.0.so.0");
        pangoft2("pango_fc_font_map_get_type", a.fc_font_map_get_type);
        pangoft2("pango_fc_font_map_config_changed", a.fc_font_map_config_changed);
        // Every library is tried before the results are checked, and only the first failure in
        // this order is reported. If both cairo and fontconfig fail, `error` holds cairo's text.
        for (const auto* l : {&rsvg, &gobject, &glib, &cairo, &fc, &pangocairo, &pangoft2})
            if (!l->ok() && a.error.empty()) a.error = l->error();
        return a;
    }();
    return lib;
}

// Ownership of `error` passes to this function, so the caller must not use or free it afterwards.
// The message is copied first because it is freed along with the error. `otherwise` must not be
// null, as it becomes a string when the error or its message is missing.
std::string take_gerror(const SvgLibrary& lib, GError* error, const char* otherwise) {
    if (!error) return otherwise;
    std::string text = error->message ? error->message : otherwise;
    lib.error_free(error);
    return text;
}

}  // namespace zunt::platform
