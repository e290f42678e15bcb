#pragma once
// The desktop's text clipboard: set a text for other programs to paste, and read what another
// program offers. On X11 the text lives in its owner: once set, a thread of ours keeps serving it
// until another client takes the clipboard or the clipboard object goes. On Wayland wl-clipboard's
// programs do the work. We offer UTF-8; what other programs offer comes back as they sent it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zunt::platform {

// A text as another program offered it: claimed UTF-8 (unchecked), or Latin-1 (X11's STRING).
struct ClipboardText {
    std::string bytes;
    bool latin1 = false;
};

class TextClipboard {
  public:
    virtual ~TextClipboard() = default;
    // Puts the text on the clipboard; false when it cannot be opened or taken.
    virtual bool set(std::string_view text) = 0;
    // The clipboard's text; none when it cannot be opened or holds no text.
    virtual std::optional<ClipboardText> get() = 0;
};

// The clipboard of the desktop the program runs on: Wayland when $WAYLAND_DISPLAY is set, X11
// when $DISPLAY is, none without a display.
std::unique_ptr<TextClipboard> open_desktop_clipboard();

// The Wayland clipboard through `wl-copy` and `wl-paste` found on PATH.
std::unique_ptr<TextClipboard> open_wayland_clipboard();
// The X11 clipboard on the display `name` (the default display when empty); none when the display
// cannot be opened.
std::unique_ptr<TextClipboard> open_x11_clipboard(const std::string& name = {});

}  // namespace zunt::platform
