#pragma once
// The look of every karaoke output, read from one style text of "key=value" pieces separated by
// ';' (for example "w=1280;h=720;sung=#ff8800;cursor=ball;lines=3"). Reading never fails: an
// unreadable value keeps what the field held, unknown keys and pieces without '=' are passed over,
// and every number is held to its range. Colours are 24-bit 0xRRGGBB.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zunt::daw {

// How the sung part of a line is shown; the ASS writer picks its timing tag from it.
enum class CursorMode : std::uint8_t {
    Sweep = 0,
    Pop = 1,
    Fill = 2,
    Ball = 3,
    Underline = 4,
    Block = 5,
    Arrow = 6,
    None = 7,
};

struct KaraokeStyle {
    std::string font;        // family name, or a font choice of the page
    std::string fontfile;    // a font file to embed
    std::string audio;       // the page's and the video's sound, relative to the output folder
    double lead = 2.0;       // seconds a line shows before it is sung; 0.3 .. 8
    float size = 64;         // font size for a 1080-pixel-high picture; 16 .. 240
    std::uint32_t w = 1920;  // 320 .. 7680
    std::uint32_t h = 1080;  // 240 .. 4320
    std::uint32_t unsung = 0xFFFFFF;
    std::uint32_t sung = 0xFFC83C;
    std::uint32_t outline = 0x000000;
    float outw = 4;                // outline width at 1080 pixels; 0 .. 30
    float outa = 1;                // outline opacity; 0 .. 1
    float texta = 1;               // text opacity; 0.05 .. 1
    float shadow = 2;              // shadow depth at 1080 pixels; 0 .. 20
    std::uint32_t bg1 = 0x10182A;  // video background, top
    std::uint32_t bg2 = 0x2A1640;  // and bottom
    std::uint32_t lines = 2;       // lines on screen; 1 .. 4
    std::uint32_t cursorc = 0xFFFFFF;
    bool pitchcolor = false;  // sung text coloured by pitch
    bool ribbon = true;       // the page's pitch ribbon
    bool countdown = true;    // count-in dots
    bool bold = true;
    bool upper = false;  // lyrics shown in upper case
    CursorMode cursor = CursorMode::Sweep;
};

KaraokeStyle karaoke_style_parse(std::string_view text);

// "#FFC83C", "ffc83c", "##ffc83c" and "80ffc83c" all read 0xFFC83C (the low 24 bits of at most
// 32); none for anything else.
std::optional<std::uint32_t> karaoke_colour_parse(std::string_view text);

// The word of a cursor mode, as the page takes it.
std::string_view cursor_mode_word(CursorMode mode);

}  // namespace zunt::daw
