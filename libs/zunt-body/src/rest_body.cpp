// The rest-body cache: the soup of the active model scaled to the body's height, the grid sized
// from the simulation's time step, and the distance field of the model or the humanoid on it.
#include "zunt/body/rest_body.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "zunt/body/sdf.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body {
namespace {

using V3 = std::array<float, 3>;

float param(const BodyState& st, std::string_view name) {
    return canvas::to_f32(body_params_get(st.recipe.params, name));
}

// Used for counts that must not be zero: `up` is a divisor in rest_body_ensure, so a parameter
// that rounds to 0 becomes 1.
std::uint64_t whole_at_least_1(const BodyState& st, std::string_view name) {
    return std::max<std::uint64_t>(
        canvas::round_sat<std::uint64_t>(body_params_get(st.recipe.params, name)), 1);
}

// A product past 64 bits becomes the largest value, so it still fails the size limit. A wrapped
// product could be small and pass.
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// Needed where a count that is already saturated gets one more sample: plain addition would turn
// the largest value into 0.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// The union of the figure's capsules, each grown by its larger radius times its scale (at least 1).
SoupBounds figure_bounds(const Humanoid& f) {
    SoupBounds b{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::infinity()},
                 {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}};
    for (const Capsule& c : f.capsules) {
        const float r = std::max(c.ra, c.rb);
        const float s[3] = {c.sx, c.sy, c.sz};
        for (int k = 0; k < 3; ++k) {
            // A radius of 0.1 grows the box by 0.15 at scale 1.5, but by the full 0.1 at scale
            // 0.5, since smaller scales count as 1.
            const float grow = r * std::max(s[k], 1.0f);
            b.lo[k] = std::min(b.lo[k], std::min(c.a[k], c.b[k]) - grow);
            b.hi[k] = std::max(b.hi[k], std::max(c.a[k], c.b[k]) + grow);
        }
    }
    return b;
}

// True when the active model's extent or centre along some axis passes the range of 32-bit
// floats, so that scaling it to the body's height would collapse every corner into one point.
bool model_too_large(const BodyState& st) {
    if (!st.active_model || *st.active_model >= st.models.size()) return false;
    constexpr float inf = std::numeric_limits<float>::infinity();
    SoupBounds all{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (const BodyPart& part : st.models[*st.active_model].parts) {
        // Disabled parts are left out here just as in rest_body_soup, so a huge part that is
        // switched off does not block the body.
        if (!part.enabled) continue;
        const SoupBounds b = soup_bounds(part.soup);
        for (int k = 0; k < 3; ++k) {
            all.lo[k] = std::min(all.lo[k], b.lo[k]);
            all.hi[k] = std::max(all.hi[k], b.hi[k]);
        }
    }
    // An axis without any number keeps lo above hi and is skipped. The sum is tested as well as
    // the difference because the centre is computed from it: from 2e38 to 3e38 the extent fits,
    // but the sum of 5e38 is past the largest float.
    for (int k = 0; k < 3; ++k)
        if (all.lo[k] <= all.hi[k] &&
            !(std::isfinite(all.hi[k] - all.lo[k]) && std::isfinite(all.hi[k] + all.lo[k])))
            return true;
    return false;
}

}  // namespace

// An empty soup returns lo at plus infinity and hi at minus infinity, so callers must handle that
// case before they compute with the result. Infinite coordinates do count, and floats after the
// last whole corner are ignored.
SoupBounds soup_bounds(std::span<const float> soup) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    SoupBounds b{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (std::size_t i = 0; i + 3 <= soup.size(); i += 3)
        for (std::size_t k = 0; k < 3; ++k) {
            const float v = soup[i + k];
            // Only the one coordinate is skipped, so a corner with NaN in y still widens the box
            // in x and z.
            if (std::isnan(v)) continue;
            b.lo[k] = std::min(b.lo[k], v);
            b.hi[k] = std::max(b.hi[k], v);
        }
    return b;
}

// Keeps a triangle only if all nine of its floats are finite, in the original order. A trailing
// incomplete triangle is dropped: of 20 floats at most 18 remain.
std::vector<float> soup_finite_triangles(std::span<const float> soup) {
    std::vector<float> out;
    out.reserve(soup.size() - soup.size() % 9);
    for (std::size_t t = 0; t + 9 <= soup.size(); t += 9)
        if (std::all_of(soup.begin() + t, soup.begin() + t + 9,
                        [](float v) { return std::isfinite(v); }))
            out.insert(out.end(), soup.begin() + t, soup.begin() + t + 9);
    return out;
}

// Returns the reason why a soup cannot become a solid, worded to follow "body has", or nothing if
// it can. The tests go from points to lines to height, and each relies on the one before: the line
// test divides by the size that the first has shown to be positive.
std::optional<std::string> soup_solid_fault(std::span<const float> soup) {
    using D3 = std::array<double, 3>;
    const std::size_t corners = soup.size() / 9 * 3;
    if (corners == 0) return "no triangles";
    // Coordinates are widened to double because the squares and cross products of large floats
    // would overflow 32 bits: 1e30 squared is already past their range.
    auto at = [&](std::size_t c) { return D3{soup[3 * c], soup[3 * c + 1], soup[3 * c + 2]}; };
    auto sub = [](D3 a, D3 b) { return D3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto dot = [](D3 a, D3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto cross = [](D3 a, D3 b) {
        return D3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    // The corner farthest from the first, then the one farthest from their line: each spans one
    // more dimension when it lies off the others.
    auto farthest = [&](auto&& distance) {
        // The search starts at -1, so even a distance of 0 is taken, while a NaN distance compares
        // false and is passed over.
        std::size_t best = 0;
        double far = -1;
        for (std::size_t c = 0; c < corners; ++c)
            if (const double d = distance(at(c)); d > far) far = d, best = c;
        return std::pair{best, far};
    };
    const D3 p0 = at(0);
    const auto [i1, size] = farthest([&](D3 p) { return std::sqrt(dot(sub(p, p0), sub(p, p0))); });
    if (!(size > 0)) return "no volume (every corner is one point)";
    const D3 axis = sub(at(i1), p0);
    // The length of the cross product divided by the length of the axis is the distance from the
    // line. For corners (0,0,0), (1,1,1) and (2,2,2) it is 0 throughout, so they are refused.
    const double off_line = farthest([&](D3 p) {
                                const D3 c = cross(axis, sub(p, p0));
                                return std::sqrt(dot(c, c)) / size;
                            }).second;
    if (!(off_line > 0)) return "no volume (every corner lies on one line)";
    // A sheet standing upright becomes a thin slab; one lying flat has no height to scale.
    double low = p0[1], high = p0[1];
    for (std::size_t c = 0; c < corners; ++c) {
        low = std::min(low, at(c)[1]);
        high = std::max(high, at(c)[1]);
    }
    if (!(high - low > 0)) return "no height (every corner lies at one height)";
    return std::nullopt;
}

// No value means that no loaded model is active and the humanoid applies. A pair with an empty
// soup means that a model is active but contributes no triangles, which rest_body_ensure reports
// as a fault.
std::optional<std::pair<std::vector<float>, std::vector<BodyJoint>>> rest_body_soup(
    const BodyState& st) {
    if (!st.active_model || *st.active_model >= st.models.size()) return std::nullopt;
    const BodyModel& model = st.models[*st.active_model];
    std::vector<float> soup;
    for (const BodyPart& part : model.parts)
        if (part.enabled) soup.insert(soup.end(), part.soup.begin(), part.soup.end());
    std::vector<BodyJoint> joints = model.joints;
    // Must come before the bounds, which are infinite for an empty soup and would turn the joints
    // into NaN.
    if (soup.empty()) return std::pair{std::move(soup), std::move(joints)};

    const SoupBounds b = soup_bounds(soup);
    const float cx = (b.lo[0] + b.hi[0]) / 2, cz = (b.lo[2] + b.hi[2]) / 2;
    // One factor serves all three axes, so proportions are kept. A model from y 1 to 4.4 at height
    // 1.7 gets 0.5: its lowest point moves to y 0, and x from -1 to 3 becomes -1 to 1. The lower
    // limit on the extent prevents a division by zero for a flat model.
    const float s = param(st, "height") / std::max(b.hi[1] - b.lo[1], 0.000001f);
    auto place = [&](float& x, float& y, float& z) {
        x = x * s - cx * s;
        y = y * s - b.lo[1] * s;
        z = z * s - cz * s;
    };
    for (std::size_t i = 0; i + 3 <= soup.size(); i += 3) place(soup[i], soup[i + 1], soup[i + 2]);
    // Joints go through the same placement as the triangles so that they stay in position within
    // the body. They have no part in the bounds.
    for (BodyJoint& j : joints) place(j.x, j.y, j.z);
    return std::pair{std::move(soup), std::move(joints)};
}

// An existing cache is returned untouched even if parameters or models have changed since, so
// whoever changes them must reset st.rest first. On failure st.rest stays empty.
Result<void> rest_body_ensure(BodyState& st) {
    if (st.rest) return {};
    // Checked before scaling, because an infinite extent would make the scale factor 0.
    if (model_too_large(st))
        return std::unexpected("body is too large (its extent passes 32-bit floats)");
    auto model = rest_body_soup(st);
    const std::uint64_t up = whole_at_least_1(st, "up");

    RestBodyCache cache;
    SoupBounds bounds;
    if (model) {
        if (auto fault = soup_solid_fault(model->first))
            return std::unexpected(fmt::format("body has {}", *fault));
        bounds = soup_bounds(model->first);
        // The humanoid fitted to the model's box supplies the skeleton. The distance field still
        // comes from the model's own triangles.
        cache.figure = humanoid_fit_bounds(bounds.lo, bounds.hi);
    } else {
        cache.figure = humanoid_build(param(st, "height"), param(st, "build"),
                                      param(st, "arm_span"), param(st, "head_scale"));
        bounds = figure_bounds(cache.figure);
    }

    // The wave grid's spacing: √3 times the distance the fastest wave travels in one step, over
    // the Courant factor 0.9; this grid refines it `up` times.
    const float dt = 1.0f / param(st, "sr");
    // With the defaults, 343 / 22050 * 1.7320508 / 0.9 is about 0.02994, and up 2 halves it to h =
    // 0.01497. A c_body below 1 counts as 1, since the wave in air is then the fastest.
    const float dx =
        std::max(param(st, "c_body"), 1.0f) * param(st, "c_air") * dt * 1.7320508f / 0.9f;
    const float h = dx / static_cast<float>(up);
    // The margin is given in cells of the wave grid, so a margin of 16 with up 2 is 32 cells here,
    // about 0.479 on each side.
    const std::uint64_t cells =
        mul_sat(canvas::round_sat<std::uint64_t>(body_params_get(st.recipe.params, "margin")), up);
    const float pad = static_cast<float>(cells) * h;

    GridSpec& g = cache.grid;
    g.h = h;
    std::uint64_t* counts[3] = {&g.nx, &g.ny, &g.nz};
    float* origins[3] = {&g.ox, &g.oy, &g.oz};
    for (int k = 0; k < 3; ++k) {
        // The cell count is rounded up to a multiple of `up`, and one is added because samples sit
        // at both ends. With up 3, 100 raw cells become 102 and 103 samples, so every third sample
        // is a node of the wave grid. Extents too long for 64 bits saturate instead of wrapping.
        const float origin = bounds.lo[k] - pad;
        const std::uint64_t raw =
            canvas::trunc_sat<std::uint64_t>(std::ceil((bounds.hi[k] + pad - origin) / h));
        *origins[k] = origin;
        *counts[k] = add_sat(mul_sat(up, raw / up + (raw % up != 0)), 1);
    }
    // The limit is tested before the field is filled, so an oversized grid costs neither memory
    // nor sampling time.
    if (mul_sat(mul_sat(g.nx, g.ny), g.nz) > kRestGridMaxSamples)
        return std::unexpected(fmt::format(
            "grid of {}x{}x{} cells is too large; lower sr or margin", g.nx, g.ny, g.nz));

    auto sdf = model ? soup_to_sdf(model->first, g, whole_at_least_1(st, "seal"))
                     : humanoid_sdf_fill(cache.figure, g);
    if (!sdf) return std::unexpected(sdf.error());
    cache.sdf = std::move(*sdf);
    cache.up = static_cast<std::uint32_t>(up);
    cache.dt = dt;
    // The cache is built aside and moved in as the last step, so no failure above can leave a
    // half-filled one in the state.
    st.rest = std::move(cache);
    return {};
}

}  // namespace zunt::body
