#pragma once
// Public interface: the framebuffer window, one narrow interface over the display systems.
//
// A script shows a software canvas of 0x00RRGGBB words; the window only has to put those words on
// screen, collect input between two updates and pace the updates. Input is sampled at `update`
// and stays fixed until the next one, so every query within one frame sees the same state (two
// reads of the typed keys between two updates see the same keys). Implementations: Wayland and
// X11 (their client libraries loaded at run time, so the program starts on machines without them)
// and an in-memory fake for tests. Dropping a window closes it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zunt::platform {

enum class MouseButton : std::uint8_t { Left, Right, Middle };

// Key codes of the window, in a fixed order that scripts never see directly (they name keys).
namespace key {
inline constexpr int kDigit0 = 0;  // 0..9 the digit row
inline constexpr int kA = 10;      // 10..35 the letters a..z
inline constexpr int kF1 = 36;     // 36..50 F1..F15
inline constexpr int kDown = 51;
inline constexpr int kLeft = 52;
inline constexpr int kRight = 53;
inline constexpr int kUp = 54;
inline constexpr int kApostrophe = 55;
inline constexpr int kBackquote = 56;
inline constexpr int kBackslash = 57;
inline constexpr int kComma = 58;
inline constexpr int kEqual = 59;
inline constexpr int kLeftBracket = 60;
inline constexpr int kMinus = 61;
inline constexpr int kPeriod = 62;
inline constexpr int kRightBracket = 63;
inline constexpr int kSemicolon = 64;
inline constexpr int kSlash = 65;
inline constexpr int kBackspace = 66;
inline constexpr int kDelete = 67;
inline constexpr int kEnd = 68;
inline constexpr int kEnter = 69;
inline constexpr int kEscape = 70;
inline constexpr int kHome = 71;
inline constexpr int kInsert = 72;
inline constexpr int kMenu = 73;
inline constexpr int kPageDown = 74;
inline constexpr int kPageUp = 75;
inline constexpr int kPause = 76;
inline constexpr int kSpace = 77;
inline constexpr int kTab = 78;
inline constexpr int kNumLock = 79;
inline constexpr int kCapsLock = 80;
inline constexpr int kScrollLock = 81;
inline constexpr int kLeftShift = 82;
inline constexpr int kRightShift = 83;
inline constexpr int kLeftCtrl = 84;
inline constexpr int kRightCtrl = 85;
inline constexpr int kKeypad0 = 86;  // 86..95 the keypad digits
inline constexpr int kKeypadDot = 96;
inline constexpr int kKeypadSlash = 97;
inline constexpr int kKeypadAsterisk = 98;
inline constexpr int kKeypadMinus = 99;
inline constexpr int kKeypadPlus = 100;
inline constexpr int kKeypadEnter = 101;
inline constexpr int kLeftAlt = 102;
inline constexpr int kRightAlt = 103;
inline constexpr int kLeftSuper = 104;
inline constexpr int kRightSuper = 105;
inline constexpr int kCount = 106;
}  // namespace key

// A key that went down, with the modifiers held at that moment: a fast typist's Shift may be up
// again before the update that collects the key ends.
struct TypedKey {
    int code = 0;
    bool shift = false;    // LeftShift or RightShift held
    bool blocked = false;  // LeftCtrl, RightCtrl or LeftAlt held: the key types no character
    bool operator==(const TypedKey&) const = default;
};

struct WindowOptions {
    bool borderless = false;  // no frame, no title bar: the fullscreen form
    bool title_bar = true;
    bool resizable = false;
};

class Window {
  public:
    virtual ~Window() = default;

    // Shows `width` x `height` words 0x00RRGGBB (higher bits ignored) at the top left of the
    // window, collects the events that arrived since the last update, then waits until at least
    // the minimum frame time has passed since the end of the previous update.
    virtual std::expected<void, std::string> update(std::span<const std::uint32_t> pixels,
                                                    std::size_t width, std::size_t height) = 0;
    // None: never wait.
    virtual void set_min_frame_time(std::optional<std::chrono::nanoseconds> t) = 0;

    // Current client size.
    virtual std::pair<std::size_t, std::size_t> size() const = 0;
    // Pointer position clamped into the window (0..width-1, 0..height-1); none while the window
    // has no size or has never seen the pointer.
    virtual std::optional<std::pair<float, float>> mouse_pos() const = 0;
    virtual bool mouse_down(MouseButton b) const = 0;
    // Wheel movement (horizontal, vertical) collected by the last update; up and right positive.
    virtual std::pair<float, float> wheel() const = 0;

    // Key `code` (0..key::kCount-1) is held.
    virtual bool key_down(int code) const = 0;
    // Key `code` went down (a fresh press, not a repeat) during the last update; also when it
    // was released again before the update ended.
    virtual bool key_pressed(int code) const = 0;
    // The keys that went down during the last update, in order, auto-repeats of held keys
    // included: what typing produced.
    virtual std::span<const TypedKey> typed_keys() const = 0;

    virtual bool has_focus() const = 0;
    virtual bool closed_by_user() const = 0;
    virtual void set_cursor_visible(bool visible) = 0;
};

struct WindowRequest {
    std::string title;
    std::size_t width = 0;
    std::size_t height = 0;
    WindowOptions options;
};

// Opens a window on the display system of the session: Wayland through $WAYLAND_DISPLAY when the
// compositor answers, else X11 through $DISPLAY. The error text says why none could be opened
// ("no display: neither WAYLAND_DISPLAY nor DISPLAY is set", "cannot load libX11.so.6", ...).
std::expected<std::unique_ptr<Window>, std::string> open_window(const WindowRequest& req);

}  // namespace zunt::platform
