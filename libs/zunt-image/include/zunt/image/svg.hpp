#pragma once
// Public interface: recording a vector drawing as an SVG document.
//
// A recording keeps one finished element text per drawing call, so ending it is a join and a
// write. Every attribute value is escaped for XML when the element is built: colours and point
// lists come from scripts, and the file may be opened by a browser, so a value must never be able
// to close its quotes and add markup. Ordinary colours and numbers contain nothing to escape and
// come out as written.

#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::image {

struct SvgDoc {
    std::string path;                   // the file `svg_doc_write` writes
    std::vector<std::string> elements;  // complete elements in drawing order, background first
    double width = 800, height = 600;   // the canvas size
};

// Number texts of the document.
std::string svg_number_plain(double v);  // shortest round-trip decimal, never an exponent
std::string svg_number_1(double v);      // exactly one decimal, ties to even
std::string svg_number_0(double v);      // no decimals, ties to even

// XML escapes: attribute values lose &, <, > and the double quote; text content &, < and >.
std::string svg_escape_attr(std::string_view s);
std::string svg_escape_text(std::string_view s);

// A recording of the given path and size holding only the background rectangle.
SvgDoc svg_doc_new(std::string path, double width, double height);

// The elements that the drawing calls append.
std::string svg_line_element(double x1, double y1, double x2, double y2, std::string_view stroke,
                             double stroke_width);
std::string svg_circle_element(double cx, double cy, double r, std::string_view fill);
std::string svg_rect_element(double x, double y, double w, double h, std::string_view fill);
std::string svg_polyline_element(std::string_view points, std::string_view stroke,
                                 double stroke_width);
std::string svg_text_element(double x, double y, std::string_view text, std::string_view fill,
                             double font_size);

// The whole document: declaration, svg start tag, the elements indented, closing tag.
std::string svg_doc_text(const SvgDoc& doc);

// Creates the path's missing folders (failures ignored) and writes the document; the error is
// the system's text.
Result<void> svg_doc_write(const SvgDoc& doc);

}  // namespace zunt::image
