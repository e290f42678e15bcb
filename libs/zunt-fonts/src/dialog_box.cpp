// The dialog model: parsing the markup, stepping the reveal and moving between pages.
#include "zunt/fonts/dialog_box.hpp"

#include <algorithm>

#include "utf8.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::fonts {

using canvas::trunc_sat;

namespace {

// The revealed count as a whole number of characters (negative and NaN give 0).
std::size_t revealed_count(const DialogBox& box) {
    return trunc_sat<std::size_t>(box.revealed);
}

// A page index past the end counts as an empty page, so callers get 0 here and never index out of
// range.
std::size_t page_length(const DialogBox& box) {
    return box.page < box.pages.size() ? box.pages[box.page].size() : 0;
}

// Shared by the automatic move and dialog_advance. dialog_step calls it only once the page is
// whole, so the first branch serves dialog_advance alone.
void move_on(DialogBox& box) {
    if (box.page < box.pages.size() && revealed_count(box) < page_length(box)) {
        // hold stays as it is: it does not grow while a page is typing, so a page completed early
        // still gets its full delay.
        box.revealed = static_cast<float>(page_length(box));
        return;
    }
    if (box.page + 1 < box.pages.size()) {
        ++box.page;
        box.revealed = 0.0f;
        box.hold = 0.0f;
        return;
    }
    box.finished = true;
}

}  // namespace

DialogBox dialog_show(std::string_view utf8, float speed) {
    DialogBox box;
    // NaN fails the comparison and falls to 1; std::max(speed, 1.0f) would let it through.
    box.speed = speed >= 1.0f ? speed : 1.0f;
    // Opened before parsing, so an empty text still has one page and pages.back() below is valid.
    box.pages.emplace_back();
    const std::u32string c = utf8_decode(utf8);
    const std::size_t n = c.size();
    std::uint8_t style = 0;
    for (std::size_t i = 0; i < n;) {
        // Pairs are taken from the left: "|||" opens a page and then puts one bar on it.
        if (c[i] == U'|' && i + 1 < n && c[i + 1] == U'|') {
            box.pages.emplace_back();
            i += 2;
            continue;
        }
        // An unknown tag falls through and is stored character by character, so "{x}" shows as
        // three.
        if (c[i] == U'{' && i + 2 < n && c[i + 2] == U'}') {
            const char32_t m = c[i + 1];
            if (m == U'/' || m == U'n' || m == U'p' || m == U'i') {
                style = m == U'/' ? 0 : (m == U'n' ? 1 : (m == U'p' ? 2 : 3));
                i += 3;
                continue;
            }
        }
        box.pages.back().push_back({c[i], style});
        ++i;
    }
    return box;
}

std::size_t dialog_shown(const DialogBox& box) {
    return std::min(revealed_count(box), page_length(box));
}

bool dialog_typing(const DialogBox& box) {
    return !box.finished && box.page < box.pages.size() && revealed_count(box) < page_length(box);
}

void dialog_step(DialogBox& box, float dt) {
    if (box.finished) return;
    if (box.page < box.pages.size() && revealed_count(box) < page_length(box)) {
        box.revealed += dt * box.speed;
        return;
    }
    // Reached only when the page was already whole before this step; the step that completes a
    // page adds nothing to hold.
    box.hold += dt;
    if (box.auto_advance && box.hold >= box.auto_delay) move_on(box);
}

void dialog_advance(DialogBox& box) {
    if (!box.finished) move_on(box);
}

}  // namespace zunt::fonts
