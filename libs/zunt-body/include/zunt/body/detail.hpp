#pragma once
// Public interface: surface detail, the grooves along the crease curves and the fine relief that
// turn the smooth body mesh into a finished-looking surface, and their removal.
//
// Detail always starts again from the smooth mesh the detail base keeps, never from the current
// mesh, so applying it twice gives the mesh of one application with the latest parameters. The
// smooth mesh is refined by midpoint subdivision (each edge split once, through a per-pass edge
// map, so the mesh stays closed), every new vertex is pulled back onto the body surface by Newton
// steps on the membrane level set, and every vertex is moved along its normal by a groove term
// (the nearest crease sample, found among 27 cells of a hash grid three groove widths a side) and
// a value-noise term. The per-vertex pass reads only shared, unchanging data and writes its own
// slot, so it runs on the worker pool and gives the same mesh for any number of workers.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// What the per-vertex pass needs of the parameters, in metres (the noise frequency per metre).
struct DetailSettings {
    std::uint64_t passes = 0;  // subdivision passes
    float depth = 0;           // groove depth
    float width = 0;           // groove half-width
    float noise_amp = 0;
    float noise_freq = 0;
};

// The settings from the detail parameters.
DetailSettings detail_settings_of(const BodyParams& params);

struct CreaseSample {
    float x, y, z;
    float weight;  // of the crease the sample lies on
};

struct CellKey {
    std::int32_t x, y, z;
    bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const noexcept;
};

// The crease samples by cell of `cell` metres a side (three groove widths, at least 0.1 mm).
struct CreaseCellMap {
    float cell = 0;
    std::unordered_map<CellKey, std::vector<CreaseSample>, CellKeyHash> cells;
};

// About one sample a groove width along each crease (2 to 400 a segment), entered by cell.
CreaseCellMap crease_cell_map(std::span<const BodyCrease> creases, float width);

// The cell holding a point (floors saturated to 32 bits, NaN giving 0).
CellKey crease_cell_of(float x, float y, float z, float cell);

// Three octaves of value noise on the integer lattice; -1..1.
float detail_noise(float x, float y, float z);

// One displacement (metres, along the normal) per vertex, for as many vertices as both lists
// hold: the groove of the nearest crease sample within 3.5 widths plus noise scaled by the
// crease-field magnitude (none at 0, full from 1). Runs on the worker pool.
std::vector<float> detail_displace_vertices(std::span<const float> positions,
                                            std::span<const float> values,
                                            const DetailSettings& settings,
                                            const CreaseCellMap& map);

// One midpoint subdivision pass: four triangles for each, new vertices projected onto the zero
// level of `phi` (on `grid`) and given the mean value of their edge's ends. Normals and texture
// coordinates are emptied.
void detail_subdivide(BodyMesh& mesh, std::vector<float>& values, std::span<const float> phi,
                      const GridSpec& grid);

// The detailed mesh becomes the state's mesh: "detail added: {} triangles"; "find creases first"
// without a detail base.
Result<std::string> detail_apply(BodyState& st);

// The smooth mesh back: "smooth mesh restored"; "no detail to remove" without a detail base.
Result<std::string> detail_reset(BodyState& st);

// The smooth mesh back when there is detail, then no creases and no detail base.
void crease_clear(BodyState& st);

}  // namespace zunt::body
