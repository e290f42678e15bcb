#pragma once
// Public interface: the typewriter dialog box. A text of pages is revealed a character at a time
// as the script steps time; a fully shown page waits and then moves on by itself, or on an
// advance; the box is finished after the last page.
//
// Markup: "||" starts a page; "{/}", "{n}", "{p}" and "{i}" switch to style 0, 1, 2 and 3 (the
// palette entry a character is drawn in). The style carries over from page to page.

#include <cstdint>
#include <string_view>
#include <vector>

namespace zunt::fonts {

struct DialogGlyph {
    char32_t ch = 0;
    std::uint8_t style = 0;  // 0..3
    bool operator==(const DialogGlyph&) const = default;
};

struct DialogBox {
    std::vector<std::vector<DialogGlyph>> pages;  // never empty; a page may be
    std::size_t page = 0;
    float speed = 32.0f;      // characters per second, at least 1
    float revealed = 0.0f;    // characters of the current page shown (fractional)
    float auto_delay = 1.4f;  // seconds a whole page waits before moving on
    float hold = 0.0f;        // seconds the current whole page has waited
    bool auto_advance = true;
    bool finished = false;  // the last page has been left; nothing shows any more
};

// A new box at page 0 with the parsed text; the speed is raised to 1 (NaN gives 1).
DialogBox dialog_show(std::string_view utf8, float speed);

// Characters of the current page shown: floor(revealed), never more than the page holds.
std::size_t dialog_shown(const DialogBox& box);
// The current page exists and is not yet shown whole.
bool dialog_typing(const DialogBox& box);

void dialog_step(DialogBox& box, float dt);
// Shows the current page whole, or moves to the next page, or finishes the box.
void dialog_advance(DialogBox& box);

}  // namespace zunt::fonts
