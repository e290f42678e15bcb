// The lighting models of the 3D drawing paths and the material's keys.

#include "zunt/raster/lights.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zunt/canvas/convert.hpp"

namespace zunt::raster {

using canvas::blue_of;
using canvas::green_of;
using canvas::pack_rgb_f;
using canvas::red_of;
using canvas::trunc_sat;

namespace {

inline float dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline float length(const Vec3& v) {
    return std::sqrt(dot(v, v));
}

// `v` scaled to unit length, or `fallback` when it is shorter than `min_len`.
inline Vec3 normalized_or(const Vec3& v, float min_len, const Vec3& fallback) {
    const float len = length(v);
    if (len < min_len) return fallback;
    return {v[0] / len, v[1] / len, v[2] / len};
}

// A NaN fails both comparisons and comes back unchanged.
inline float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The direction to a light and its linear fall-off; false when the light does not reach `pos`.
inline bool light_reaches(const Light& light, const Vec3& pos, Vec3& dir, float& att) {
    const Vec3 d = {light.x - pos[0], light.y - pos[1], light.z - pos[2]};
    // The floor avoids dividing by zero when the light sits on `pos`; `dir` is then the zero
    // vector.
    const float dist = std::max(length(d), 1e-6f);
    // A range of zero or less means no fall-off. With range 4, a distance of 2 gives 0.5 and a
    // distance of 4 gives 0, which counts as out of reach.
    att = light.range > 0.0f ? std::max(0.0f, 1.0f - dist / light.range) : 1.0f;
    // `dir` is not written on this path, so callers must skip the light.
    if (!(att > 0.0f)) return false;
    dir = {d[0] / dist, d[1] / dist, d[2] / dist};
    return true;
}

inline Vec3 channels_255(std::uint32_t c) {
    return {static_cast<float>(red_of(c)), static_cast<float>(green_of(c)),
            static_cast<float>(blue_of(c))};
}

// The toon highlight edge: 0 below 0.38, 1 above 0.82, smooth between.
inline float highlight_step(float x) {
    // 0.44 is the width of the edge, 0.82 - 0.38: x = 0.6 gives u = 0.5 and a result of 0.5.
    const float u = clampf((x - 0.38f) / 0.44f, 0.0f, 1.0f);
    return u * u * (3.0f - 2.0f * u);
}

// Lambert-style sum on the 0..255 scale with the diffuse factor `term(|n.l|)`.
template <typename Term>
std::uint32_t lambert(std::uint32_t color, const Vec3& normal, const Vec3& pos,
                      std::span<const Light> lights, float ambient, Term term) {
    const Vec3 c = channels_255(color);
    Vec3 acc = {ambient * c[0], ambient * c[1], ambient * c[2]};
    const float nlen = length(normal);
    // A degenerate normal leaves the ambient part alone, whereas light_shade_color substitutes +z
    // and still lights the surface.
    if (!lights.empty() && nlen >= 1e-6f) {
        const Vec3 n = {normal[0] / nlen, normal[1] / nlen, normal[2] / nlen};
        for (const Light& light : lights) {
            Vec3 l;
            float att;
            if (!light_reaches(light, pos, l, att)) continue;
            const float k = term(std::fabs(dot(n, l))) * light.intensity * att;
            acc[0] += k * (c[0] * light.r);
            acc[1] += k * (c[1] * light.g);
            acc[2] += k * (c[2] * light.b);
        }
    }
    return pack_rgb_f(std::min(acc[0], 255.0f), std::min(acc[1], 255.0f), std::min(acc[2], 255.0f));
}

}  // namespace

// Smooth shading: the factor is |n.l| itself, capped because rounding can push the dot product of
// two unit vectors just above 1.
std::uint32_t light_scale_color(std::uint32_t color, const Vec3& normal, const Vec3& pos,
                                std::span<const Light> lights, float ambient) {
    return lambert(color, normal, pos, lights, ambient,
                   [](float ndl) { return std::min(1.0f, ndl); });
}

std::uint32_t light_shade_point(std::uint32_t color, const Vec3& normal, const Vec3& pos,
                                std::span<const Light> lights, float ambient) {
    return lambert(color, normal, pos, lights, ambient,
                   [](float ndl) { return ndl < 0.25f ? 0.08f : (ndl < 0.6f ? 0.5f : 1.0f); });
}

// Works on a 0..1 scale, unlike lambert. Ambient, emission and the terms that depend only on
// normal, view and material come first, then each light adds its share, and the sum is compressed
// and packed. `view` must point from the surface towards the eye, because it is added to the light
// direction to form the half vector; it need not be unit length.
std::uint32_t light_shade_color(const Material& m, const Vec3& normal, const Vec3& view,
                                const Vec3& pos, std::span<const Light> lights, float ambient) {
    constexpr float pi = std::numbers::pi_v<float>;
    constexpr Vec3 z_axis = {0.0f, 0.0f, 1.0f};
    const Vec3 n = normalized_or(normal, 1e-7f, z_axis);
    const Vec3 v = normalized_or(view, 1e-7f, z_axis);
    const Vec3 c = channels_255(m.albedo);
    const Vec3 base = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};

    const float n_dot_v = clampf(std::fabs(dot(n, v)), 1e-4f, 1.0f);
    Vec3 acc = {ambient * base[0], ambient * base[1], ambient * base[2]};
    if (m.emission_strength > 0.0f) {
        const Vec3 e = channels_255(m.emission);
        for (int k = 0; k < 3; ++k) acc[k] += m.emission_strength * e[k] / 255.0f;
    }
    // One reflectance scalar, taken from the red channel of the base colour.
    const float f0 =
        clampf(0.08f * m.specular + (base[0] - 0.08f * m.specular) * m.metallic, 0.0f, 1.0f);
    // Schlick's approximation, with the fifth power built by multiplication: facing the viewer the
    // reflectance is f0, and it rises towards 1 at the silhouette.
    const float grazing = 1.0f - n_dot_v;
    const float grazing2 = grazing * grazing;
    const float fresnel = f0 + (1.0f - f0) * (grazing2 * grazing2 * grazing);
    // material_set_field stores any float, so the limit is applied here. Without it a roughness of
    // -0.25 would act as 0.25 once squared. `a2` is the fourth power: 0.5 gives 0.0625.
    const float rough = std::max(m.roughness, 0.01f);
    const float a2 = (rough * rough) * (rough * rough);
    const float coat_rough = std::max(m.clearcoat_roughness, 0.01f);
    const float ca2 = (coat_rough * coat_rough) * (coat_rough * coat_rough);

    Vec3 irid = {0.0f, 0.0f, 0.0f};
    if (m.iridescence > 0.0f) {
        // The phase runs through two full turns between edge-on and facing, with the channels a
        // third of a turn apart. Facing the viewer, red gets 1 and green and blue 0.25, times the
        // iridescence.
        const float phi = 4.0f * pi * n_dot_v;
        for (int k = 0; k < 3; ++k)
            irid[k] = m.iridescence *
                      (0.5f + 0.5f * std::cos(phi + static_cast<float>(k) * 2.0f * pi / 3.0f));
    }
    const Vec3 subsurface = channels_255(m.subsurface_color);

    for (const Light& light : lights) {
        Vec3 l;
        float att;
        if (!light_reaches(light, pos, l, att)) continue;
        // When the light is exactly opposite the viewer the two directions cancel, and the half
        // vector falls back to +z.
        const Vec3 h = normalized_or({v[0] + l[0], v[1] + l[1], v[2] + l[2]}, 1e-7f, z_axis);
        // Clamped rather than made absolute: the diffuse part is two-sided, but a half vector
        // behind the normal counts as perpendicular.
        const float n_dot_h = clampf(dot(n, h), 0.0f, 1.0f);
        const float n_dot_l = std::fabs(dot(n, l));

        Vec3 diffuse = base;
        if (m.subsurface > 0.0f) {
            // Blends towards the subsurface colour as the light grazes: nothing from 0.3 upwards,
            // about half at 0.15, nearly all at 0, times the strength.
            const float t = clampf((0.3f - n_dot_l) * 3.33f, 0.0f, 1.0f) * m.subsurface;
            for (int k = 0; k < 3; ++k)
                diffuse[k] = base[k] + (subsurface[k] / 255.0f - base[k]) * t;
        }
        const float dd = n_dot_h * n_dot_h * (a2 - 1.0f) + 1.0f;
        // At n_dot_h = 1, `dd` equals `a2`, so the peak is about 3 / pi = 0.955 while a2 * a2 is
        // well above 1e-6. That small term keeps the divisor from reaching zero.
        float s = clampf(3.0f * a2 * a2 / (pi * dd * dd + 1e-6f), 0.0f, 1.0f);
        if (m.toon_bands != 0) s = highlight_step(s);
        const float specular_term = s * fresnel;
        const float dc = n_dot_h * n_dot_h * (ca2 - 1.0f) + 1.0f;
        // The coat takes the smooth step whatever `toon_bands` says, and is not weighted by the
        // Fresnel term.
        const float coat =
            highlight_step(clampf(3.0f * ca2 * ca2 / (pi * dc * dc + 1e-6f), 0.0f, 1.0f)) *
            m.clearcoat;
        float sheen = 0.0f;
        if (m.sheen > 0.0f) {
            const float back = 1.0f - n_dot_l;
            sheen = back * back * back * m.sheen;
        }
        const Vec3 tint = {light.r, light.g, light.b};
        for (int k = 0; k < 3; ++k) {
            // A tint of 0 keeps the highlight white and 1 gives it the base colour; the light's
            // own colour is applied afterwards.
            const float highlight = specular_term * ((1.0f - m.specular_tint) + m.specular_tint * base[k]);
            // Only the diffuse part is scaled by n_dot_l, so the other terms can show even where
            // the light grazes the surface.
            const float total = diffuse[k] * n_dot_l + highlight + coat + irid[k] + sheen * base[k];
            acc[k] += total * tint[k] * light.intensity * att;
        }
    }

    for (float& a : acc) a = std::max(a, 0.0f);
    const float lum = 0.2126f * acc[0] + 0.7152f * acc[1] + 0.0722f * acc[2];
    if (lum > 1.0f) {
        // One factor for all channels keeps their ratios. A strong single colour can still exceed
        // 1: red 10 has luminance 2.126 and comes out near 3.9, hence the clamp when packing.
        const float scale = (1.0f - std::exp(-0.82f * lum)) / std::max(lum, 1e-6f);
        for (float& a : acc) a *= scale;
    }
    return pack_rgb_f(std::min(acc[0], 1.0f) * 255.0f, std::min(acc[1], 1.0f) * 255.0f,
                      std::min(acc[2], 1.0f) * 255.0f);
}

// Returns floats capped at 1 instead of a packed colour. `eye` matters only to the rim.
Vec3 shape_light_term(const Vec3& color, const Vec3& normal, const Vec3& pos, const Vec3& eye,
                      std::span<const Light> lights, const ShapeLight& settings) {
    constexpr Vec3 zero = {0.0f, 0.0f, 0.0f};
    const float mix = settings.ambient_mix;
    Vec3 acc;
    for (int k = 0; k < 3; ++k) acc[k] = (1.0f - mix) * settings.shadow_color[k] + mix * color[k];
    // With the zero fallback a degenerate normal still gets the lowest band from each light in
    // reach, and the full rim.
    const Vec3 n = normalized_or(normal, 1e-8f, zero);
    for (const Light& light : lights) {
        Vec3 l;
        float att;
        if (!light_reaches(light, pos, l, att)) continue;
        // One-sided: a surface facing away counts as 0 and so takes the 0.2 band, not black.
        const float ndl = std::max(0.0f, dot(n, l));
        float w;
        if (ndl < 0.3f) {
            w = 0.2f;
        } else if (ndl > 0.55f) {
            w = 1.0f;
        } else {
            // Stretches 0.3..0.55 to 0..1 so that the curve meets both flat bands without a jump;
            // ndl = 0.425 gives u = 0.5 and w = 0.6.
            const float u = (ndl - 0.3f) * 4.0f;
            w = 0.2f + 0.8f * (u * u * (3.0f - 2.0f * u));
        }
        const Vec3 tint = {light.r, light.g, light.b};
        for (int k = 0; k < 3; ++k) acc[k] += color[k] * tint[k] * w * light.intensity * att;
    }
    if (settings.rim_strength > 0.0f) {
        const Vec3 v =
            normalized_or({eye[0] - pos[0], eye[1] - pos[1], eye[2] - pos[2]}, 1e-8f, zero);
        // The cube below keeps the rim near the silhouette: at n.v = 0.5 only 0.125 of the
        // strength remains.
        const float edge = clampf(1.0f - std::max(0.0f, dot(n, v)), 0.0f, 1.0f);
        const float rim = edge * edge * edge * settings.rim_strength;
        for (int k = 0; k < 3; ++k) acc[k] += rim * settings.rim_color[k];
    }
    // Each normal component drives the channel of the same index: on a white surface, red gains
    // 0.07 at n.x = 1, 0.035 at 0 and nothing at -1.
    if (settings.fill)
        for (int k = 0; k < 3; ++k)
            acc[k] += (0.6f * color[k] + 0.4f) * 0.07f * (0.5f * n[k] + 0.5f);
    for (float& a : acc) a = std::min(a, 1.0f);
    return acc;
}

// Fills the slot with defaults only when it is empty. The reference points into the slot, so it
// must not be used after the slot is emptied.
Material& material_reset(std::optional<Material>& slot) {
    if (!slot) slot.emplace();
    return *slot;
}

// The included table expands to a chain of key comparisons that return on a match. Keys are
// case-sensitive, and an unknown one leaves the material unchanged. Integer fields saturate and
// truncate, so -5 becomes 0 and 2.9 becomes 2; float fields are stored without a range check.
bool material_set_field(Material& m, std::string_view key, double value) {
// The macro bodies rely on the names `key`, `m` and `value` of this function and return from it,
// so they are undefined again right after the table.
#define ZMAT_WORD(field)                           \
    if (key == #field) {                           \
        m.field = trunc_sat<std::uint32_t>(value); \
        return true;                               \
    }
#define ZMAT_F32(field)                      \
    if (key == #field) {                     \
        m.field = static_cast<float>(value); \
        return true;                         \
    }
#include "material_fields_table.inc"
#undef ZMAT_WORD
#undef ZMAT_F32
    return false;
}

}  // namespace zunt::raster
