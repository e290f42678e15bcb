// The radial and rain patterns: hyperbolic disc, letter rain, flower, spiral, star, concentric
// rings and the plain grid.
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "zunt/canvas/convert.hpp"
#include "zunt/shapes/vector_patterns.hpp"

namespace zunt::shapes {

using canvas::trunc_sat;

namespace {

using Stroke = std::array<float, 4>;

// Expands the included table through ZG, one push per entry. The macro drops its first argument,
// so an entry's position alone decides its index. vtex_letter_rain picks with a mask of 7, so the
// table needs at least eight entries.
std::vector<std::vector<Stroke>> make_glyphs() {
    std::vector<std::vector<Stroke>> g;
#define ZG(n, ...) g.push_back(std::initializer_list<Stroke>{__VA_ARGS__});
#include "letter_glyphs_table.inc"
#undef ZG
    return g;
}

const std::vector<std::vector<Stroke>>& glyphs() {
    // Built on the first call and then shared; C++ makes the initialisation of a local static
    // thread-safe.
    static const std::vector<std::vector<Stroke>> g = make_glyphs();
    return g;
}

// tanh(2.8) in f32: the rings and spokes of the hyperbolic disc reach the rim exactly.
constexpr float kTanh28 = 0.9926315f;

// x - H * floor-like wrap: fmod into [0, H) for positive H (a negative remainder gets H added).
float wrap(float x, float H) {
    // std::fmod keeps the sign of x, hence the correction: for H = 8.4, an x of -1 becomes 7.4.
    const float m = std::fmod(x, H);
    return m < 0.0f ? m + H : m;
}

}  // namespace

// Draws n rings of 48 sides and m wavy spokes of 18 pieces: n = 12 and m = 18 give 576 + 324
// segments.
void vtex_hyperbolic_uv(PatternSegments& out, float r, std::uint32_t n, std::uint32_t m, float T,
                        float P) {
    const float a = 0.014f * T + P;
    const float fn1 = static_cast<float>(n) + 1.0f;
    for (std::uint32_t k = 1; k <= n; ++k) {
        const float fk = static_cast<float>(k);
        // tanh flattens as it grows, so the rings crowd together towards the rim. Dividing by n +
        // 1 keeps the last ring just inside: for n = 12 and r = 5 it has a radius of about 4.98.
        const float radius = r * std::tanh(2.8f * fk / fn1) / kTanh28;
        pattern_polygon(out, 48, radius, 0.004f * T, pattern_rainbow(0.35f * fk + a));
    }
    for (std::uint32_t j = 0; j < m; ++j) {
        const float turn = kPatternTwoPi * static_cast<float>(j) / static_cast<float>(m);
        const float beta = turn + 0.002f * T;
        const std::uint32_t c = pattern_rainbow(turn + a + 1.8f);
        auto point = [&](std::uint32_t q) {
            const float fq = static_cast<float>(q);
            const float radius = r * std::tanh(2.8f * fq / 18.0f) / kTanh28;
            // The sine is zero at q = 0, 9 and 18, so a spoke bends one way in its inner half and
            // the other way in its outer half, yet ends on its own angle at radius r.
            return pattern_polar(beta + 0.07f * std::sin(kPatternTwoPi * fq / 18.0f), radius);
        };
        for (std::uint32_t q = 1; q <= 18; ++q) pattern_line(out, point(q - 1), point(q), c);
    }
}

// Each column is a loop of nr letters that fall as the offset o grows with T, fade on the way down
// and re-enter at the top.
void vtex_letter_rain(PatternSegments& out, std::uint32_t nc, std::uint32_t nr, float cw, float rl,
                      float v, float T, float P) {
    if (nc == 0 || nr == 0) return;
    const auto& glyph_table = glyphs();
    const float H = static_cast<float>(nr) * rl;
    for (std::uint32_t i = 0; i < nc; ++i) {
        const float fi = static_cast<float>(i);
        const float x = cw * fi - static_cast<float>(nc) * cw / 2.0f + cw / 2.0f;
        const float stagger = i % 2 == 1 ? rl / 2.0f : 0.0f;
        // The sine gives each column its own speed, between 0.55 and 1.45 times v, and odd columns
        // start half a row lower.
        const float o =
            wrap(fi * 2.73f * 11.3f + (1.0f + 0.45f * std::sin(1.618f * fi)) * v * T + stagger, H);
        const float base = 0.33f * fi + 0.018f * T + P;
        const std::uint32_t g = 7 * i + trunc_sat<std::uint32_t>(2.73f * fi + 0.028f * T);
        for (std::uint32_t j = 0; j < nr; ++j) {
            // Distance fallen from the top edge, so y runs from H / 2 downwards and brightness
            // drops from 1 towards 0.
            const float p = wrap(static_cast<float>(j) * rl + o, H);
            const float y = H / 2.0f - p;
            const float bright = 1.0f - p / H;
            // Letters in roughly the last 7 percent of the fall are too dark to draw, so the
            // segment count varies with T.
            if (bright < 0.07f) continue;
            const float q = 1.8f * bright + base;
            auto channel = [&](float k) {
                const std::uint32_t c =
                    trunc_sat<std::uint32_t>((128.0f + 127.0f * std::sin(q + k)) * bright);
                return c < 255 ? c : 255;
            };
            const std::uint32_t color =
                channel(0.0f) << 16 | channel(2.094f) << 8 | channel(4.189f);
            // g - 3 * j may wrap below zero, which is harmless because 8 divides the unsigned
            // range: g = 0 and j = 1 give index 5.
            for (const Stroke& s : glyph_table[(g - 3 * j) & 7]) {
                out.push_back({x + 0.36f * cw * s[0], y + 0.38f * rl * s[1], x + 0.36f * cw * s[2],
                               y + 0.38f * rl * s[3], color});
            }
        }
    }
}

// One n-sided polygon in the middle and six more centred at distance r from it, 7n segments. The
// polygons spin with T while their centres stay put.
void vtex_flower(PatternSegments& out, float r, std::uint32_t n, float T, float P) {
    if (n == 0) return;
    const float start = 0.009f * T, base = 0.022f * T + P;
    pattern_polygon(out, n, r, start, pattern_rainbow(base));
    for (std::uint32_t k = 0; k < 6; ++k) {
        const PatternPoint c = pattern_polar(static_cast<float>(k) * kPatternPi / 3.0f, r);
        pattern_polygon(out, n, r, start, pattern_rainbow(base + 0.45f * static_cast<float>(k)),
                        c.s, c.t);
    }
}

void vtex_spiral(PatternSegments& out, float q, float r, std::uint32_t n, float T, float P) {
    if (n == 0) return;
    const float fn = static_cast<float>(n);
    auto point = [&](std::uint32_t k) {
        const float f = static_cast<float>(k) / fn;
        // Angle and radius both grow linearly with f, so the turns are evenly spaced: q = 3 and r
        // = 3 add 1 to the radius per turn.
        return pattern_polar(0.008f * T + kPatternTwoPi * q * f, f * r);
    };
    for (std::uint32_t k = 1; k <= n; ++k)
        pattern_line(out, point(k - 1), point(k),
                     pattern_rainbow(5.0f * static_cast<float>(k) / fn + 0.02f * T + P));
}

void vtex_star(PatternSegments& out, std::uint32_t n, float ro, float ri, float w, float T,
               float P) {
    if (n == 0) return;
    const std::uint32_t c = pattern_rainbow(0.025f * T + P);
    const float corners = 2.0f * static_cast<float>(n);
    // Even points lie on ro and odd ones on ri. Point 2n is even and a full turn on from point 0,
    // so the outline closes.
    auto point = [&](std::uint32_t k) {
        return pattern_polar(w * T + kPatternTwoPi * static_cast<float>(k) / corners,
                             k % 2 == 0 ? ro : ri);
    };
    for (std::uint32_t k = 1; k <= 2 * n; ++k) pattern_line(out, point(k - 1), point(k), c);
}

void vtex_rings(PatternSegments& out, std::uint32_t n, std::uint32_t m, float r, float w, float T,
                float P) {
    if (n == 0 || m == 0) return;
    for (std::uint32_t k = 0; k < n; ++k) {
        const float fk = static_cast<float>(k);
        // Radii step evenly from r / n to r, and w twists each ring further than the one inside
        // it.
        pattern_polygon(out, m, (fk + 1.0f) * r / static_cast<float>(n), fk * w + 0.012f * T,
                        pattern_rainbow(0.52f * fk + 0.025f * T + P));
    }
}

// Draws nc + 1 lines along t and nr + 1 along s, borders included, centred on the origin. The
// colour follows a line's position, and T shifts it without moving the grid.
void vtex_grid(PatternSegments& out, std::uint32_t nc, std::uint32_t nr, float cw, float ch,
               float T, float P) {
    const float X = static_cast<float>(nc) * cw / 2.0f, Y = static_cast<float>(nr) * ch / 2.0f;
    const float base = 0.03f * T + P;
    for (std::uint32_t i = 0; i <= nc; ++i) {
        const float s = static_cast<float>(i) * cw - X;
        out.push_back({s, -Y, s, Y, pattern_rainbow(0.15f * s + base)});
    }
    for (std::uint32_t j = 0; j <= nr; ++j) {
        const float t = static_cast<float>(j) * ch - Y;
        out.push_back({-X, t, X, t, pattern_rainbow(0.15f * t + base)});
    }
}

}  // namespace zunt::shapes
