// Drawing the body into the frame's draw list: the mesh as a surface in one of four colourings or
// as a wireframe, and the crease curves as polylines. Both only queue commands; the graphics
// state's colour, normal override and flat-shade switch are as they were when the call returns.
#include <algorithm>
#include <cmath>
#include <optional>

#include "builtins/body_bodies.hpp"
#include "builtins/gfx_record.hpp"
#include "zunt/body/curves.hpp"
#include "zunt/canvas/convert.hpp"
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

// A line between two projected points, fogged at their mean depth, sorted at that depth plus
// `bias`.
void push_line(GfxState& g, const Projected& a, const Projected& b, float bias) {
    const float depth = (a.v.depth + b.v.depth) * 0.5f;
    raster::draw_list_push_line(g.draw_list, raster::gfx_fog_factor(g, g.color, depth),
                                depth + bias, a.v.sx, a.v.sy, b.v.sx, b.v.sy);
}

std::uint32_t channel(float v) {
    return canvas::trunc_sat<std::uint32_t>(std::clamp(v, 0.0f, 255.0f));
}
std::uint32_t rgb(float r, float g, float b) {
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Mode 2: the colour pulled toward warm (outward) or cool (inward) by the mean displacement.
std::uint32_t displacement_colour(std::uint32_t base, float m) {
    const float t = std::min(std::fabs(m), 1.0f);
    const float target[3] = {m >= 0 ? 255.0f : 60.0f, m >= 0 ? 96.0f : 120.0f,
                             m >= 0 ? 40.0f : 255.0f};
    float out[3];
    for (int k = 0; k < 3; ++k) {
        const auto c = static_cast<float>(base >> (16 - 8 * k) & 0xff);
        out[k] = c + (target[k] - c) * t;
    }
    return rgb(out[0], out[1], out[2]);
}

// Modes 3 and 4 from the unit mean normal: the normal as a colour, or a fixed key light.
std::uint32_t normal_colour(int mode, std::uint32_t base, const Vec3& n) {
    if (mode == 3)
        return rgb(std::clamp(n[0] * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f,
                   std::clamp(n[1] * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f,
                   std::clamp(n[2] * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f);
    const float lit = std::max(0.0f, 0.398015f * n[0] - 0.696526f * n[1] - 0.597022f * n[2]);
    const float i = std::pow(lit, 0.9f) * 0.86f + 0.14f;
    return rgb(std::min(i * static_cast<float>(base >> 16 & 0xff), 255.0f),
               std::min(i * static_cast<float>(base >> 8 & 0xff), 255.0f),
               std::min(i * static_cast<float>(base & 0xff), 255.0f));
}

void draw_wireframe(GfxState& g, const std::vector<Vec3>& p, const std::vector<std::uint32_t>& idx,
                    double step_arg) {
    const auto step = std::max<std::uint64_t>(1, canvas::trunc_sat<std::uint64_t>(step_arg));
    const Camera cam = raster::camera_of(g);
    // Each corner projected and keyed once rather than at each of the edges that meet there.
    std::vector<Projected> at(p.size());
    std::vector<std::uint64_t> key(p.size());
    for (std::size_t v = 0; v < p.size(); ++v) {
        at[v] = project(cam, p[v]);
        key[v] = raster::line3d_dedup_key(p[v]);
    }
    const std::uint64_t triangles = idx.size() / 3;
    const std::uint64_t stride = std::min(step, triangles);
    // A closed mesh has about three edges for every two triangles.
    if (stride > 0)
        raster::draw_list_reserve(g.draw_list, (triangles + stride - 1) / stride * 3 / 2);
    for (std::uint64_t t = 0; t < triangles; t += stride) {
        const std::uint32_t c[3] = {idx[3 * t], idx[3 * t + 1], idx[3 * t + 2]};
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = c[e], b = c[(e + 1) % 3];
            if (!at[a].front || !at[b].front ||
                !raster::line3d_dedup_insert_keys(g.line_dedup, key[a], key[b]))
                continue;
            push_line(g, at[a], at[b], 0.0f);
        }
    }
}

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
    raster::draw_list_reserve(g.draw_list, m.indices.size() / 3 * 2);
    for (std::size_t t = 0; t + 3 <= m.indices.size(); t += 3) {
        const std::uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        if (displaced) {
            const float d = st.displacement[a] + st.displacement[b] + st.displacement[c];
            g.color = displacement_colour(base, d / (3.0f * range));
        }
        if (!normals) {
            raster::triangle_batch_push(g, batch, a, c, b);
            continue;
        }
        const Vec3 sum = {n[a][0] + n[b][0] + n[c][0], n[a][1] + n[b][1] + n[c][1],
                          n[a][2] + n[b][2] + n[c][2]};
        if (by_normal) {
            const float len =
                std::max(std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]), 1e-9f);
            g.color = normal_colour(mode, base, {sum[0] / len, sum[1] / len, sum[2] / len});
        }
        raster::triangle_batch_push(g, batch, a, c, b, &sum);
    }
}

}  // namespace

Value draw(Interp& run, body::BodyState& st, Args& args) {
    if (!st.mesh) return Value::unit();
    const body::BodyMesh& m = *st.mesh;
    const auto mode = static_cast<int>(std::clamp<std::int64_t>(body_arg_integer(args, 0, 0),
                                                                INT32_MIN, INT32_MAX));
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
    if (mode == 1) draw_wireframe(g, p, m.indices, body_arg_number(args, 6, 1));
    else draw_solid(g, st, at, mode, p, body_arg_number(args, 6, 10));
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
    for (const body::BodyCrease& crease : st.creases) {
        std::optional<Projected> prev;
        const std::vector<float> points = body::crease_sample_points(crease.controls, 8);
        for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
            const Projected cur = project(cam, at.point(&points[i]));
            if (prev && prev->front && cur.front) push_line(g, *prev, cur, -0.03f);
            prev = cur;
        }
    }
    return Value::unit();
}

}  // namespace zunt::body_builtins
