#pragma once
// Public interface: crease curves, the contour lines of the simulated sound field on the body's
// smooth mesh, and their export.
//
// Detection samples a field of the simulation (time-smoothed energy, or the pressure whose sign
// changes mark nodal lines) at the mesh's vertices, smooths it over the mesh, traces where it
// crosses chosen levels, and fits each traced line with a chain of cubic Bezier segments. The fit
// splits a line where it strays too far and fits the parts again; the parts wait on an explicit
// work list, so no call depth grows with a line's length. Detection also keeps the `DetailBase`
// that surface detail starts from. Exports are a JSON document or a Python script for Blender.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

struct CreaseLevel {
    float threshold = 0;
    float weight = 0;
};

// The levels detection traces for per-vertex values: in energy mode (`crease_mode` below 0.5)
// `crease_levels` levels between the 55th and 95th percentile of the values (sorted in the total
// order of floats) with weights 0.5 to 1; in nodal mode one level at 0 with weight 1; none
// without values.
std::vector<CreaseLevel> crease_levels_of(std::span<const float> values, const BodyParams& params);

// Traces the curves of one level over a mesh's triangles (whole triples with indices in range),
// smooths each, drops those shorter than `min_length` metres or of fewer than three points, and
// fits the rest within `tol` metres.
std::vector<BodyCrease> crease_trace_level(const BodyMesh& mesh, std::span<const float> values,
                                           CreaseLevel level, float min_length, float tol);

using Vec3d = std::array<double, 3>;

// Fits points (at least two) with cubic Bezier segments leaving the first point along `t0` and
// reaching the last along `t1` (both unit or zero), each segment's largest squared distance to
// its points below `max_err2` unless splitting cannot go further; appends 4 control points a
// segment to `out`, in curve order.
void bezier_fit_cubic(std::span<const Vec3d> points, Vec3d t0, Vec3d t1, double max_err2,
                      std::vector<Vec3d>& out);

// `k` points a segment (at least 1) along the segments (12 floats each) from each one's start,
// then the last segment's end: n·k + 1 points of x, y, z, none without segments.
std::vector<float> crease_sample_points(std::span<const float> controls, std::uint64_t k);

// The simulation fields that detection reads: the pressure and the smoothed energy on the wave
// grid, the cells near the rest surface that normalise them, and the membrane level set.
struct CreaseField {
    std::span<const float> pressure;  // one per node of `grid`
    std::span<const float> energy;    // one per node of `grid`
    GridSpec grid;
    std::span<const std::uint32_t> surface_cells;
    std::span<const float> phi;  // one per node of `phi_grid`, negative inside
    GridSpec phi_grid;
};

// The normalised field at each vertex, smoothed over the mesh four times.
std::vector<float> crease_vertex_values(const BodyMesh& mesh, const CreaseField& field,
                                        bool nodal);

// Finds the creases of the state's smooth mesh (the detail base's when there is one, else the
// current mesh) and replaces the crease list and the detail base. `field` is none without a
// simulation run. "{} crease curves, {} Bezier segments" on success.
Result<std::string> crease_detect(BodyState& st, const CreaseField* field);

// Writes the creases to `path`: ".py" (any case) a Blender script, ".json" a JSON document.
// "{} curves → {}" with the path as given.
Result<std::string> crease_export(std::span<const BodyCrease> creases, const std::string& path);

// The two export texts.
std::string crease_json_text(std::span<const BodyCrease> creases);
std::string crease_script_text(std::span<const BodyCrease> creases);

}  // namespace zunt::body
