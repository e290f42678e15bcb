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

std::uint64_t whole_at_least_1(const BodyState& st, std::string_view name) {
    return std::max<std::uint64_t>(
        canvas::round_sat<std::uint64_t>(body_params_get(st.recipe.params, name)), 1);
}

std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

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
            const float grow = r * std::max(s[k], 1.0f);
            b.lo[k] = std::min(b.lo[k], std::min(c.a[k], c.b[k]) - grow);
            b.hi[k] = std::max(b.hi[k], std::max(c.a[k], c.b[k]) + grow);
        }
    }
    return b;
}

}  // namespace

SoupBounds soup_bounds(std::span<const float> soup) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    SoupBounds b{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (std::size_t i = 0; i + 3 <= soup.size(); i += 3)
        for (std::size_t k = 0; k < 3; ++k) {
            const float v = soup[i + k];
            if (std::isnan(v)) continue;
            b.lo[k] = std::min(b.lo[k], v);
            b.hi[k] = std::max(b.hi[k], v);
        }
    return b;
}

std::optional<std::pair<std::vector<float>, std::vector<BodyJoint>>> rest_body_soup(
    const BodyState& st) {
    if (!st.active_model || *st.active_model >= st.models.size()) return std::nullopt;
    const BodyModel& model = st.models[*st.active_model];
    std::vector<float> soup;
    for (const BodyPart& part : model.parts)
        if (part.enabled) soup.insert(soup.end(), part.soup.begin(), part.soup.end());
    std::vector<BodyJoint> joints = model.joints;
    if (soup.empty()) return std::pair{std::move(soup), std::move(joints)};

    const SoupBounds b = soup_bounds(soup);
    const float cx = (b.lo[0] + b.hi[0]) / 2, cz = (b.lo[2] + b.hi[2]) / 2;
    const float s = param(st, "height") / std::max(b.hi[1] - b.lo[1], 0.000001f);
    auto place = [&](float& x, float& y, float& z) {
        x = x * s - cx * s;
        y = y * s - b.lo[1] * s;
        z = z * s - cz * s;
    };
    for (std::size_t i = 0; i + 3 <= soup.size(); i += 3) place(soup[i], soup[i + 1], soup[i + 2]);
    for (BodyJoint& j : joints) place(j.x, j.y, j.z);
    return std::pair{std::move(soup), std::move(joints)};
}

Result<void> rest_body_ensure(BodyState& st) {
    if (st.rest) return {};
    auto model = rest_body_soup(st);
    const std::uint64_t up = whole_at_least_1(st, "up");

    RestBodyCache cache;
    SoupBounds bounds;
    if (model) {
        if (model->first.size() < 9) return std::unexpected("body has no triangles");
        bounds = soup_bounds(model->first);
        cache.figure = humanoid_fit_bounds(bounds.lo, bounds.hi);
    } else {
        cache.figure = humanoid_build(param(st, "height"), param(st, "build"),
                                      param(st, "arm_span"), param(st, "head_scale"));
        bounds = figure_bounds(cache.figure);
    }

    // The wave grid's spacing: √3 times the distance the fastest wave travels in one step, over
    // the Courant factor 0.9; this grid refines it `up` times.
    const float dt = 1.0f / param(st, "sr");
    const float dx =
        std::max(param(st, "c_body"), 1.0f) * param(st, "c_air") * dt * 1.7320508f / 0.9f;
    const float h = dx / static_cast<float>(up);
    const std::uint64_t cells =
        mul_sat(canvas::round_sat<std::uint64_t>(body_params_get(st.recipe.params, "margin")), up);
    const float pad = static_cast<float>(cells) * h;

    GridSpec& g = cache.grid;
    g.h = h;
    std::uint64_t* counts[3] = {&g.nx, &g.ny, &g.nz};
    float* origins[3] = {&g.ox, &g.oy, &g.oz};
    for (int k = 0; k < 3; ++k) {
        const float origin = bounds.lo[k] - pad;
        const std::uint64_t raw =
            canvas::trunc_sat<std::uint64_t>(std::ceil((bounds.hi[k] + pad - origin) / h));
        *origins[k] = origin;
        *counts[k] = add_sat(mul_sat(up, raw / up + (raw % up != 0)), 1);
    }
    if (mul_sat(mul_sat(g.nx, g.ny), g.nz) > kRestGridMaxSamples)
        return std::unexpected(fmt::format(
            "grid of {}x{}x{} cells is too large; lower sr or margin", g.nx, g.ny, g.nz));

    auto sdf = model ? soup_to_sdf(model->first, g, whole_at_least_1(st, "seal"))
                     : humanoid_sdf_fill(cache.figure, g);
    if (!sdf) return std::unexpected(sdf.error());
    cache.sdf = std::move(*sdf);
    cache.up = static_cast<std::uint32_t>(up);
    cache.dt = dt;
    st.rest = std::move(cache);
    return {};
}

}  // namespace zunt::body
