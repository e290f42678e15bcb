// The textured triangle queue: clip, project, cull, light and push.
#include "runtime/game3d/textured_queue.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::game3d {
namespace {

// Turns one world-space triangle into zero, one or two draw commands. push_textured_triangle clips
// in world space, using lerp for the cut corners, then projects the polygon and decides culling on
// screen. Lighting is computed last, from the unclipped triangle, so both halves of a cut triangle
// carry one record. The caller's LightingShare is keyed by light and wave bits alone, not by
// strength or fog, so a share must stay with one unchanged LightingInputs.
WorldVertex lerp(const WorldVertex& a, const WorldVertex& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

// The lighting record of the unclipped world triangle, shared with the previous triangle's when
// it keeps the same lights and waves.
std::shared_ptr<const raster::SceneLighting> lighting_for(const LightingInputs& in,
                                                         LightingShare* share,
                                                         const std::array<WorldVertex, 3>& tri) {
    const float cx = (tri[0].x + tri[1].x + tri[2].x) / 3.0f;
    const float cy = (tri[0].y + tri[1].y + tri[2].y) / 3.0f;
    const float cz = (tri[0].z + tri[1].z + tri[2].z) / 3.0f;
    // The reach tests use a sphere around the centroid, out to the farthest corner. Corners
    // (0,0,0), (3,0,0), (0,3,0) give centre (1,1,0) and r = sqrt(5).
    float r2 = 0.0f;
    for (const WorldVertex& p : tri) {
        const float dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
    }
    const float r = std::sqrt(r2);
    const auto wave_reaches = [&](const raster::SceneRipple& w) {
        const float dx = cx - w.center_x, dz = cz - w.center_z;
        // Height is ignored: a wave is a ring in the xz plane, three front widths to either side.
        // With distance 10, front radius 5, width 1 and r 2.5, 5.5 > 5 keeps it.
        return 3.0f * w.front_width + r > std::abs(std::sqrt(dx * dx + dz * dz) - w.front_radius);
    };
    const auto light_reaches = [&](const raster::Light& l) {
        const float dx = l.x - cx, dy = l.y - cy, dz = l.z - cz;
        const float reach = l.range + r;
        // Comparing squares saves a root but relies on ranges not being negative. Touching is not
        // enough: range 3 and r 1 at distance 4 is dropped.
        return in.lights_on && reach * reach > dx * dx + dy * dy + dz * dz;
    };
    // Which lights and waves reach, as bits, when there are few enough to tell by bits.
    const bool shareable = share && in.lights.size() <= 64 && in.waves.size() <= 64;
    std::uint64_t lights_kept = 0, waves_kept = 0;
    if (shareable) {
        for (std::size_t i = 0; i < in.waves.size(); ++i)
            waves_kept |= std::uint64_t{wave_reaches(in.waves[i])} << i;
        for (std::size_t i = 0; i < in.lights.size(); ++i)
            lights_kept |= std::uint64_t{light_reaches(in.lights[i])} << i;
        // The null check matters: a fresh share has zero bits, which would match a triangle that
        // nothing reaches.
        if (share->record && share->lights_kept == lights_kept && share->waves_kept == waves_kept)
            return share->record;
    }
    auto rec = std::make_shared<raster::SceneLighting>();
    for (const raster::SceneRipple& w : in.waves)
        if (wave_reaches(w)) rec->ripples.push_back(w);
    for (const raster::Light& l : in.lights)
        if (light_reaches(l))
            rec->point_lights.push_back({l.x, l.y, l.z, l.r, l.g, l.b, l.intensity, l.range});
    rec->ambient = in.strength;
    rec->fog_start = in.fog_start;
    rec->fog_end = in.fog_end;
    rec->fog_color = in.fog_color;
    rec->lights_on = in.lights_on ? 1 : 0;
    // Replacing the share leaves queued commands intact, since they own their records through
    // their own pointers.
    if (shareable) *share = {rec, lights_kept, waves_kept};
    return rec;
}

}  // namespace

raster::TexVertex project_textured(const raster::Camera& cam, float x, float y, float z, float u,
                                   float v) {
    const raster::CameraSpace s = raster::camera_space(cam, x, y, z);
    // The floor keeps the divisions finite for points at or behind the eye.
    const float w = std::max(cam.z_distance + s.depth, 0.0001f);
    // Values over w vary linearly on screen, so a consumer can interpolate them and divide by the
    // interpolated 1/w to recover them.
    return {cam.cx + cam.focal * s.x / w, cam.cy + cam.focal * s.y / w, s.depth, 1.0f / w,
            u / w, v / w, x / w, y / w, z / w};
}

int push_textured_triangle(const TexturedTarget& t, const std::array<WorldVertex, 3>& tri,
                           std::uint32_t tint) {
    const raster::Camera& cam = t.cam;
    std::array<float, 3> zc;
    bool any_front = false;
    for (int i = 0; i < 3; ++i) {
        zc[i] = raster::camera_depth(cam, tri[i].x, tri[i].y, tri[i].z);
        any_front |= cam.z_distance + zc[i] > kNearDepth;
    }
    // Past this point at least one corner is in front, so the clip yields at least three vertices
    // and pv[2] is set.
    if (!any_front) return 0;
    // Sutherland-Hodgman against zd + zc = 0.05: 3 or 4 vertices.
    std::array<WorldVertex, 4> poly;
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const bool in_i = cam.z_distance + zc[i] > kNearDepth;
        const bool in_j = cam.z_distance + zc[j] > kNearDepth;
        if (in_i) poly[n++] = tri[i];
        if (in_i != in_j) {
            // The ends lie on opposite sides, so the divisor is not zero. With z_distance 5 and
            // depths 0 and -10, f = -4.95 / -10 = 0.495.
            const float f = (kNearDepth - cam.z_distance - zc[i]) / (zc[j] - zc[i]);
            poly[n++] = lerp(tri[i], tri[j], f);
        }
    }
    std::array<raster::TexVertex, 4> pv;
    for (int i = 0; i < n; ++i)
        pv[i] = project_textured(cam, poly[i].x, poly[i].y, poly[i].z, poly[i].u, poly[i].v);
    // Twice the signed area of the first three corners; clipping preserves winding, so it also
    // speaks for a fourth. Zero area passes both cull modes.
    const float d = (pv[2].y - pv[0].y) * (pv[1].x - pv[0].x) -
                    (pv[2].x - pv[0].x) * (pv[1].y - pv[0].y);
    if ((t.cull == 1 && d > 0.0f) || (t.cull == 2 && d < 0.0f)) return 0;
    std::shared_ptr<const raster::SceneLighting> lighting;
    if (t.lighting) lighting = lighting_for(*t.lighting, t.share, tri);
    const auto push = [&](int a, int b, int c) {
        // Each half of a quad sorts by its own mean depth. A translucent mean of 5 becomes
        // -999995, below opaque depths of ordinary size.
        float sort_depth = (pv[a].z + pv[b].z + pv[c].z) / 3.0f;
        if (!t.opaque) sort_depth -= kTranslucentShift;
        raster::draw_list_push_textured(t.list,
                                        raster::TexturedTriangle{
                                            static_cast<std::uint8_t>(t.opaque ? 1 : 0),
                                            {pv[a], pv[b], pv[c]},
                                            tint,
                                            t.hole,
                                            lighting,
                                            t.texture},
                                        sort_depth, tint, 1);
    };
    push(0, 1, 2);
    // The clipped polygon is convex, so a fan from corner 0 covers it.
    if (n == 4) push(0, 2, 3);
    return n == 4 ? 2 : 1;
}

}  // namespace zunt::game3d
