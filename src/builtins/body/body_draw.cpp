// Drawing the body into the frame's draw list: the mesh as a surface in one of four colourings or
// as a wireframe, and the crease curves as polylines. Both only queue commands; the graphics
// state's colour, normal override and flat-shade switch are as they were when the call returns.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "builtins/body/body_bodies.hpp"
#include "builtins/body/body_draw_colour.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "zunt/body/curves.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/raster/line_dedup.hpp"
#include "zunt/raster/pipeline3d.hpp"
#include "zunt/raster/triangle_batch.hpp"

namespace zunt::body_builtins {
namespace {

using raster::Camera;
using raster::GfxState;
using raster::Vec3;

// The body's placement in the scene: turned by `angle` about the vertical axis, scaled, flipped
// upright for the screen's downward y and moved by the offsets. All in 32-bit floats.
struct Placement {
    float c, s, ox, oy, oz, scale;

    Placement(const Args& args, std::size_t first)
        : ox(static_cast<float>(body_arg_number(args, first + 1, 0))),
          oy(static_cast<float>(body_arg_number(args, first + 2, 0))),
          oz(static_cast<float>(body_arg_number(args, first + 3, 0))),
          scale(static_cast<float>(body_arg_number(args, first + 4, 1))) {
        const auto a = static_cast<float>(body_arg_number(args, first, 0));
        c = std::cos(a);
        s = std::sin(a);
    }
    Vec3 point(const float* p) const {
        return {(c * p[0] + s * p[2]) * scale + ox, oy - p[1] * scale,
                (c * p[2] - s * p[0]) * scale + oz};
    }
    Vec3 normal(const float* n) const { return {c * n[0] + s * n[2], -n[1], c * n[2] - s * n[0]}; }
};

struct Projected {
    raster::ViewPoint v;
    bool front;  // in front of the camera's near limit
};

Projected project(const Camera& cam, const Vec3& p) {
    const raster::ViewPoint v = raster::camera_world_to_view(cam, p[0], p[1], p[2]);
    return {v, v.depth + cam.z_distance > 0.05f};
}

// A line between two projected points, fogged at their mean depth when `fog` (whether the state
// fogs at all, asked once per call rather than once per line), sorted at that depth plus `bias`.
void push_line(GfxState& g, bool fog, const Projected& a, const Projected& b, float bias) {
    const float depth = (a.v.depth + b.v.depth) * 0.5f;
    raster::draw_list_push_line(g.draw_list,
                                fog ? raster::gfx_fog_factor(g, g.color, depth) : g.color,
                                depth + bias, a.v.sx, a.v.sy, b.v.sx, b.v.sy);
}

// The segments, by their keys in the set, queued lately in this call, in a small table with one
// segment per slot. A mesh meets most of its edges again a few hundred edges later, from the
// neighbouring triangle, and a mesh finer than the set's grid gives many edges with the same keys
// close together; a segment found here was queued already, so the set would only say so again: the
// lookup in the set, whose table is large and far away in memory, is skipped. A miss only means
// the set is asked.
class RecentSegments {
  public:
    RecentSegments() { seen_.fill(kNone); }

    // Whether `k` was noted since the last time its slot was taken; notes it if not.
    bool seen(const raster::LineDedupKey& k) {
        const std::uint64_t h = (k.lo * 0x9e3779b97f4a7c15ull ^ k.hi) * 0xbf58476d1ce4e5b9ull;
        raster::LineDedupKey& slot = seen_[h >> (64 - kBits)];
        if (slot == k) return true;
        slot = k;
        return false;
    }

  private:
    static constexpr int kBits = 12;
    // An endpoint key fills at most 48 bits.
    static constexpr raster::LineDedupKey kNone{~std::uint64_t{0}, ~std::uint64_t{0}};
    std::array<raster::LineDedupKey, std::size_t{1} << kBits> seen_;
};

void draw_wireframe(GfxState& g, const std::vector<Vec3>& p, const std::vector<std::uint32_t>& idx,
                    double step_arg) {
    const auto step = std::max<std::uint64_t>(1, canvas::trunc_sat<std::uint64_t>(step_arg));
    const Camera cam = raster::camera_of(g);
    // Each corner projected and keyed once rather than at each of the edges that meet there.
    std::vector<Projected> at(p.size());
    std::vector<std::uint64_t> key(p.size());
    for (std::size_t v = 0; v < p.size(); ++v) at[v] = project(cam, p[v]);
    for (std::size_t v = 0; v < p.size(); ++v)
        key[v] = raster::line_dedup_point_key(p[v][0], p[v][1], p[v][2]);
    const std::uint64_t triangles = idx.size() / 3;
    const std::uint64_t stride = std::min(step, triangles);
    // A closed mesh has about three edges for every two triangles.
    if (stride > 0)
        raster::draw_list_reserve(g.draw_list, (triangles + stride - 1) / stride * 3 / 2);
    // The edges in front gathered a batch at a time and looked up in the set together.
    constexpr std::size_t kBatch = 256;
    std::array<raster::LineDedupKey, kBatch> keys;
    std::array<std::array<std::uint32_t, 2>, kBatch> ends;
    std::array<std::uint8_t, kBatch> fresh;
    std::size_t queued = 0;
    RecentSegments recent;
    const bool fog = raster::gfx_fog_on(g);
    const auto flush = [&] {
        g.line_dedup.insert_batch(std::span(keys).first(queued), std::span(fresh).first(queued));
        for (std::size_t i = 0; i < queued; ++i)
            if (fresh[i]) push_line(g, fog, at[ends[i][0]], at[ends[i][1]], 0.0f);
        queued = 0;
    };
    for (std::uint64_t t = 0; t < triangles; t += stride) {
        const std::uint32_t c[3] = {idx[3 * t], idx[3 * t + 1], idx[3 * t + 2]};
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = c[e], b = c[(e + 1) % 3];
            if (!at[a].front || !at[b].front) continue;
            keys[queued] = raster::LineDedupKey::of(key[a], key[b]);
            if (recent.seen(keys[queued])) continue;
            ends[queued] = {a, b};
            if (++queued == kBatch) flush();
        }
    }
    flush();
}

// The surface, a run of triangles at a time: their corners, normal sums and colours gathered
// first, the colours worked out over the whole run in lanes, then the run queued.
void draw_solid(GfxState& g, const body::BodyState& st, const Placement& at, int mode,
                const std::vector<Vec3>& p, double range_arg) {
    const body::BodyMesh& m = *st.mesh;
    const std::size_t count = p.size();
    const bool normals = m.normals.size() == m.positions.size();
    const bool displaced = mode == 2 && st.displacement.size() == count;
    const float range = range_arg >= 0.01 ? static_cast<float>(range_arg) : 0.01f;
    std::vector<Vec3> n;
    if (normals) {
        n.resize(count);
        for (std::size_t v = 0; v < count; ++v) n[v] = at.normal(&m.normals[3 * v]);
    }
    const std::uint32_t base = g.color;
    const bool by_normal = normals && (mode == 3 || mode == 4);
    if (by_normal) g.flat_shade = true;
    const raster::TriangleBatch batch = raster::triangle_batch(g, p);
    const std::size_t triangles = m.indices.size() / 3;
    raster::draw_list_reserve(g.draw_list, triangles * 2);
    constexpr std::size_t kRun = 64;
    std::array<std::uint32_t, 3 * kRun> corners;
    std::array<std::uint32_t, kRun> colours;
    std::array<Vec3, kRun> sums;
    std::array<float, kRun> displacement;
    for (std::size_t first = 0; first < triangles; first += kRun) {
        const std::size_t size = std::min(kRun, triangles - first);
        for (std::size_t k = 0; k < size; ++k) {
            const std::uint32_t* tri = &m.indices[3 * (first + k)];
            const std::uint32_t a = tri[0], b = tri[1], c = tri[2];
            corners[3 * k] = a, corners[3 * k + 1] = c, corners[3 * k + 2] = b;
            if (displaced)
                displacement[k] = st.displacement[a] + st.displacement[b] + st.displacement[c];
            if (normals)
                sums[k] = {n[a][0] + n[b][0] + n[c][0], n[a][1] + n[b][1] + n[c][1],
                           n[a][2] + n[b][2] + n[c][2]};
        }
        const std::span<std::uint32_t> out(colours.data(), size);
        if (displaced)
            displacement_colours(base, range, std::span(displacement).first(size), out);
        else if (by_normal)
            normal_colours(mode, base, std::span(sums).first(size), out);
        else
            std::fill(out.begin(), out.end(), base);
        raster::triangle_batch_push_run(
            g, batch,
            {std::span(corners).first(3 * size), out,
             normals ? std::span<const Vec3>(sums).first(size) : std::span<const Vec3>()});
    }
}

}  // namespace

Value draw(Interp& run, body::BodyState& st, Args& args) {
    if (!st.mesh) return Value::unit();
    const body::BodyMesh& m = *st.mesh;
    const auto mode = static_cast<int>(
        std::clamp<std::int64_t>(body_arg_integer(args, 0, 0), INT32_MIN, INT32_MAX));
    const Placement at(args, 1);
    const std::size_t count = m.positions.size() / 3;
    for (const std::uint32_t i : m.indices)
        if (i >= count) return Value::unit();  // only a broken mesh: nothing sensible to draw
    std::vector<Vec3> p(count);
    for (std::size_t v = 0; v < count; ++v) p[v] = at.point(&m.positions[3 * v]);

    GfxState& g = gfx_of(run);
    const std::uint32_t colour = g.color;
    const bool flat = g.flat_shade;
    const std::optional<Vec3> override_before = g.normal_override;
    if (mode == 1)
        draw_wireframe(g, p, m.indices, body_arg_number(args, 6, 1));
    else
        draw_solid(g, st, at, mode, p, body_arg_number(args, 6, 10));
    g.color = colour;
    g.flat_shade = flat;
    g.normal_override = override_before;
    return Value::unit();
}

Value draw_creases(Interp& run, body::BodyState& st, Args& args) {
    if (st.creases.empty()) return Value::unit();
    const Placement at(args, 0);
    GfxState& g = gfx_of(run);
    const Camera cam = raster::camera_of(g);
    const bool fog = raster::gfx_fog_on(g);
    for (const body::BodyCrease& crease : st.creases) {
        std::optional<Projected> prev;
        const std::vector<float> points = body::crease_sample_points(crease.controls, 8);
        for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
            const Projected cur = project(cam, at.point(&points[i]));
            if (prev && prev->front && cur.front) push_line(g, fog, *prev, cur, -0.03f);
            prev = cur;
        }
    }
    return Value::unit();
}

}  // namespace zunt::body_builtins
