#pragma once
// Public interface: the camera transform and perspective projection of the 3D drawing paths.
//
// The camera is four stored rotation values (the cosines and sines of yaw and pitch exactly as a
// script gave them, never normalised), a position and a projection. Camera depth is the distance
// along the view axis; the perspective divide uses depth + z_distance, so the near plane sits at
// depth 0.05 - z_distance and every point at or behind it must be clipped before projection.

#include <array>

namespace zunt::raster {

struct GfxState;

struct Camera {
    float yaw_cos = 1.0f, yaw_sin = 0.0f;
    float pitch_cos = 1.0f, pitch_sin = 0.0f;
    float cx = 960.0f, cy = 540.0f;  // screen position of the view centre
    float focal = 1080.0f;           // projection scale in pixels
    float z_distance = 5.0f;
    std::array<float, 3> pos = {0.0f, 0.0f, 0.0f};
};

Camera camera_of(const GfxState& g);

// Screen position in pixels and camera depth (the depth itself, not depth + z_distance).
struct ViewPoint {
    float sx, sy, depth;
};

// A point relative to the camera, rotated into its frame.
struct CameraSpace {
    float x, y, depth;
};

inline CameraSpace camera_space(const Camera& c, float x, float y, float z) {
    const float dx = x - c.pos[0], dy = y - c.pos[1], dz = z - c.pos[2];
    const float zr = dz * c.yaw_cos + dx * c.yaw_sin;
    const float xr = dx * c.yaw_cos - dz * c.yaw_sin;
    const float depth = zr * c.pitch_cos + dy * c.pitch_sin;
    const float yr = dy * c.pitch_cos - zr * c.pitch_sin;
    return {xr, yr, depth};
}

inline float camera_depth(const Camera& c, float x, float y, float z) {
    return camera_space(c, x, y, z).depth;
}

// The point the picture is projected from: z_distance behind the camera position along the view
// axis, where a point's depth is -z_distance. The view axis is the rotation's depth row, which
// for cosine-sine pairs of unit length is also its inverse's depth column.
inline std::array<float, 3> camera_eye(const Camera& c) {
    const float ax = c.yaw_sin * c.pitch_cos, ay = c.pitch_sin, az = c.yaw_cos * c.pitch_cos;
    return {c.pos[0] - c.z_distance * ax, c.pos[1] - c.z_distance * ay,
            c.pos[2] - c.z_distance * az};
}

// Points with depth <= near are behind the camera.
inline float camera_near(const Camera& c) {
    return 0.05f - c.z_distance;
}

// Projects without testing the near plane; callers test or clip first.
inline ViewPoint camera_world_to_view(const Camera& c, float x, float y, float z) {
    const CameraSpace s = camera_space(c, x, y, z);
    const float w = s.depth + c.z_distance;
    return {s.x * c.focal / w + c.cx, s.y * c.focal / w + c.cy, s.depth};
}

}  // namespace zunt::raster
