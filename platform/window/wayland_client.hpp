#pragma once
// The Wayland protocol as the window's code sees it: the core and xdg-shell request helpers of the
// generated headers, with the wl_proxy_* and wl_display_* functions they call (and that the window
// calls) routed to the entry points loaded at run time. Include this instead of
// <wayland-client.h>, and only in the Wayland window's own files: the names below are macros.

#include "platform/window/wayland_api.hpp"

#define wl_display_connect ::zunt::platform::wayland::g_client->display_connect
#define wl_display_disconnect ::zunt::platform::wayland::g_client->display_disconnect
#define wl_display_get_fd ::zunt::platform::wayland::g_client->display_get_fd
#define wl_display_roundtrip ::zunt::platform::wayland::g_client->display_roundtrip
#define wl_display_dispatch_pending ::zunt::platform::wayland::g_client->display_dispatch_pending
#define wl_display_flush ::zunt::platform::wayland::g_client->display_flush
#define wl_display_prepare_read ::zunt::platform::wayland::g_client->display_prepare_read
#define wl_display_read_events ::zunt::platform::wayland::g_client->display_read_events
#define wl_display_cancel_read ::zunt::platform::wayland::g_client->display_cancel_read
#define wl_display_get_error ::zunt::platform::wayland::g_client->display_get_error
#define wl_proxy_marshal_flags ::zunt::platform::wayland::g_client->proxy_marshal_flags
#define wl_proxy_add_listener ::zunt::platform::wayland::g_client->proxy_add_listener
#define wl_proxy_destroy ::zunt::platform::wayland::g_client->proxy_destroy
#define wl_proxy_get_version ::zunt::platform::wayland::g_client->proxy_get_version
#define wl_proxy_set_user_data ::zunt::platform::wayland::g_client->proxy_set_user_data
#define wl_proxy_get_user_data ::zunt::platform::wayland::g_client->proxy_get_user_data

#include <wayland-client-protocol.h>

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
