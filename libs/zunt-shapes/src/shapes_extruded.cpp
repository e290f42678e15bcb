// Extruded outlines (cylinder, prism, frustum, star prism, gear), the cone and the pyramid, and
// the shapes assembled from smaller meshes (stairs, gyro, capsule chain).
#include <algorithm>
#include <cmath>

#include "zunt/shapes/shapes.hpp"

namespace zunt::shapes {
namespace {

enum class Caps { Fan, FanBottomOnly, Centre };

// An outline of n points between y = -1 (bottom radius) and y = 1 (top radius); bottom point k
// has index 2k and top point k index 2k + 1. Caps add no edges. Sides and caps alike wind
// clockwise seen from outside.
template <typename Radii>
ShapeMesh extrude(std::uint32_t n, Caps caps, Radii radii) {
    ShapeMesh mesh;
    for (std::uint32_t k = 0; k < n; ++k) {
        const float a = circle_step_angle(k, n);
        const float c = std::cos(a), s = std::sin(a);
        const auto [bottom, top] = radii(k);
        mesh.positions.push_back({bottom * c, -1.0f, bottom * s});
        mesh.positions.push_back({top * c, 1.0f, top * s});
    }
    auto B = [](std::uint32_t k) { return 2 * k; };
    auto T = [](std::uint32_t k) { return 2 * k + 1; };
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t kn = k + 1 == n ? 0 : k + 1;
        mesh.triangles.push_back({B(k), B(kn), T(k)});
        mesh.triangles.push_back({B(kn), T(kn), T(k)});
        mesh.edges.push_back({B(k), B(kn)});
        mesh.edges.push_back({T(k), T(kn)});
        mesh.edges.push_back({B(k), T(k)});
    }
    if (caps == Caps::Centre) {
        const std::uint32_t cb = 2 * n, ct = 2 * n + 1;
        mesh.positions.push_back({0.0f, -1.0f, 0.0f});
        mesh.positions.push_back({0.0f, 1.0f, 0.0f});
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t kn = k + 1 == n ? 0 : k + 1;
            mesh.triangles.push_back({cb, B(kn), B(k)});
            mesh.triangles.push_back({ct, T(k), T(kn)});
        }
        return mesh;
    }
    if (caps == Caps::Fan)
        for (std::uint32_t j = 2; j < n; ++j) mesh.triangles.push_back({T(0), T(j - 1), T(j)});
    // The bottom fan runs over the bottom points in reverse order, R(i) = B(n - 1 - i).
    auto R = [&](std::uint32_t i) { return B(n - 1 - i); };
    for (std::uint32_t j = 2; j < n; ++j) mesh.triangles.push_back({R(0), R(j - 1), R(j)});
    return mesh;
}

struct Radii {
    float bottom, top;
};

// A box spanning x in -1..1 and y, z both in lo..hi, with the cube's quads and doubled edges.
ShapeMesh stair_box(float lo, float hi) {
    ShapeMesh box = shape_cube();
    for (Vec3f& p : box.positions) {
        p[1] = p[1] < 0.0f ? lo : hi;
        p[2] = p[2] < 0.0f ? lo : hi;
    }
    return box;
}

// The apex (0, 1, 0) at index 0 above the ring points 1..n at y = -1, with the side triangles
// (apex, c, next c) and, per point, the ring edge and the edge up to the apex.
ShapeMesh apex_over_ring(std::uint32_t n) {
    ShapeMesh mesh;
    mesh.positions.push_back({0.0f, 1.0f, 0.0f});
    for (std::uint32_t k = 0; k < n; ++k) {
        const float a = circle_step_angle(k, n);
        mesh.positions.push_back({std::cos(a), -1.0f, std::sin(a)});
    }
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t c = k + 1, cn = k + 1 == n ? 1 : k + 2;
        mesh.triangles.push_back({0, c, cn});
        mesh.edges.push_back({c, cn});
        mesh.edges.push_back({0, c});
    }
    return mesh;
}

}  // namespace

ShapeMesh shape_cylinder(std::uint32_t n) {
    return extrude(n, Caps::Centre, [](std::uint32_t) { return Radii{1.0f, 1.0f}; });
}

ShapeMesh shape_prism(std::uint32_t n) {
    return extrude(n, Caps::Fan, [](std::uint32_t) { return Radii{1.0f, 1.0f}; });
}

ShapeMesh shape_frustum(std::uint32_t n, float f) {
    return extrude(n, f > 0.001f ? Caps::Fan : Caps::FanBottomOnly, [f](std::uint32_t) {
        return Radii{1.0f, f};
    });
}

ShapeMesh shape_star_prism(std::uint32_t points, float inner) {
    return extrude(2 * points, Caps::Fan, [inner](std::uint32_t k) {
        const float r = k % 2 == 0 ? 1.0f : inner;
        return Radii{r, r};
    });
}

ShapeMesh shape_gear(std::uint32_t teeth, float depth) {
    return extrude(4 * teeth, Caps::Centre, [depth](std::uint32_t k) {
        const float r = k % 4 >= 2 ? 1.0f - depth : 1.0f;
        return Radii{r, r};
    });
}

ShapeMesh shape_cone(std::uint32_t n) {
    ShapeMesh mesh = apex_over_ring(n);
    mesh.positions.push_back({0.0f, -1.0f, 0.0f});
    // Each point's base triangle (base centre, next c, c) follows its side triangle.
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t c = k + 1, cn = k + 1 == n ? 1 : k + 2;
        mesh.triangles.insert(mesh.triangles.begin() + 2 * k + 1, {n + 1, cn, c});
    }
    return mesh;
}

ShapeMesh shape_pyramid(std::uint32_t n) {
    ShapeMesh mesh = apex_over_ring(n);
    // The base fan over the corners in reverse order, R(i) = n - i.
    for (std::uint32_t j = 1; j + 1 < n; ++j) mesh.triangles.push_back({n, n - j, n - j - 1});
    return mesh;
}

ShapeMesh shape_stairs(std::uint32_t n) {
    ShapeMesh mesh;
    const float h = 2.0f / static_cast<float>(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * h - 1.0f;
        mesh_append(mesh, stair_box(a, a + h));
    }
    return mesh;
}

ShapeMesh shape_gyro(std::uint32_t n) {
    ShapeMesh mesh;
    const float step = 0.8f / static_cast<float>(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float d = 1.0f - static_cast<float>(i) * step;
        const float tube = std::clamp(0.06f / std::max(d, 0.2f), 0.02f, 0.9f);
        ShapeMesh hoop = shape_torus(40, 8, tube);
        ShapeTransform t;
        t.scale = {d, d, d};
        if (i % 3 == 1) t.rotation[0] = kShapeHalfPi;
        if (i % 3 == 2) t.rotation[2] = kShapeHalfPi;
        mesh_transform(hoop, t);
        mesh_append(mesh, hoop);
    }
    return mesh;
}

ShapeMesh shape_capsule_chain(std::uint32_t n) {
    ShapeMesh mesh;
    const float w = 2.0f / static_cast<float>(n), s = 0.5f * w;
    const ShapeMesh link = shape_capsule(12, 4);
    for (std::uint32_t j = 0; j < n; ++j) {
        ShapeMesh piece = link;
        ShapeTransform t;
        t.scale = {s, s, s};
        t.rotation[2] = kShapeHalfPi;
        t.position[0] = (static_cast<float>(j) + 0.5f) * w - 1.0f;
        mesh_transform(piece, t);
        mesh_append(mesh, piece);
    }
    return mesh;
}

}  // namespace zunt::shapes
