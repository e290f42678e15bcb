// SVG document text: number formats, escaping, the element templates and the file.
#include "zunt/image/svg.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>

namespace zunt::image {
namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

// For non-finite values only. NaN is tested first because it compares false with 0 and would
// otherwise come out as "inf".
std::string special(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-inf" : "inf";
}

using Attr = std::pair<std::string_view, std::string>;

// "<name" and every attribute, values escaped; the caller closes the tag.
std::string start_tag(std::string_view name, std::initializer_list<Attr> attrs) {
    std::string out = fmt::format("<{}", name);
    // Values are escaped here, so callers pass them raw; one escaped beforehand would show its
    // entities as text. Attribute names go in unchanged.
    for (const Attr& a : attrs)
        out += fmt::format(" {}=\"{}\"", a.first, svg_escape_attr(a.second));
    return out;
}

std::string element(std::string_view name, std::initializer_list<Attr> attrs) {
    return start_tag(name, attrs) + "/>";
}

// Reads each input character once and writes to a new string, so an ampersand added by the
// escaping is not escaped again. Single quotes stay as they are, since start_tag puts values in
// double quotes.
std::string escape(std::string_view s, bool quotes) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (quotes) {
                    out += "&quot;";
                    break;
                }
                // Inside element text a double quote has no special meaning and is copied like an
                // ordinary character.
                [[fallthrough]];
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// Gives the shortest digits that read back as the same double, never with an exponent: 480.5 stays
// "480.5" and 1e21 becomes a 1 with 21 zeros.
std::string svg_number_plain(double v) {
    if (!std::isfinite(v)) return special(v);
    // Fixed notation needs up to 309 digits for huge values and under 330 characters for tiny
    // ones, so every finite double fits and r.ec needs no test.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string svg_number_1(double v) {
    return std::isfinite(v) ? fmt::format("{:.1f}", v) : special(v);
}

std::string svg_number_0(double v) {
    return std::isfinite(v) ? fmt::format("{:.0f}", v) : special(v);
}

std::string svg_escape_attr(std::string_view s) {
    return escape(s, true);
}

std::string svg_escape_text(std::string_view s) {
    return escape(s, false);
}

// The background goes in first because SVG paints in document order: elements appended later lie
// over it.
SvgDoc svg_doc_new(std::string path, double width, double height) {
    SvgDoc doc{std::move(path), {}, width, height};
    doc.elements.push_back(element("rect", {{"width", svg_number_plain(width)},
                                            {"height", svg_number_plain(height)},
                                            {"fill", "#0a0a0a"}}));
    return doc;
}

std::string svg_line_element(double x1, double y1, double x2, double y2, std::string_view stroke,
                             double stroke_width) {
    return element("line", {{"x1", svg_number_1(x1)},
                            {"y1", svg_number_1(y1)},
                            {"x2", svg_number_1(x2)},
                            {"y2", svg_number_1(y2)},
                            {"stroke", std::string(stroke)},
                            {"stroke-width", svg_number_1(stroke_width)}});
}

std::string svg_circle_element(double cx, double cy, double r, std::string_view fill) {
    return element("circle", {{"cx", svg_number_1(cx)},
                              {"cy", svg_number_1(cy)},
                              {"r", svg_number_1(r)},
                              {"fill", std::string(fill)}});
}

std::string svg_rect_element(double x, double y, double w, double h, std::string_view fill) {
    return element("rect", {{"x", svg_number_1(x)},
                            {"y", svg_number_1(y)},
                            {"width", svg_number_1(w)},
                            {"height", svg_number_1(h)},
                            {"fill", std::string(fill)}});
}

std::string svg_polyline_element(std::string_view points, std::string_view stroke,
                                 double stroke_width) {
    // Without "none" the default black fill would cover the area the line encloses.
    return element("polyline", {{"points", std::string(points)},
                                {"fill", "none"},
                                {"stroke", std::string(stroke)},
                                {"stroke-width", svg_number_1(stroke_width)}});
}

// The only template here with content, so it closes the start tag itself. The font size is rounded
// to a whole number: 12.5 is written as 12.
std::string svg_text_element(double x, double y, std::string_view text, std::string_view fill,
                             double font_size) {
    return start_tag("text", {{"x", svg_number_1(x)},
                              {"y", svg_number_1(y)},
                              {"fill", std::string(fill)},
                              {"font-family", "monospace"},
                              {"font-size", svg_number_0(font_size)}}) +
           fmt::format(">{}</text>", svg_escape_text(text));
}

std::string svg_doc_text(const SvgDoc& doc) {
    // The same two strings serve the size and the viewBox, so one user unit is one pixel.
    const std::string w = svg_number_plain(doc.width), h = svg_number_plain(doc.height);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += start_tag("svg", {{"xmlns", std::string(kSvgNamespace)},
                             {"width", w},
                             {"height", h},
                             {"viewBox", fmt::format("0 0 {} {}", w, h)}});
    out += ">\n";
    // Elements are copied without escaping, so each entry must already be finished markup, as the
    // element functions return it.
    for (const std::string& e : doc.elements) out += fmt::format("  {}\n", e);
    out += "</svg>\n";
    return out;
}

Result<void> svg_doc_write(const SvgDoc& doc) {
    namespace fs = std::filesystem;
    const fs::path parent = fs::path(doc.path).parent_path();
    std::error_code ignored;
    // Skipped for a bare file name, which has no parent. An error here is dropped because the
    // fopen below then fails and reports the reason.
    if (!parent.empty()) fs::create_directories(parent, ignored);
    const std::string text = svg_doc_text(doc);
    std::FILE* f = std::fopen(doc.path.c_str(), "wb");
    if (!f) return fail(std::strerror(errno));
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Saved before fclose, which may change errno.
    int error = ok ? 0 : errno;
    // Buffered bytes may reach the disk only now, so a full disk can first show here. An earlier
    // write error is kept in preference to this one.
    if (std::fclose(f) != 0 && ok) ok = false, error = errno;
    if (!ok) return fail(std::strerror(error));
    return {};
}

}  // namespace zunt::image
