// Soft balls: building, the Verlet step with springs and shape pull, the spin estimate and the
// pushes, floors and boxes that move points by moving their previous positions.
#include "zunt/physics/soft.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zunt::physics {
namespace {

// soft_ball spaces the rings by pi/8, so seven of them fit between the poles, with ring 4 on the
// equator. Another count needs another step angle there.
constexpr int kRings = 7;
constexpr int kRingPoints = 12;
// soft_step takes a quarter of dt for each substep, so this count and that factor must change
// together.
constexpr int kSubsteps = 4;
constexpr float kSpringStiffness = 0.9f;
// The most a point moves in one substep after a step.
constexpr float kMotionCap = 1.5f;

// Points 0 and 1 are the poles, so ring 1 starts at index 2 and ring 7 at 2 + 12 * 6 = 74. Rings
// count from 1, and j must already be wrapped to 0..11.
std::size_t ring_point(int ring, int j) {
    return static_cast<std::size_t>(2 + kRingPoints * (ring - 1) + j);
}

// The rest length is the distance at the time of the call, so both points must be in place first.
// Coincident points get no spring, which is why a ball of radius 0 has none.
void add_spring(SoftBody& body, std::size_t a, std::size_t b) {
    const Vec3f d = body.points[b].position - body.points[a].position;
    const float sq = dot(d, d);
    if (sq > 0.0f) {
        body.springs.push_back({a, b, std::sqrt(sq), kSpringStiffness});
    }
}

// Mean of the vectors `get` picks from the points, over those whose coordinates are all finite;
// the origin when there is none.
template <class Get>
Vec3f finite_mean(const SoftBody& body, Get get) {
    Vec3f sum{};
    std::size_t n = 0;
    for (const SoftPoint& p : body.points) {
        const Vec3f& v = get(p);
        // One bad coordinate drops the whole vector, so a poisoned point can't spoil the mean for
        // the others.
        if (is_finite(v)) {
            sum = sum + v;
            ++n;
        }
    }
    return n == 0 ? Vec3f{} : sum / static_cast<float>(n);
}

// Each end takes half of the scaled length error. With rest length 1, length 1.2 and stiffness
// 0.9, each free end moves 0.09 and the length becomes 1.02. If one end is pinned, the other still
// moves only its own half.
void relax_spring(SoftBody& body, const SoftSpring& s) {
    SoftPoint& a = body.points[s.first];
    SoftPoint& b = body.points[s.second];
    const Vec3f d = b.position - a.position;
    const float len = length(d);
    if (len < 0.000001f) {
        return;
    }
    const Vec3f c = d / len * (len - s.rest_length) * s.stiffness * 0.5f;
    if (!a.pinned) a.position = a.position + c;
    if (!b.pinned) b.position = b.position - c;
}

// Springs work in place, each seeing the moves of those before it, so their order affects the
// result. A schedule whose size differs from the spring count, such as a cleared one, is passed
// over for plain order.
void relax_springs(SoftBody& body) {
    if (body.spring_rounds.size() != body.springs.size()) {
        for (const SoftSpring& s : body.springs) relax_spring(body, s);
        return;
    }
    for (std::size_t k : body.spring_rounds) relax_spring(body, body.springs[k]);
}

// Draws each point towards the sphere of the body's radius around the centroid. All offsets are
// worked out before any point moves, so they share one centre and don't depend on point order.
void pull_to_shape(SoftBody& body) {
    if (!(body.radius > 0.0f) || !(body.shape_stiffness > 0.0f) || body.points.empty()) {
        return;
    }
    const Vec3f centre = soft_centroid(body);
    body.scratch.resize(body.points.size());
    Vec3f sum{};
    for (std::size_t i = 0; i < body.points.size(); ++i) {
        const Vec3f r = body.points[i].position - centre;
        const float a = length(r);
        Vec3f offset{};
        // A point on the centre has no direction to be pushed in, so its offset stays zero. A NaN
        // distance fails this test too.
        if (a > 0.00001f) {
            offset =
                (r / a * body.radius + centre - body.points[i].position) * body.shape_stiffness;
        }
        body.scratch[i] = offset;
        sum = sum + offset;
    }
    // Taking the mean off every offset keeps the pull from shifting an unpinned body as a whole.
    // Pinned points count in the mean although they don't move.
    const Vec3f mean = sum / static_cast<float>(body.points.size());
    for (std::size_t i = 0; i < body.points.size(); ++i) {
        SoftPoint& p = body.points[i];
        if (!p.pinned) p.position = p.position + (body.scratch[i] - mean);
    }
}

// The order matters: positions are repaired first, since a bad previous position is replaced by
// the position, and the cap then works on finite values. Pinned points are repaired as well.
void repair_and_cap(SoftBody& body) {
    Vec3f centre = soft_centroid(body);
    // Finite points can still overflow when summed, so the centroid itself needs this check.
    if (!is_finite(centre)) centre = Vec3f{};
    for (SoftPoint& p : body.points) {
        if (!is_finite(p.position)) p.position = centre;
        if (!is_finite(p.previous)) p.previous = p.position;
        const Vec3f d = p.position - p.previous;
        const float len = length(d);
        // The position stays and the previous one is drawn in behind it: a motion of 3 becomes
        // 1.5. The cap therefore limits what the next substep carries on.
        if (len > kMotionCap) p.previous = p.position - d / len * kMotionCap;
    }
    for (SoftPoint& p : body.points) {
        p.velocity = (p.position - p.previous) * body.velocity_factor;
    }
}

}  // namespace

// Every point starts with its previous position equal to its position, so the ball is at rest
// until something pushes it.
SoftBody soft_ball(const Vec3f& centre, float radius) {
    SoftBody body;
    body.radius = radius;
    const auto point = [](const Vec3f& at) { return SoftPoint{at, at, {}, false}; };
    body.points.reserve(kSoftBallPoints);
    body.points.push_back(point({centre[0], centre[1] + radius, centre[2]}));
    body.points.push_back(point({centre[0], centre[1] - radius, centre[2]}));
    const float pi = std::numbers::pi_v<float>;
    for (int t = 1; t <= kRings; ++t) {
        const float theta = static_cast<float>(t) * pi * 0.125f;
        for (int j = 0; j < kRingPoints; ++j) {
            const float phi = static_cast<float>(j) * 2.0f * pi / static_cast<float>(kRingPoints);
            body.points.push_back(point({std::cos(phi) * std::sin(theta) * radius + centre[0],
                                         std::cos(theta) * radius + centre[1],
                                         std::sin(phi) * std::sin(theta) * radius + centre[2]}));
        }
    }
    body.springs.reserve(kSoftBallSprings);
    for (int t = 1; t <= kRings; ++t) {
        for (int j = 0; j < kRingPoints; ++j) {
            // The modulo closes the ring by joining point 11 to point 0. In all there are 84
            // springs along rings, 72 between rings and 24 to the poles.
            add_spring(body, ring_point(t, j), ring_point(t, (j + 1) % kRingPoints));
            if (t < kRings) add_spring(body, ring_point(t, j), ring_point(t + 1, j));
        }
    }
    for (int j = 0; j < kRingPoints; ++j) {
        add_spring(body, 0, ring_point(1, j));
        add_spring(body, 1, ring_point(kRings, j));
    }
    body.scratch.reserve(body.points.size());
    soft_schedule_springs(body);
    return body;
}

// Springs of one round share no point, so running them round by round gives the same positions as
// plain order. Call it again after changing the springs.
void soft_schedule_springs(SoftBody& body) {
    // A spring's round is one past the last round that touched either of its points, so a
    // point's springs keep their order; a stable sort by round gives the schedule.
    std::vector<std::size_t> last(body.points.size(), 0);  // round after each point's last spring
    std::vector<std::size_t> round(body.springs.size());
    std::size_t rounds = 0;
    for (std::size_t k = 0; k < body.springs.size(); ++k) {
        const SoftSpring& s = body.springs[k];
        if (s.first >= last.size() || s.second >= last.size()) {
            body.spring_rounds.clear();  // a spring to nowhere: stay with the plain order
            return;
        }
        // For springs (2,3), (2,14) and (3,4) in that order, the rounds are 0, 1 and 1.
        round[k] = std::max(last[s.first], last[s.second]);
        last[s.first] = last[s.second] = round[k] + 1;
        rounds = std::max(rounds, round[k] + 1);
    }
    body.spring_rounds.clear();
    body.spring_rounds.reserve(body.springs.size());
    for (std::size_t r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < body.springs.size(); ++k)
            if (round[k] == r) body.spring_rounds.push_back(k);
}

// Positive g pulls towards plus y. With dt 0.016 and g 15, h is 0.004 and each substep adds
// 0.00024 to the motion.
void soft_step(SoftBody& body, float dt, float g) {
    const float h = dt * 0.25f;
    const Vec3f gravity_move = Vec3f{0.0f, g, 0.0f} * (h * h);
    for (int s = 0; s < kSubsteps; ++s) {
        for (SoftPoint& p : body.points) {
            if (p.pinned) continue;
            const Vec3f old = p.position;
            p.position = p.position * 2.0f - p.previous + gravity_move;
            // Springs and shape pull then change only the position, so their corrections become
            // part of the next substep's motion.
            p.previous = old;
        }
        relax_springs(body);
        pull_to_shape(body);
    }
    // This runs once, after all substeps, so a NaN can spread along springs within a step before
    // it is repaired.
    repair_and_cap(body);
}

Vec3f soft_centroid(const SoftBody& body) {
    return finite_mean(body, [](const SoftPoint& p) -> const Vec3f& { return p.position; });
}

float soft_deform(const SoftBody& body) {
    if (body.points.empty()) return 0.0f;
    const Vec3f centre = soft_centroid(body);
    const float n = static_cast<float>(body.points.size());
    float sum = 0.0f;
    for (const SoftPoint& p : body.points) sum += length(p.position - centre);
    const float mean = sum / n;
    float spread = 0.0f;
    for (const SoftPoint& p : body.points) {
        const float d = length(p.position - centre) - mean;
        spread += d * d;
    }
    // The lower limit on the divisor makes a body collapsed to one point give 0 instead of 0 / 0.
    return std::min(1.0f, std::sqrt(spread / n) / std::max(mean, 0.000001f));
}

// Divides the angular momentum about the centroid by the sum of squared distances, with equal
// point masses. Points near the axis add distance but little momentum, so a turning sphere reads
// less than its real spin. Velocities are those soft_step last stored, so pushes made since don't
// show.
Vec3f soft_angular_velocity(const SoftBody& body) {
    const Vec3f centre = soft_centroid(body);
    const Vec3f mean_velocity =
        finite_mean(body, [](const SoftPoint& p) -> const Vec3f& { return p.velocity; });
    Vec3f momentum{};
    float inertia = 0.0f;
    for (const SoftPoint& p : body.points) {
        const Vec3f r = p.position - centre;
        momentum = momentum + cross(r, p.velocity - mean_velocity);
        inertia += dot(r, r);
    }
    if (inertia > 0.000001f && is_finite(momentum)) return momentum / inertia;
    return {};
}

// Each call closes half the gap between the measured spin and the target; the axis length doesn't
// matter. Calls without a soft_step between them read the same velocities and add the same change
// again.
void soft_spin(SoftBody& body, const Vec3f& axis, float speed) {
    const float axis_sq = dot(axis, axis);
    if (axis_sq < 1e-12f) return;
    const Vec3f change = (axis * speed / std::sqrt(axis_sq) - soft_angular_velocity(body)) * 0.5f;
    if (length(change) < 1e-7f) return;
    const Vec3f centre = soft_centroid(body);
    if (!is_finite(centre)) return;
    body.scratch.resize(body.points.size());
    Vec3f sum{};
    for (std::size_t i = 0; i < body.points.size(); ++i) {
        body.scratch[i] = cross(change, body.points[i].position - centre);
        sum = sum + body.scratch[i];
    }
    // Removing the mean keeps the turn from adding drift; the divisor of at least 1 covers an
    // empty body.
    const Vec3f mean = sum / static_cast<float>(std::max<std::size_t>(body.points.size(), 1));
    for (std::size_t i = 0; i < body.points.size(); ++i) {
        SoftPoint& p = body.points[i];
        if (!p.pinned) p.previous = p.previous - (body.scratch[i] - mean);
    }
}

// Moving the previous position back by k adds k to the motion per substep. The direction's length
// is dropped, and the negated test also refuses a NaN direction.
void soft_kick(SoftBody& body, const Vec3f& direction, float strength) {
    const float sq = dot(direction, direction);
    if (!(sq > 1e-9f) || body.points.empty()) return;
    const Vec3f k = direction / std::sqrt(sq) * strength;
    for (SoftPoint& p : body.points) {
        if (!p.pinned) p.previous = p.previous - k;
    }
}

// Plus y is down, so a point is through the floor when its y is larger. Pinned points are put back
// on it too.
void soft_bounce(SoftBody& body, float floor, float bounce) {
    const float b = std::clamp(bounce, 0.0f, 0.99f);
    for (SoftPoint& p : body.points) {
        if (!(p.position[1] > floor)) continue;
        const float dy = p.position[1] - p.previous[1];
        p.position[1] = floor;
        // A previous position below the floor makes the next motion go up: with floor 0, dy 0.5
        // and bounce 0.5 it becomes 0.25. Slow or rising points get no vertical motion.
        p.previous[1] = dy > 0.12f ? floor + std::min(dy, kMotionCap) * b : floor;
        p.previous[0] += (p.position[0] - p.previous[0]) * 0.04f;
        p.previous[2] += (p.position[2] - p.previous[2]) * 0.04f;
    }
}

// Each axis is handled alone, pinned points included. The upper limit is tested after the lower
// one has been applied, so with lo above hi the point ends at hi.
void soft_contain(SoftBody& body, const Vec3f& lo, const Vec3f& hi, float bounce) {
    for (SoftPoint& p : body.points) {
        for (int a = 0; a < 3; ++a) {
            float& x = p.position[a];
            float& prev = p.previous[a];
            if (x < lo[a]) {
                const float v = std::fabs(x - prev);
                x = lo[a];
                prev = lo[a] + v * bounce;
            }
            if (x > hi[a]) {
                const float v = std::fabs(x - prev);
                x = hi[a];
                prev = hi[a] - v * bounce;
            }
        }
    }
}

}  // namespace zunt::physics
