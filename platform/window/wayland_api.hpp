#pragma once
// The entry points of libwayland-client and libxkbcommon that the Wayland window uses, loaded at
// run time with dlopen so that the program starts, and falls back to X11, on machines without
// them. The libraries' own headers give the types; nothing links against the libraries.
//
// The protocol's request helpers (wl_surface_commit, xdg_toplevel_set_title, ...) are inline
// functions of the generated headers that call wl_proxy_*; wayland_client.hpp points those names
// at the pointers loaded here.

#include <wayland-client-core.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

namespace zunt::platform::wayland {

struct ClientApi {
    wl_display* (*display_connect)(const char*);
    void (*display_disconnect)(wl_display*);
    int (*display_get_fd)(wl_display*);
    int (*display_roundtrip)(wl_display*);
    int (*display_dispatch_pending)(wl_display*);
    int (*display_flush)(wl_display*);
    int (*display_prepare_read)(wl_display*);
    int (*display_read_events)(wl_display*);
    void (*display_cancel_read)(wl_display*);
    int (*display_get_error)(wl_display*);
    wl_proxy* (*proxy_marshal_flags)(wl_proxy*, uint32_t, const wl_interface*, uint32_t, uint32_t,
                                     ...);
    int (*proxy_add_listener)(wl_proxy*, void (**)(void), void*);
    void (*proxy_destroy)(wl_proxy*);
    uint32_t (*proxy_get_version)(wl_proxy*);
    void (*proxy_set_user_data)(wl_proxy*, void*);
    void* (*proxy_get_user_data)(wl_proxy*);
    void (*log_set_handler_client)(wl_log_func_t);
};

struct XkbApi {
    xkb_context* (*context_new)(xkb_context_flags);
    void (*context_unref)(xkb_context*);
    xkb_keymap* (*keymap_new_from_string)(xkb_context*, const char*, xkb_keymap_format,
                                          xkb_keymap_compile_flags);
    xkb_keymap* (*keymap_new_from_names)(xkb_context*, const xkb_rule_names*,
                                         xkb_keymap_compile_flags);
    void (*keymap_unref)(xkb_keymap*);
    int (*keymap_key_repeats)(xkb_keymap*, xkb_keycode_t);
    int (*keymap_key_get_syms_by_level)(xkb_keymap*, xkb_keycode_t, xkb_layout_index_t,
                                        xkb_level_index_t, const xkb_keysym_t**);
    xkb_state* (*state_new)(xkb_keymap*);
    void (*state_unref)(xkb_state*);
    xkb_state_component (*state_update_mask)(xkb_state*, xkb_mod_mask_t, xkb_mod_mask_t,
                                             xkb_mod_mask_t, xkb_layout_index_t, xkb_layout_index_t,
                                             xkb_layout_index_t);
    xkb_layout_index_t (*state_key_get_layout)(xkb_state*, xkb_keycode_t);
};

// Loaded once per process; null with the reason in `error` when a library or symbol is missing.
const ClientApi* load_client_api(std::string* error);
const XkbApi* load_xkb_api(std::string* error);

// The client entry points of the window in use; set by load_client_api, read by the protocol
// helpers through wayland_client.hpp.
extern const ClientApi* g_client;

}  // namespace zunt::platform::wayland
