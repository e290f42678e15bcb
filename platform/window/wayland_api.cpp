// Loads libwayland-client and libxkbcommon with dlopen and resolves the entry points.
#include "platform/window/wayland_api.hpp"

#include <cstdarg>

#include "platform/dynlib/dynamic_library.hpp"

namespace zunt::platform::wayland {

const ClientApi* g_client = nullptr;

namespace {

template <class Api>
struct Loaded {
    Api api{};
    std::string error;
    bool ok = false;
};

// Opens `lib` and fills its entry points with `resolve_all` (DynamicLibrary&, Api&).
template <class Api, class ResolveAll>
Loaded<Api> load(const char* lib, ResolveAll resolve_all) {
    Loaded<Api> l;
    DynamicLibrary r(lib);
    resolve_all(r, l.api);
    l.error = r.error();
    l.ok = r.ok();
    return l;
}

Loaded<ClientApi> load_client() {
    auto l = load<ClientApi>("libwayland-client.so.0", [](DynamicLibrary& r, ClientApi& a) {
        r("wl_display_connect", a.display_connect);
        r("wl_display_disconnect", a.display_disconnect);
        r("wl_display_get_fd", a.display_get_fd);
        r("wl_display_roundtrip", a.display_roundtrip);
        r("wl_display_dispatch_pending", a.display_dispatch_pending);
        r("wl_display_flush", a.display_flush);
        r("wl_display_prepare_read", a.display_prepare_read);
        r("wl_display_read_events", a.display_read_events);
        r("wl_display_cancel_read", a.display_cancel_read);
        r("wl_display_get_error", a.display_get_error);
        r("wl_proxy_marshal_flags", a.proxy_marshal_flags);
        r("wl_proxy_add_listener", a.proxy_add_listener);
        r("wl_proxy_destroy", a.proxy_destroy);
        r("wl_proxy_get_version", a.proxy_get_version);
        r("wl_proxy_set_user_data", a.proxy_set_user_data);
        r("wl_proxy_get_user_data", a.proxy_get_user_data);
        r("wl_log_set_handler_client", a.log_set_handler_client);
    });
    // The library writes its complaints (no runtime folder, protocol errors) to standard error;
    // the window reports failures itself, and the program's standard error belongs to scripts.
    if (l.ok) l.api.log_set_handler_client([](const char*, va_list) {});
    return l;
}

Loaded<XkbApi> load_xkb() {
    return load<XkbApi>("libxkbcommon.so.0", [](DynamicLibrary& r, XkbApi& a) {
        r("xkb_context_new", a.context_new);
        r("xkb_context_unref", a.context_unref);
        r("xkb_keymap_new_from_string", a.keymap_new_from_string);
        r("xkb_keymap_new_from_names", a.keymap_new_from_names);
        r("xkb_keymap_unref", a.keymap_unref);
        r("xkb_keymap_key_repeats", a.keymap_key_repeats);
        r("xkb_keymap_key_get_syms_by_level", a.keymap_key_get_syms_by_level);
        r("xkb_state_new", a.state_new);
        r("xkb_state_unref", a.state_unref);
        r("xkb_state_update_mask", a.state_update_mask);
        r("xkb_state_key_get_layout", a.state_key_get_layout);
    });
}

}  // namespace

// The libraries stay loaded for the life of the process: windows come and go, the code stays.
const ClientApi* load_client_api(std::string* error) {
    static const Loaded<ClientApi> loaded = load_client();
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    g_client = &loaded.api;
    return g_client;
}

const XkbApi* load_xkb_api(std::string* error) {
    static const Loaded<XkbApi> loaded = load_xkb();
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace zunt::platform::wayland
