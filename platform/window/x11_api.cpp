// Loads the X11 client libraries with dlopen and resolves the entry points of `Api`.
#include "platform/window/x11_api.hpp"

#include <dlfcn.h>

namespace zunt::platform::x11 {

namespace {

// Turns two shared libraries into one table of function pointers. The first call of load_api runs
// load, which fills an Api through resolve, and the result stays in a static Loaded that later
// calls share. A missing name from the required table fails the whole load, while the auto-repeat
// and shared-memory entries may be absent, which callers detect by a null pointer.
template <class Fn>
bool resolve(void* lib, const char* name, Fn& out) {
    // The cast takes its type from the destination field and nothing compares the two, so the name
    // must belong to the signature declared in Api.
    out = reinterpret_cast<Fn>(dlsym(lib, name));
    return out != nullptr;
}

// `ok` turns true only at the end of load, so an early return counts as a failure. The zeroed
// `api` keeps entries that were never looked up null.
struct Loaded {
    Api api{};
    std::string error;
    bool ok = false;
};

Loaded load() {
    Loaded l;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) {
        l.error = "cannot load libX11.so.6";
        return l;
    }
    Api& a = l.api;
    struct Entry {
        const char* name;
        bool ok;
    };
    // Building the table does the lookups: every row runs its resolve and keeps the outcome, even
    // after an earlier row has failed.
    const Entry required[] = {
        {"XOpenDisplay", resolve(x11, "XOpenDisplay", a.open_display)},
        {"XCloseDisplay", resolve(x11, "XCloseDisplay", a.close_display)},
        {"XDefaultScreen", resolve(x11, "XDefaultScreen", a.default_screen)},
        {"XRootWindow", resolve(x11, "XRootWindow", a.root_window)},
        {"XDefaultVisual", resolve(x11, "XDefaultVisual", a.default_visual)},
        {"XDefaultDepth", resolve(x11, "XDefaultDepth", a.default_depth)},
        {"XBlackPixel", resolve(x11, "XBlackPixel", a.black_pixel)},
        {"XCreateSimpleWindow", resolve(x11, "XCreateSimpleWindow", a.create_simple_window)},
        {"XDestroyWindow", resolve(x11, "XDestroyWindow", a.destroy_window)},
        {"XSelectInput", resolve(x11, "XSelectInput", a.select_input)},
        {"XMapRaised", resolve(x11, "XMapRaised", a.map_raised)},
        {"XStoreName", resolve(x11, "XStoreName", a.store_name)},
        {"XInternAtom", resolve(x11, "XInternAtom", a.intern_atom)},
        {"XSetWMProtocols", resolve(x11, "XSetWMProtocols", a.set_wm_protocols)},
        {"XChangeProperty", resolve(x11, "XChangeProperty", a.change_property)},
        {"XSetWMNormalHints", resolve(x11, "XSetWMNormalHints", a.set_wm_normal_hints)},
        {"XCreateGC", resolve(x11, "XCreateGC", a.create_gc)},
        {"XFreeGC", resolve(x11, "XFreeGC", a.free_gc)},
        {"XPending", resolve(x11, "XPending", a.pending)},
        {"XEventsQueued", resolve(x11, "XEventsQueued", a.events_queued)},
        {"XNextEvent", resolve(x11, "XNextEvent", a.next_event)},
        {"XFlush", resolve(x11, "XFlush", a.flush)},
        {"XSync", resolve(x11, "XSync", a.sync)},
        {"XLookupKeysym", resolve(x11, "XLookupKeysym", a.lookup_keysym)},
        {"XCreateImage", resolve(x11, "XCreateImage", a.create_image)},
        {"XPutImage", resolve(x11, "XPutImage", a.put_image)},
        {"XFree", resolve(x11, "XFree", a.free)},
        {"XCreateBitmapFromData", resolve(x11, "XCreateBitmapFromData", a.create_bitmap_from_data)},
        {"XCreatePixmapCursor", resolve(x11, "XCreatePixmapCursor", a.create_pixmap_cursor)},
        {"XDefineCursor", resolve(x11, "XDefineCursor", a.define_cursor)},
        {"XUndefineCursor", resolve(x11, "XUndefineCursor", a.undefine_cursor)},
        {"XFreeCursor", resolve(x11, "XFreeCursor", a.free_cursor)},
        {"XFreePixmap", resolve(x11, "XFreePixmap", a.free_pixmap)},
        {"XSetErrorHandler", resolve(x11, "XSetErrorHandler", a.set_error_handler)},
        {"XSetSelectionOwner", resolve(x11, "XSetSelectionOwner", a.set_selection_owner)},
        {"XGetSelectionOwner", resolve(x11, "XGetSelectionOwner", a.get_selection_owner)},
        {"XConvertSelection", resolve(x11, "XConvertSelection", a.convert_selection)},
        {"XGetWindowProperty", resolve(x11, "XGetWindowProperty", a.get_window_property)},
        {"XDeleteProperty", resolve(x11, "XDeleteProperty", a.delete_property)},
        {"XSendEvent", resolve(x11, "XSendEvent", a.send_event)},
        {"XConnectionNumber", resolve(x11, "XConnectionNumber", a.connection_number)},
    };
    // The first missing name in table order is reported: with XSync and XFree both absent, the
    // error names XSync.
    for (const Entry& e : required) {
        if (!e.ok) {
            l.error = std::string("libX11.so.6 lacks ") + e.name;
            return l;
        }
    }
    // The result is ignored because the entry is optional; X11Window::create tests the pointer
    // before calling it.
    resolve(x11, "XkbSetDetectableAutoRepeat", a.set_detectable_auto_repeat);

    // Shared-memory images are an optimisation: without libXext every frame goes over the socket.
    if (void* xext = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL)) {
        bool shm = resolve(xext, "XShmQueryExtension", a.shm_query_extension) &&
                   resolve(xext, "XShmCreateImage", a.shm_create_image) &&
                   resolve(xext, "XShmAttach", a.shm_attach) &&
                   resolve(xext, "XShmDetach", a.shm_detach) &&
                   resolve(xext, "XShmPutImage", a.shm_put_image);
        // The chain above stops at the first miss and may leave some pointers set. Clearing this
        // one is enough, as FrameImage::make_shm tests it before using another shm entry.
        if (!shm) a.shm_query_extension = nullptr;
    }
    l.ok = true;
    return l;
}

}  // namespace

// A failure is cached like a success: later calls return the same error without trying the
// libraries again. `error` may be null and is left untouched on success.
const Api* load_api(std::string* error) {
    // The libraries stay loaded for the life of the process: windows come and go, the code stays.
    static const Loaded loaded = load();
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace zunt::platform::x11
