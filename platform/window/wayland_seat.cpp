// The seat of the Wayland window: pointer, keyboard, key repeat and the cursor.
#include "platform/window/wayland_seat.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <string_view>

namespace zunt::platform::wayland {

namespace {

// Each listener is registered with the Seat's own address as its data, so the Seat must stay at
// that address while its proxies exist.
Seat* self(void* data) {
    return static_cast<Seat*>(data);
}

// Devices go with the destructor request where the seat has one (version 3), so the compositor
// frees its side too.
void drop(wl_pointer* p) {
    // An older object does not know the release request, so there only the client's side is
    // destroyed.
    if (wl_pointer_get_version(p) >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(p);
    else
        wl_pointer_destroy(p);
}

void drop(wl_keyboard* k) {
    if (wl_keyboard_get_version(k) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(k);
    else
        wl_keyboard_destroy(k);
}

// The arrow: a 16-row wedge with a black outline and a white inside, its tip the hot spot.
constexpr std::size_t kCursorW = 10, kCursorH = 16;

// Fills kCursorW * kCursorH pixels, row after row without padding, so the buffer must have exactly
// that width as its stride.
void draw_arrow(std::uint32_t* px) {
    for (std::size_t y = 0; y < kCursorH; ++y) {
        // Row 10 ends at column 6 and row 15 would end at column 9, so the wedge stays within the
        // 10 columns.
        const std::size_t right = y * 6 / 10;  // last column of the wedge on this row
        for (std::size_t x = 0; x < kCursorW; ++x) {
            std::uint32_t c = 0;  // transparent
            // The last row stays transparent; the row above it is drawn fully black and closes the
            // outline at the bottom.
            if (x <= right && y < kCursorH - 1)
                c = (x == 0 || x == right || y == kCursorH - 2) ? 0xff000000 : 0xffffffff;
            px[y * kCursorW + x] = c;
        }
    }
}

}  // namespace

// The library keeps the pointer to a listener table rather than a copy, which is why the tables
// are static.
const wl_seat_listener Seat::kSeatListener = {
    .capabilities = [](void* d, wl_seat*, std::uint32_t caps) { self(d)->on_capabilities(caps); },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_pointer_listener Seat::kPointerListener = {
    .enter =
        [](void* d, wl_pointer*, std::uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
            Seat& s = *self(d);
            // Cursor requests must carry the serial of the latest enter, so it is kept for changes
            // of visibility that come later.
            s.enter_serial_ = serial;
            s.pointer_inside_ = true;
            s.input_.on_pointer(static_cast<float>(wl_fixed_to_double(x)),
                                static_cast<float>(wl_fixed_to_double(y)));
            // The compositor leaves the cursor undefined on entry until the client sets one, so it
            // is set on every enter, not just the first.
            s.show_cursor();
        },
    .leave = [](void* d, wl_pointer*, std::uint32_t,
                wl_surface*) { self(d)->pointer_inside_ = false; },
    .motion =
        [](void* d, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            self(d)->input_.on_pointer(static_cast<float>(wl_fixed_to_double(x)),
                                       static_cast<float>(wl_fixed_to_double(y)));
        },
    .button =
        [](void* d, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
           std::uint32_t state) {
            if (auto b = button_of(button))
                self(d)->input_.on_button(*b, state == WL_POINTER_BUTTON_STATE_PRESSED);
        },
    .axis =
        [](void* d, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
            Seat& s = *self(d);
            std::optional<int> discrete;
            // The discrete count arrives before the axis event it belongs to; taking it out here
            // uses it once. With 1 stored for axis 0, the event yields one notch down whatever its
            // `value` says. The frame event clears counts that no axis event took.
            if (axis < s.discrete_.size())
                discrete = std::exchange(s.discrete_[axis], std::nullopt);
            const auto [dx, dy] = wheel_of(axis, wl_fixed_to_double(value), discrete);
            s.input_.on_wheel(dx, dy);
        },
    .frame = [](void* d, wl_pointer*) { self(d)->discrete_ = {}; },
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete =
        [](void* d, wl_pointer*, std::uint32_t axis, std::int32_t discrete) {
            Seat& s = *self(d);
            // Only the two known axes have a slot; a count for any other axis is ignored.
            if (axis < s.discrete_.size()) s.discrete_[axis] = discrete;
        },
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

const wl_keyboard_listener Seat::kKeyboardListener = {
    .keymap = [](void* d, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                 std::uint32_t size) { self(d)->on_keymap(format, fd, size); },
    .enter = [](void* d, wl_keyboard*, std::uint32_t, wl_surface*,
                wl_array*) { self(d)->input_.on_focus(true); },
    .leave =
        [](void* d, wl_keyboard*, std::uint32_t, wl_surface*) {
            // A repeat left running would go on feeding key-down events through `collect_repeats`
            // after the focus has gone.
            self(d)->repeat_.stop();
            self(d)->input_.on_focus(false);
        },
    .key =
        [](void* d, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
           std::uint32_t state) { self(d)->on_key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED); },
    .modifiers =
        [](void* d, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
           std::uint32_t locked, std::uint32_t group) {
            // Modifiers can arrive while no keymap has compiled; they are then ignored.
            if (self(d)->keymap_)
                self(d)->keymap_->update_modifiers(depressed, latched, locked, group);
        },
    .repeat_info = [](void* d, wl_keyboard*, std::int32_t rate,
                      std::int32_t delay) { self(d)->repeat_.set_rate(rate, delay); },
};

// The cursor and the devices go before the seat they were obtained through. The compositor and the
// shm object are only borrowed and stay untouched.
Seat::~Seat() {
    cursor_image_.reset();
    if (cursor_surface_) wl_surface_destroy(cursor_surface_);
    if (pointer_) drop(pointer_);
    if (keyboard_) drop(keyboard_);
    if (seat_) {
        if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION)
            wl_seat_release(seat_);
        else
            wl_seat_destroy(seat_);
    }
}

// Takes over `seat`, which the destructor gives back. Pointer and keyboard do not exist yet: they
// are made when the capabilities event is dispatched, so events must be processed after this call
// before input arrives.
void Seat::attach(wl_seat* seat, wl_compositor* compositor, wl_shm* shm) {
    seat_ = seat;
    compositor_ = compositor;
    shm_ = shm;
    wl_seat_add_listener(seat_, &kSeatListener, this);
}

// Each event carries the full set of capabilities, not a change, so it is compared with the
// devices held: a new bit creates a device, a missing one drops it, and a repeated set does
// nothing.
void Seat::on_capabilities(std::uint32_t caps) {
    const bool has_pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    const bool has_keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (has_pointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointerListener, this);
    } else if (!has_pointer && pointer_) {
        drop(pointer_);
        pointer_ = nullptr;
        // A dropped pointer sends no leave event, so the flag is cleared by hand.
        pointer_inside_ = false;
    }
    if (has_keyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
    } else if (!has_keyboard && keyboard_) {
        drop(keyboard_);
        keyboard_ = nullptr;
        // No release or leave will come from the dropped keyboard to end the repeat.
        repeat_.stop();
    }
}

void Seat::on_keymap(std::uint32_t format, int fd, std::uint32_t size) {
    if (xkb_ && format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        // The map is private and read-only: the compositor may share one file with every client.
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // A text that does not compile leaves the earlier keymap in use. On success the new
            // map replaces the old one together with its modifier state.
            if (auto map = Keymap::from_text(*xkb_, {static_cast<const char*>(text), size}))
                keymap_ = std::move(map);
            // The text can be unmapped at once because `from_text` compiles from its own copy.
            munmap(text, size);
        }
    }
    // The descriptor belongs to the receiver, so it is closed on every path, also when the format
    // is refused or mapping fails.
    close(fd);
}

// Without a keymap the key number has no meaning, so keys are dropped until one has compiled.
void Seat::on_key(std::uint32_t key, bool down) {
    if (!keymap_) return;
    const int code = keymap_->code_of(key);
    input_.on_key(code, down);
    // A key that does not repeat leaves the running repeat alone: with A held, pressing Shift does
    // not stop A.
    if (down && keymap_->repeats(key)) {
        repeat_.press(code, KeyRepeat::Clock::now());
        repeat_key_ = key;
    } else if (!down && key == repeat_key_) {
        repeat_.release(code);
    }
}

// Nothing here runs on a timer: repeats are produced only when this is called, as many as fell due
// since the last call. They carry the repeat flag, which sets them apart from fresh presses.
void Seat::collect_repeats() {
    const int code = repeat_.code();
    for (int n = repeat_.take_due(KeyRepeat::Clock::now()); n > 0; --n)
        input_.on_key(code, true, true);
}

void Seat::set_cursor_visible(bool visible) {
    cursor_visible_ = visible;
    // With the pointer outside, the choice is only stored; the next enter event applies it.
    if (pointer_inside_) show_cursor();
}

void Seat::show_cursor() {
    if (!pointer_) return;
    if (!cursor_visible_) {
        // A null surface hides the cursor over this window.
        wl_pointer_set_cursor(pointer_, enter_serial_, nullptr, 0, 0);
        return;
    }
    // The arrow is built on first use and then reused. If the buffer cannot be made, the surface
    // stays null and the next call tries again.
    if (!cursor_surface_) {
        cursor_image_ = ShmBuffer::create(shm_, kCursorW, kCursorH, WL_SHM_FORMAT_ARGB8888);
        if (!cursor_image_) return;
        draw_arrow(cursor_image_->pixels());
        cursor_surface_ = wl_compositor_create_surface(compositor_);
        wl_surface_attach(cursor_surface_, cursor_image_->buffer(), 0, 0);
        wl_surface_damage(cursor_surface_, 0, 0, kCursorW, kCursorH);
        // Attached contents and damage are pending until the commit, which makes them the cursor's
        // picture.
        wl_surface_commit(cursor_surface_);
    }
    // Hot spot (0, 0) is the arrow's tip, the top left pixel.
    wl_pointer_set_cursor(pointer_, enter_serial_, cursor_surface_, 0, 0);
}

}  // namespace zunt::platform::wayland
