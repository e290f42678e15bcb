// The curved shapes: torus, sphere, dome, capsule, arch, helix tube and Moebius strip. Grid rows
// duplicate their seam point so that every row has m + 1 points; tube loops close by index
// wrap-around instead.
#include <cmath>

#include "zunt/shapes/shapes.hpp"

namespace zunt::shapes {
namespace {

float step_of(std::uint32_t k, std::uint32_t n, float span) {
    return static_cast<float>(k) / static_cast<float>(n) * span;
}

// Grid rows of m + 1 points on the unit sphere at polar angle theta(i), i = 0..rows - 1, with the
// y of each row given separately (the capsule lifts and lowers its hemispheres).
template <typename RowAngle>
void add_rows(ShapeMesh& mesh, std::uint32_t rows, std::uint32_t m, RowAngle row) {
    for (std::uint32_t i = 0; i < rows; ++i) {
        const auto [theta, y] = row(i);
        const float st = std::sin(theta);
        for (std::uint32_t j = 0; j <= m; ++j) {
            const float phi = circle_step_angle(j, m);
            mesh.positions.push_back({std::cos(phi) * st, y, std::sin(phi) * st});
        }
    }
    for (std::uint32_t i = 0; i + 1 < rows; ++i) mesh_grid_band(mesh, i, m);
}

struct RowPlace {
    float theta, y;
};

// Rows i = 0..r of the unit sphere from the top point down to the polar angle `span`.
void add_polar_rows(ShapeMesh& mesh, std::uint32_t m, std::uint32_t r, float span) {
    add_rows(mesh, r + 1, m, [&](std::uint32_t i) {
        const float theta = step_of(i, r, span);
        return RowPlace{theta, std::cos(theta)};
    });
}

}  // namespace

ShapeMesh shape_torus(std::uint32_t around, std::uint32_t tube_segments, float t) {
    ShapeMesh mesh;
    const float ring = 1.0f - t;
    const std::uint32_t n = tube_segments;
    mesh.positions.reserve(std::size_t{around} * n);
    mesh.triangles.reserve(std::size_t{around} * n * 2);
    // The tube's circle is the same for every step around: take its sines once.
    std::vector<float> tc(n), ts(n);
    for (std::uint32_t j = 0; j < n; ++j) {
        const float phi = circle_step_angle(j, n);
        tc[j] = t * std::cos(phi);
        ts[j] = t * std::sin(phi);
    }
    for (std::uint32_t i = 0; i < around; ++i) {
        const float theta = circle_step_angle(i, around);
        const float ct = std::cos(theta), st = std::sin(theta);
        for (std::uint32_t j = 0; j < n; ++j)
            mesh.positions.push_back({(tc[j] + ring) * ct, ts[j], (tc[j] + ring) * st});
    }
    for (std::uint32_t i = 0; i < around; ++i)
        mesh_tube_band(mesh, i * n, (i + 1 == around ? 0 : i + 1) * n, n);
    mesh_edges_from_triangles(mesh);
    return mesh;
}

ShapeMesh shape_sphere(std::uint32_t m, std::uint32_t r) {
    ShapeMesh mesh;
    add_polar_rows(mesh, m, r, kShapePi);
    mesh_edges_from_triangles(mesh);
    return mesh;
}

ShapeMesh shape_dome(std::uint32_t m, std::uint32_t r) {
    ShapeMesh mesh;
    add_polar_rows(mesh, m, r, kShapeHalfPi);
    const auto centre = static_cast<std::uint32_t>(mesh.positions.size());
    mesh.positions.push_back({0.0f, 0.0f, 0.0f});
    const std::uint32_t rim = r * (m + 1);
    for (std::uint32_t j = 0; j < m; ++j) mesh.triangles.push_back({centre, rim + j + 1, rim + j});
    mesh_edges_from_triangles(mesh);
    return mesh;
}

ShapeMesh shape_capsule(std::uint32_t m, std::uint32_t h) {
    ShapeMesh mesh;
    add_rows(mesh, 2 * h + 1, m, [&](std::uint32_t k) {
        if (k <= h) {
            const float theta = static_cast<float>(k) / static_cast<float>(h) * kShapePi * 0.5f;
            return RowPlace{theta, 1.0f + std::cos(theta)};
        }
        const float theta =
            static_cast<float>(k - h) / static_cast<float>(h) * kShapePi * 0.5f + kShapeHalfPi;
        return RowPlace{theta, -1.0f + std::cos(theta)};
    });
    mesh_edges_from_triangles(mesh);
    return mesh;
}

ShapeMesh shape_arch(std::uint32_t n, float t) {
    constexpr std::uint32_t kSides = 10;
    ShapeMesh mesh;
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float theta = step_of(i, n, kShapePi);
        const float ct = std::cos(theta), st = std::sin(theta);
        for (std::uint32_t j = 0; j < kSides; ++j) {
            const float phi = circle_step_angle(j, kSides);
            const float cp = std::cos(phi);
            mesh.positions.push_back({ct + t * ct * cp, st + t * st * cp, t * std::sin(phi)});
        }
    }
    for (std::uint32_t i = 0; i < n; ++i)
        mesh_tube_band(mesh, i * kSides, (i + 1) * kSides, kSides);
    mesh_edges_from_triangles(mesh);
    // Its loops run round the tube the other way from the torus's: turned to face outwards.
    mesh_flip_winding(mesh);
    return mesh;
}

ShapeMesh shape_helix_tube(std::uint32_t turns, float t, std::uint32_t sides) {
    ShapeMesh mesh;
    const std::uint32_t steps = 24 * turns;
    for (std::uint32_t i = 0; i <= steps; ++i) {
        const float theta = circle_step_angle(i, 24);
        const float y = static_cast<float>(i) / static_cast<float>(steps) * 2.0f - 1.0f;
        const float ct = std::cos(theta), st = std::sin(theta);
        for (std::uint32_t j = 0; j < sides; ++j) {
            const float phi = circle_step_angle(j, sides);
            const float cp = std::cos(phi);
            mesh.positions.push_back({ct + t * ct * cp, y + t * std::sin(phi), st + t * st * cp});
        }
    }
    for (std::uint32_t i = 0; i < steps; ++i)
        mesh_tube_band(mesh, i * sides, (i + 1) * sides, sides);
    mesh_edges_from_triangles(mesh);
    return mesh;
}

ShapeMesh shape_mobius(std::uint32_t n, float w) {
    ShapeMesh mesh;
    const float half = w / 2.0f;
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float u = circle_step_angle(i, n);
        const float c = std::cos(u * 0.5f), d = std::sin(u * 0.5f);
        const float cu = std::cos(u), su = std::sin(u);
        const float inner = 1.0f - half * c, outer = 1.0f + half * c;
        mesh.positions.push_back({inner * cu, -half * d, inner * su});
        mesh.positions.push_back({outer * cu, half * d, outer * su});
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        mesh.triangles.push_back({2 * i, 2 * i + 2, 2 * i + 1});
        mesh.triangles.push_back({2 * i + 1, 2 * i + 2, 2 * i + 3});
    }
    mesh_edges_from_triangles(mesh);
    return mesh;
}

}  // namespace zunt::shapes
