#pragma once
// Public interface: squashy balls, spheres of point masses held by springs and by a pull back to
// their round shape, moved by position-based (Verlet) integration: a point's motion is its
// position minus its previous position, so kicks and spins act by moving the previous position.
// In this family gravity and floors act along +y. A step runs four substeps and then repairs
// non-finite points and caps each point's motion at 1.5 units per substep; its scratch lives with
// the body, so stepping never allocates once a body has been stepped. All arithmetic is in f32.

#include <cstddef>
#include <vector>

#include "zunt/physics/vec.hpp"

namespace zunt::physics {

struct SoftPoint {
    Vec3f position{};
    Vec3f previous{};
    Vec3f velocity{};  // motion per substep at the end of the last step, times the velocity factor
    bool pinned = false;  // held in place by the step, kicks and spins (not by floors and boxes)
};

struct SoftSpring {
    std::size_t first = 0;
    std::size_t second = 0;
    float rest_length = 0.0f;
    float stiffness = 0.9f;
};

struct SoftBody {
    std::vector<SoftPoint> points;
    std::vector<SoftSpring> springs;  // relaxed one after another in this order
    // The springs' indices regrouped into rounds of springs that share no point, each point's
    // springs still in their order, so relaxing in this order gives the very same positions while
    // the processor works on a round's springs side by side; empty (or stale) means one by one.
    std::vector<std::size_t> spring_rounds;
    float velocity_factor = 0.98f;
    float radius = 0.0f;  // the radius the shape pull restores
    float shape_stiffness = 0.12f;
    std::vector<Vec3f> scratch;  // one offset per point for the shape pull and the spin
};

inline constexpr std::size_t kSoftBallPoints = 86;
inline constexpr std::size_t kSoftBallSprings = 180;

// A ball around `centre`: the two poles, then 7 rings of 12 points from top to bottom; springs
// around each ring, between neighbouring rings, and from each pole to its ring (none of length 0).
SoftBody soft_ball(const Vec3f& centre, float radius);

// Fills `spring_rounds` for the body's springs.
void soft_schedule_springs(SoftBody& body);

// Four substeps of dt / 4 with gravity (0, g, 0), then the repair and the motion cap.
void soft_step(SoftBody& body, float dt, float g);

// Mean position of the points whose coordinates are all finite; the origin when there is none.
Vec3f soft_centroid(const SoftBody& body);

// How far the points are from a round shape: the spread of their distances from the centroid
// relative to the mean distance, at most 1; 0 for a perfect ball or a body without points.
float soft_deform(const SoftBody& body);

// The body's spin estimated from the point velocities of the last step (per substep).
Vec3f soft_angular_velocity(const SoftBody& body);

// Steers the spin half-way towards `speed` about `axis`, without moving the centroid; a zero axis
// does nothing.
void soft_spin(SoftBody& body, const Vec3f& axis, float speed);

// Adds the unit `direction` times `strength` to the motion of every free point.
void soft_kick(SoftBody& body, const Vec3f& direction, float strength);

// Stops the points below the floor (y greater than `floor`): fast ones bounce back by at most
// 1.5 times `bounce` (clamped to 0 .. 0.99), slow ones rest; the horizontal motion loses 4 %.
void soft_bounce(SoftBody& body, float floor, float bounce);

// Keeps every point inside the box lo .. hi, each axis bouncing back with `bounce` (unclamped).
void soft_contain(SoftBody& body, const Vec3f& lo, const Vec3f& hi, float bounce);

}  // namespace zunt::physics
