// The textured triangle shader: perspective-correct bilinear texturing with wrap-around, tint,
// water ripples, point lights, fog and a see-through hole, blended alpha-over or additively.

#include "zunt/raster/textured.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/tri_coverage.hpp"
#include "zunt/raster/draw_list.hpp"

namespace zunt::raster {

using canvas::pack_rgb_f;
using canvas::trunc_sat;
namespace raster_detail = canvas::raster_detail;

namespace {

// Channels stay on the 0 to 255 scale; the shader divides alpha and tint by 255 where it needs
// fractions.
struct Texel {
    float a, r, g, b;
};

inline float chan(std::uint32_t t, int shift) {
    return static_cast<float>((t >> shift) & 0xff);
}

// Bilinear fetch; coordinates wrap with a bitwise AND of the size minus one.
Texel fetch_bilinear(const GameTexture& tex, float u, float v) {
    // The half-texel shift puts sample points on texel centres. At width 4, u = 0.125 gives 0 and
    // reads texel 0 alone, while u = 0 gives -0.5 and mixes texels 3 and 0 equally.
    const float tx = u * static_cast<float>(tex.width) - 0.5f;
    const float ty = v * static_cast<float>(tex.height) - 0.5f;
    const float ftx = std::floor(tx), fty = std::floor(ty);
    // Going through a signed integer and then to unsigned makes negative columns wrap: -1 becomes
    // all ones, which masks to the last column, and adding 1 returns to 0 without signed overflow.
    const auto c0 = static_cast<std::uint32_t>(trunc_sat<std::int32_t>(ftx));
    const auto r0 = static_cast<std::uint32_t>(trunc_sat<std::int32_t>(fty));
    const float fx = tx - ftx, fy = ty - fty;
    // The mask equals a modulo only for power-of-two sizes. For other sizes it still stays within
    // the texture but skips some texels.
    const std::uint32_t wm = tex.width - 1, hm = tex.height - 1;
    const std::uint32_t ca = c0 & wm, cb = (c0 + 1) & wm;
    const std::size_t ra = static_cast<std::size_t>(r0 & hm) * tex.width;
    const std::size_t rb = static_cast<std::size_t>((r0 + 1) & hm) * tex.width;
    const std::uint32_t t00 = tex.texels[ra + ca], t10 = tex.texels[ra + cb];
    const std::uint32_t t01 = tex.texels[rb + ca], t11 = tex.texels[rb + cb];
    float out[4];
    for (int k = 0; k < 4; ++k) {
        // Shifts of 24, 16, 8 and 0 yield alpha, red, green and blue, the order of the Texel
        // fields.
        const int shift = 24 - 8 * k;
        const float a00 = chan(t00, shift), a10 = chan(t10, shift);
        const float a01 = chan(t01, shift), a11 = chan(t11, shift);
        const float top = a00 + (a10 - a00) * fx;
        const float bottom = a01 + (a11 - a01) * fx;
        out[k] = top + (bottom - top) * fy;
    }
    return {out[0], out[1], out[2], out[3]};
}

// The defaults leave a pixel unchanged, so the shader can apply them even when no ripples are
// active.
struct Ripple {
    float du = 0.0f, dv = 0.0f;  // texture displacement
    float brightness = 1.0f;
    float crest = 0.0f;
};

Ripple ripples_at(const std::vector<SceneRipple>& ripples, float px, float pz) {
    float K = 0.0f, C = 0.0f, dispx = 0.0f, dispz = 0.0f;
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    for (const SceneRipple& rp : ripples) {
        const float ox = px - rp.center_x, oz = pz - rp.center_z;
        // The lower bound keeps the direction ox / d, oz / d finite at the very centre of a
        // ripple.
        const float d = std::max(std::sqrt(ox * ox + oz * oz), 0.001f);
        const float delta = d - rp.front_radius;
        // Three widths from the front the bell curve has dropped to exp(-9), about 0.0001, so the
        // rest is skipped. A front width of zero fails this test too and never reaches the
        // division below.
        if (!(std::fabs(delta) < 3.0f * rp.front_width)) continue;
        const float n = delta / rp.front_width;
        const float g = std::exp(-(n * n));
        const float phi = delta * two_pi / rp.wavelength;
        const float k = std::cos(phi) * g * rp.amplitude;
        K += k;
        C += std::max(std::sin(phi) * g * rp.amplitude, 0.0f);
        dispx += k * ox / d;
        dispz += k * oz / d;
    }
    // Summed ripples are limited here: K = 1 gives brightness 1.55 and K = 2 stops at 1.9. The
    // crest is added on the 0 to 255 scale, 90 for C = 1 and at most 110.
    return {0.035f * dispx, 0.035f * dispz, std::clamp(1.0f + 0.55f * K, 0.35f, 1.9f),
            std::min(90.0f * C * C, 110.0f)};
}

}  // namespace

void raster_textured_triangle(std::span<std::uint32_t> pixels, std::span<float> depth,
                              std::size_t width, std::size_t rows, float y0, float alpha,
                              const std::array<TexVertex, 3>& v, const GameTexture& texture,
                              std::uint32_t tint, const TexHole& hole, bool depth_write,
                              std::uint8_t blend, const SceneLighting* lighting,
                              float projection_distance) {
    if (width == 0 || texture.texels.empty() || texture.width == 0 || texture.height == 0 ||
        texture.texels.size() < std::size_t{texture.width} * texture.height)
        return;
    // Rows are cut to what both buffers really hold, so the per-pixel index needs no check of its
    // own.
    rows = std::min(rows, pixels.size() / width);
    const bool has_depth = !depth.empty();
    if (has_depth) rows = std::min(rows, depth.size() / width);
    const float x0 = v[0].x, x1 = v[1].x, x2 = v[2].x;
    // Frame coordinates throughout (the band only limits the rows walked), so a triangle drawn
    // band by band gets the weights of the triangle drawn once.
    const float sy0 = v[0].y, sy1 = v[1].y, sy2 = v[2].y;
    const float a0 = std::clamp(alpha, 0.0f, 1.0f);
    raster_detail::TriEdges t;
    if (!raster_detail::tri_setup(x0, sy0, x1, sy1, x2, sy2, width, rows, t,
                                  trunc_sat<std::int32_t>(y0)))
        return;
    if (!(a0 > 0.0f)) return;
    if (std::fabs((sy2 - sy0) * (x1 - x0) - (x2 - x0) * (sy1 - sy0)) < 1e-6f) return;
    const float px0 = static_cast<float>(t.x_lo) + 0.5f, py0 = static_cast<float>(t.y_top) + 0.5f;
    // The three edge values add up to the same sum at every point, so one sample is enough.
    // Dividing by it makes the weights total 1 and cancels the sign of the winding.
    const float S = t.e01(px0, py0) + t.e12(px0, py0) + t.e20(px0, py0);
    if (std::fabs(S) < 1e-9f) return;

    const float D = projection_distance;
    const bool flat_q = std::fabs(v[0].q - v[1].q) < 1e-9f && std::fabs(v[0].q - v[2].q) < 1e-9f;
    // An infinite or NaN distance switches to plain interpolation of z.
    const bool perspective_depth = v[0].z + D > 0.0f && std::isfinite(D);
    const bool do_ripples = lighting && !lighting->ripples.empty();
    const bool do_lights = lighting && lighting->lights_on != 0;
    // Requiring start below end keeps the fog division away from zero.
    const bool do_fog =
        lighting && lighting->fog_end > 0.0f && lighting->fog_start < lighting->fog_end;
    const float tint_r = chan(tint, 16) / 255.0f, tint_g = chan(tint, 8) / 255.0f,
                tint_b = chan(tint, 0) / 255.0f;

    raster_detail::tri_walk(t, [&](std::int32_t x, std::int32_t r, float e01, float e12,
                                   float e20) {
        // Each weight comes from the edge opposite its vertex, hence e12 for vertex 0.
        const float w0 = e12 / S, w1 = e20 / S, w2 = e01 / S;
        auto interp = [&](float TexVertex::*f) {
            return w0 * (v[0].*f) + w1 * (v[1].*f) + w2 * (v[2].*f);
        };
        float q, z;
        if (flat_q) {
            q = v[0].q, z = v[0].z;
        } else {
            q = interp(&TexVertex::q);
            // Assumes q holds 1 / (z + D): with D = 5, q = 0.125 gives back depth 3.
            z = perspective_depth && q > 1e-12f ? 1.0f / q - D : interp(&TexVertex::z);
        }
        const std::size_t i = static_cast<std::size_t>(r) * width + x;
        // Equal depth loses, and so does a NaN depth. Testing here, before the texture and lights,
        // spares hidden pixels the costly work.
        if (has_depth && !(z < depth[i])) return;
        if (!(q > 1e-12f)) return;
        const float iq = 1.0f / q;
        // The vertices store u and v already multiplied by q, which is linear on screen; dividing
        // by the interpolated q restores the true coordinates.
        float u = interp(&TexVertex::uq) * iq, tv = interp(&TexVertex::vq) * iq;

        Ripple rp;
        if (do_ripples) {
            rp = ripples_at(lighting->ripples, interp(&TexVertex::wxq) * iq,
                            interp(&TexVertex::wzq) * iq);
            u += rp.du, tv += rp.dv;
        }
        const Texel tx = fetch_bilinear(texture, u, tv);
        float a = (tx.a / 255.0f) * a0;
        if (hole.radius > 0.0f && z < hole.depth_limit) {
            const float hx = static_cast<float>(x) + 0.5f - hole.center_x;
            // Rows count from the top of the band while the hole is placed in frame coordinates,
            // so y0 has to be added or each band would show its own hole.
            const float hy = y0 + static_cast<float>(r) + 0.5f - hole.center_y;
            const float rho = std::sqrt(hx * hx + hy * hy);
            const float ht =
                std::clamp((rho - 0.55f * hole.radius) / (0.45f * hole.radius), 0.0f, 1.0f);
            // Alpha falls to 12 percent within 0.55 of the radius and rises smoothly to full
            // strength at the rim. Halfway, at 0.775 of the radius, ht is 0.5 and the factor is
            // 0.56.
            a *= 0.12f + 0.88f * (ht * ht * (3.0f - 2.0f * ht));
        }
        if (!(a > 0.004f)) return;

        float cr = tx.r * tint_r * rp.brightness + rp.crest;
        float cg = tx.g * tint_g * rp.brightness + rp.crest;
        float cb = tx.b * tint_b * rp.brightness + rp.crest;
        if (do_lights) {
            const float wx = interp(&TexVertex::wxq) * iq, wy = interp(&TexVertex::wyq) * iq,
                        wz = interp(&TexVertex::wzq) * iq;
            float gr = lighting->ambient, gg = gr, gb = gr;
            for (const ScenePointLight& l : lighting->point_lights) {
                const float dx = wx - l.x, dy = wy - l.y, dz = wz - l.z;
                const float d2 = dx * dx + dy * dy + dz * dz, r2 = l.radius * l.radius;
                // A light of radius zero never passes this test, so the division by r2 below
                // cannot be by zero. Halfway to the radius the falloff is 0.5 squared, a quarter
                // of the intensity.
                if (!(d2 < r2)) continue;
                const float fo = 1.0f - std::sqrt(d2 / r2);
                const float f = fo * fo * l.intensity;
                gr += l.red_gain * f, gg += l.green_gain * f, gb += l.blue_gain * f;
            }
            cr = std::min(cr * gr, 255.0f), cg = std::min(cg * gg, 255.0f),
            cb = std::min(cb * gb, 255.0f);
        }
        if (do_fog) {
            // Fog follows the pixel's depth and comes after the lights, so lamps do not brighten
            // the fog colour itself.
            const float f = std::clamp(
                (z - lighting->fog_start) / (lighting->fog_end - lighting->fog_start), 0.0f, 1.0f);
            const std::uint32_t fc = lighting->fog_color;
            cr += (chan(fc, 16) - cr) * f, cg += (chan(fc, 8) - cg) * f,
                cb += (chan(fc, 0) - cb) * f;
        }
        const std::uint32_t dst = pixels[i];
        const float dr = chan(dst, 16), dg = chan(dst, 8), db = chan(dst, 0);
        // Only the value 1 adds light to the destination; every other blend value mixes by alpha.
        if (blend == 1) {
            cr = std::min(dr + cr * a, 255.0f), cg = std::min(dg + cg * a, 255.0f),
            cb = std::min(db + cb * a, 255.0f);
        } else {
            cr = dr + (cr - dr) * a, cg = dg + (cg - dg) * a, cb = db + (cb - db) * a;
        }
        pixels[i] = pack_rgb_f(cr, cg, cb);
        // Only nearly opaque pixels claim the depth. A faint one that did so would hide farther
        // surfaces drawn after it, although they should show through.
        if (a > 0.97f && has_depth && depth_write) depth[i] = z;
    });
}

}  // namespace zunt::raster
