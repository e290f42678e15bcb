#pragma once
// The slice of the X11 client library (libX11, libXext) that the window uses, loaded at run time
// with dlopen so that the program starts, and reports cleanly, on machines without it.
//
// Only what the window touches is declared here, with the wire-stable layouts of the protocol's
// C binding on LP64 systems: resource ids are unsigned longs, every event record fits the
// 24-long event union, and the image record is read for its data pointer, row pitch and pixel
// format only.

#include <cstdint>
#include <string>

namespace zunt::platform::x11 {

struct Display;  // opaque connection
struct Visual;   // opaque
struct GCRec;    // opaque graphics context
using GC = GCRec*;
using XID = unsigned long;
using WindowId = XID;
using Atom = unsigned long;
using Time = unsigned long;
using KeySym = XID;
using Pixmap = XID;
using Cursor = XID;
using Drawable = XID;
using Bool = int;
using Status = int;

// Event type codes.
enum : int {
    kKeyPress = 2,
    kKeyRelease = 3,
    kButtonPress = 4,
    kButtonRelease = 5,
    kMotionNotify = 6,
    kEnterNotify = 7,
    kFocusIn = 9,
    kFocusOut = 10,
    kConfigureNotify = 22,
    kPropertyNotify = 28,
    kSelectionClear = 29,
    kSelectionRequest = 30,
    kSelectionNotify = 31,
    kClientMessage = 33,
};

// Event selection masks.
enum : long {
    kKeyPressMask = 1L << 0,
    kKeyReleaseMask = 1L << 1,
    kButtonPressMask = 1L << 2,
    kButtonReleaseMask = 1L << 3,
    kEnterWindowMask = 1L << 4,
    kPointerMotionMask = 1L << 6,
    kExposureMask = 1L << 15,
    kStructureNotifyMask = 1L << 17,
    kFocusChangeMask = 1L << 21,
    kPropertyChangeMask = 1L << 22,
};

// Predefined atoms, property states and the selection's "nothing" values.
inline constexpr Atom kNone = 0;
inline constexpr Atom kAnyPropertyType = 0;
inline constexpr Atom kAtomAtom = 4;     // XA_ATOM
inline constexpr Atom kStringAtom = 31;  // XA_STRING
inline constexpr Time kCurrentTime = 0;
inline constexpr int kPropertyNewValue = 0;
inline constexpr int kPropertyDelete = 1;
inline constexpr int kPropModeAppend = 2;

inline constexpr int kZPixmap = 2;
inline constexpr int kPropModeReplace = 0;
inline constexpr long kSizeHintMin = 1L << 4;
inline constexpr long kSizeHintMax = 1L << 5;
inline constexpr int kQueuedAlready = 0;

// The fields shared by every event, then the kinds the window reads.
struct AnyEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    WindowId window;
};

// Key, button and motion events share this prefix; `detail` is the keycode or button number.
struct InputEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    WindowId window;
    WindowId root;
    WindowId subwindow;
    Time time;
    int x, y;
    int x_root, y_root;
    unsigned int state;
    unsigned int detail;
    Bool same_screen;
};

struct ConfigureEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    WindowId event;
    WindowId window;
    int x, y;
    int width, height;
    int border_width;
    WindowId above;
    Bool override_redirect;
};

struct ClientMessageEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    WindowId window;
    Atom message_type;
    int format;
    long data[5];
};

// A client asks the selection's owner to convert it into `target` and store it in `property` of
// `requestor`.
struct SelectionRequestEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    WindowId owner;
    WindowId requestor;
    Atom selection;
    Atom target;
    Atom property;
    Time time;
};

// The owner's answer to a conversion: `property` is kNone when it refused.
struct SelectionEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    WindowId requestor;
    Atom selection;
    Atom target;
    Atom property;
    Time time;
};

struct SelectionClearEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    WindowId window;
    Atom selection;
    Time time;
};

struct PropertyEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    WindowId window;
    Atom atom;
    Time time;
    int state;  // kPropertyNewValue or kPropertyDelete
};

union Event {
    int type;
    AnyEvent any;
    InputEvent input;
    ConfigureEvent configure;
    ClientMessageEvent client;
    SelectionRequestEvent selection_request;
    SelectionEvent selection;
    SelectionClearEvent selection_clear;
    PropertyEvent property;
    long pad[24];
};

struct ErrorEvent {
    int type;
    Display* display;
    XID resourceid;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
};
using ErrorHandler = int (*)(Display*, ErrorEvent*);

struct Image;
struct ImageFuncs {
    Image* (*create_image)(Display*, Visual*, unsigned int, int, int, char*, unsigned int,
                           unsigned int, int, int);
    int (*destroy_image)(Image*);
    unsigned long (*get_pixel)(Image*, int, int);
    int (*put_pixel)(Image*, int, int, unsigned long);
    Image* (*sub_image)(Image*, int, int, unsigned int, unsigned int);
    int (*add_pixel)(Image*, long);
};

struct Image {
    int width, height;
    int xoffset;
    int format;
    char* data;
    int byte_order;
    int bitmap_unit;
    int bitmap_bit_order;
    int bitmap_pad;
    int depth;
    int bytes_per_line;
    int bits_per_pixel;
    unsigned long red_mask, green_mask, blue_mask;
    char* obdata;
    ImageFuncs f;
};

struct ShmSegmentInfo {
    unsigned long shmseg;
    int shmid;
    char* shmaddr;
    Bool read_only;
};

struct SizeHints {
    long flags;
    int x, y;
    int width, height;
    int min_width, min_height;
    int max_width, max_height;
    int width_inc, height_inc;
    int min_aspect_x, min_aspect_y;
    int max_aspect_x, max_aspect_y;
    int base_width, base_height;
    int win_gravity;
};

struct Color {
    unsigned long pixel;
    unsigned short red, green, blue;
    char flags;
    char pad;
};

// The loaded entry points; `shm_*` stay null when libXext or its MIT-SHM part is missing.
struct Api {
    Display* (*open_display)(const char*);
    int (*close_display)(Display*);
    int (*default_screen)(Display*);
    WindowId (*root_window)(Display*, int);
    Visual* (*default_visual)(Display*, int);
    int (*default_depth)(Display*, int);
    unsigned long (*black_pixel)(Display*, int);
    WindowId (*create_simple_window)(Display*, WindowId, int, int, unsigned int, unsigned int,
                                     unsigned int, unsigned long, unsigned long);
    int (*destroy_window)(Display*, WindowId);
    int (*select_input)(Display*, WindowId, long);
    int (*map_raised)(Display*, WindowId);
    int (*store_name)(Display*, WindowId, const char*);
    Atom (*intern_atom)(Display*, const char*, Bool);
    Status (*set_wm_protocols)(Display*, WindowId, Atom*, int);
    int (*change_property)(Display*, WindowId, Atom, Atom, int, int, const unsigned char*, int);
    void (*set_wm_normal_hints)(Display*, WindowId, SizeHints*);
    GC (*create_gc)(Display*, Drawable, unsigned long, void*);
    int (*free_gc)(Display*, GC);
    int (*pending)(Display*);
    int (*events_queued)(Display*, int);
    int (*next_event)(Display*, Event*);
    int (*flush)(Display*);
    int (*sync)(Display*, Bool);
    KeySym (*lookup_keysym)(InputEvent*, int);
    Image* (*create_image)(Display*, Visual*, unsigned int, int, int, char*, unsigned int,
                           unsigned int, int, int);
    int (*put_image)(Display*, Drawable, GC, Image*, int, int, int, int, unsigned int,
                     unsigned int);
    int (*free)(void*);
    Pixmap (*create_bitmap_from_data)(Display*, Drawable, const char*, unsigned int, unsigned int);
    Cursor (*create_pixmap_cursor)(Display*, Pixmap, Pixmap, Color*, Color*, unsigned int,
                                   unsigned int);
    int (*define_cursor)(Display*, WindowId, Cursor);
    int (*undefine_cursor)(Display*, WindowId);
    int (*free_cursor)(Display*, Cursor);
    int (*free_pixmap)(Display*, Pixmap);
    ErrorHandler (*set_error_handler)(ErrorHandler);
    // Selections (the clipboard).
    int (*set_selection_owner)(Display*, Atom, WindowId, Time);
    WindowId (*get_selection_owner)(Display*, Atom);
    int (*convert_selection)(Display*, Atom, Atom, Atom, WindowId, Time);
    int (*get_window_property)(Display*, WindowId, Atom, long, long, Bool, Atom, Atom*, int*,
                               unsigned long*, unsigned long*, unsigned char**);
    int (*delete_property)(Display*, WindowId, Atom);
    Status (*send_event)(Display*, WindowId, Bool, long, Event*);
    int (*connection_number)(Display*);
    Bool (*set_detectable_auto_repeat)(Display*, Bool, Bool*);  // optional

    Bool (*shm_query_extension)(Display*);
    Image* (*shm_create_image)(Display*, Visual*, unsigned int, int, char*, ShmSegmentInfo*,
                               unsigned int, unsigned int);
    Bool (*shm_attach)(Display*, ShmSegmentInfo*);
    Bool (*shm_detach)(Display*, ShmSegmentInfo*);
    Bool (*shm_put_image)(Display*, Drawable, GC, Image*, int, int, int, int, unsigned int,
                          unsigned int, Bool);
};

// The entry points, loaded once per process; the error says which library or symbol is missing.
const Api* load_api(std::string* error);

}  // namespace zunt::platform::x11
