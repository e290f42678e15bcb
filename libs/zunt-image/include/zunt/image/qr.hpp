#pragma once
// Public interface: a text as a QR code, rendered as one SVG document text.

#include <string>
#include <string_view>

namespace zunt::image {

// The text's bytes as a QR code at error-correction level M, smallest version, with a quiet zone
// of four modules, drawn at least 240 pixels wide as dark squares on white. Empty when no QR code
// holds the text.
std::string qr_svg(std::string_view text);

}  // namespace zunt::image
