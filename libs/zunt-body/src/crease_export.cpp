// Crease export: a JSON document, or a Python script that rebuilds the curves as Bezier curve
// objects in Blender. The script is made of fixed text and formatted numbers only, so no value
// of a body can put code into it; a coordinate that is not finite is written as a float(...) call.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "zunt/body/body_file.hpp"
#include "zunt/body/curves.hpp"
#include "zunt/body/recipe_json.hpp"

namespace zunt::body {
namespace {

using json = nlohmann::json;

// Defines the Python function that the lines appended later call once per curve. A new Blender
// spline already has one point, hence the len(anchors) - 1, and the FREE handle type lets the
// written handles stand as given.
constexpr std::string_view kScriptHeader =
    "import bpy\n"
    "\n"
    "# Creases from zunt-body. Y-up metres converted to Blender Z-up.\n"
    "def crease(name, anchors, closed):\n"
    "    cu = bpy.data.curves.new(name, 'CURVE')\n"
    "    cu.dimensions = '3D'\n"
    "    cu.bevel_depth = 0.001\n"
    "    sp = cu.splines.new('BEZIER')\n"
    "    sp.bezier_points.add(len(anchors) - 1)\n"
    "    for bp, (co, hl, hr) in zip(sp.bezier_points, anchors):\n"
    "        bp.handle_left_type = bp.handle_right_type = 'FREE'\n"
    "        bp.co, bp.handle_left, bp.handle_right = co, hl, hr\n"
    "    sp.use_cyclic_u = closed\n"
    "    ob = bpy.data.objects.new(name, cu)\n"
    "    bpy.context.collection.objects.link(ob)\n"
    "\n";
// The tests find the first generated line by this length, so a change to the header must change
// the number here and there.
static_assert(kScriptHeader.size() == 579);

// JSON has no way to write NaN or infinity, so such a value becomes null.
json number(float v) {
    return std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr);
}

// Control point `i` (0..3) of segment `s`.
std::array<float, 3> control(const BodyCrease& c, std::size_t s, std::size_t i) {
    // Segment 1, point 3 starts at float 1 * 12 + 3 * 3 = 21. The caller keeps s below
    // controls.size() / 12, as nothing is checked here.
    const float* p = &c.controls[s * 12 + i * 3];
    return {p[0], p[1], p[2]};
}

// A bare nan or inf is not a Python name and would stop the script, so those values are spelled as
// float calls. Finite values get five decimals, a hundredth of a millimetre in metres.
std::string script_number(float v) {
    if (std::isnan(v)) return "float('nan')";
    if (std::isinf(v)) return v > 0 ? "float('inf')" : "-float('inf')";
    return fmt::format("{:.5f}", v);
}

// A point turned from y up to Blender's z up.
std::string script_point(std::array<float, 3> p) {
    // (1, 0.5, 0.25) becomes (1, -0.25, 0.5): the old z is negated so that the turn does not
    // mirror the curve.
    return fmt::format("({}, {}, {})", script_number(p[0]), script_number(-p[2]),
                       script_number(p[1]));
}

// One Bezier point as the script takes it, position and both handles, still in y-up coordinates.
struct Anchor {
    std::array<float, 3> co, left, right;
};

// Regroups segments into anchors. An open curve of n segments gives n + 1 anchors, a closed one of
// two or more gives n, and a crease without a whole segment gives none.
std::vector<Anchor> anchors_of(const BodyCrease& c) {
    const std::size_t n = c.controls.size() / 12;
    std::vector<Anchor> out;
    if (n == 0) return out;
    // Nothing arrives at the first anchor, so its left handle sits on the point itself; the last
    // anchor's right handle does the same.
    out.push_back({control(c, 0, 0), control(c, 0, 0), control(c, 0, 1)});
    // An inner anchor joins two segments: the incoming handle is control point 2 of segment k, the
    // outgoing one control point 1 of segment k + 1. The position is read from segment k alone,
    // which relies on the next one starting there.
    for (std::size_t k = 0; k + 1 < n; ++k)
        out.push_back({control(c, k, 3), control(c, k, 2), control(c, k + 1, 1)});
    out.push_back({control(c, n - 1, 3), control(c, n - 1, 2), control(c, n - 1, 3)});
    // The last anchor of a closed curve repeats the first. Its left handle moves to the front and
    // the repeat goes, since use_cyclic_u draws the closing piece. With a single segment this
    // would leave one anchor and lose the curve, so both stay.
    if (c.closed && n >= 2) {
        out.front().left = out.back().left;
        out.pop_back();
    }
    return out;
}

// Compares the end of the path with ASCII letters folded, so "C.PY" matches ".py"; the tail itself
// must be given in lower case.
bool ends_with_folded(const std::string& path, std::string_view tail) {
    // Without this check the subtraction below would step in front of the path's first character.
    if (path.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), path.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char t, char p) {
                          return t == (p >= 'A' && p <= 'Z' ? static_cast<char>(p - 'A' + 'a') : p);
                      });
}

}  // namespace

// Coordinates stay y-up here, unlike in the script, and the document names its axes and unit so
// that a reader can convert them.
std::string crease_json_text(std::span<const BodyCrease> creases) {
    json curves = json::array();
    for (const BodyCrease& c : creases) {
        json segments = json::array();
        for (std::size_t s = 0; s < c.controls.size() / 12; ++s)
            segments.push_back(json::array({f32x3_to_json(control(c, s, 0)), f32x3_to_json(control(c, s, 1)),
                                            f32x3_to_json(control(c, s, 2)), f32x3_to_json(control(c, s, 3))}));
        curves.push_back({{"closed", c.closed},
                          {"length", number(c.length)},
                          {"level", number(c.level)},
                          {"segments", std::move(segments)},
                          {"weight", number(c.weight)}});
    }
    const json doc = {{"curves", std::move(curves)},
                      {"format", "zunt-body/creases"},
                      {"forward", "z"},
                      {"units", "m"},
                      {"up", "y"}};
    return body_json_text(doc, true);
}

std::string crease_script_text(std::span<const BodyCrease> creases) {
    std::string out(kScriptHeader);
    // The name carries the index in the list, so a crease without segments leaves a gap: if the
    // first is empty, the script starts with crease_1.
    for (std::size_t i = 0; i < creases.size(); ++i) {
        const std::vector<Anchor> anchors = anchors_of(creases[i]);
        if (anchors.empty()) continue;
        out += fmt::format("crease('crease_{}', [", i);
        // A comma follows the last anchor too, which Python accepts in a list.
        for (const Anchor& a : anchors)
            out += fmt::format("({}, {}, {}), ", script_point(a.co), script_point(a.left),
                               script_point(a.right));
        out += fmt::format("], {})\n", creases[i].closed ? "True" : "False");
    }
    return out;
}

// Picks the format from the path's ending and builds the whole text before writing, so an empty
// list or an unknown ending fails without touching the disk.
Result<std::string> crease_export(std::span<const BodyCrease> creases, const std::string& path) {
    if (creases.empty()) return std::unexpected("no creases to export; find creases first");
    std::string text;
    if (ends_with_folded(path, ".py"))
        text = crease_script_text(creases);
    else if (ends_with_folded(path, ".json"))
        text = crease_json_text(creases);
    else
        return std::unexpected("crease export must be .json or .py");
    if (auto w = write_file_with_context(path, text); !w) return std::unexpected(w.error());
    return fmt::format("{} curves → {}", creases.size(), path);
}

}  // namespace zunt::body
