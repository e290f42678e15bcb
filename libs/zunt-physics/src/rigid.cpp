// The world of rigid boxes: integration, the pairwise box contacts and the floor bounce.
#include "zunt/physics/rigid.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::physics {
namespace {

// Squared spin rate at or below which a body counts as not spinning: its orientation is left
// exactly as it is, unnormalised too.
constexpr float kSpinThreshold = 1e-12f;
// Share of the overlap removed by one contact.
constexpr float kCorrection = 0.8f;

bool finite_box(const RigidBody& b) {
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(b.position[a]) || !std::isfinite(b.half_extents[a])) {
            return false;
        }
    }
    return true;
}

// The contact of two boxes: the depth along one axis and the sign of the normal from j to i.
struct Contact {
    float depth = 0.0f;
    int axis = 0;
    float sign = 1.0f;
};

// Whether boxes i and j overlap or touch on all three axes; if so, the shallowest of the six
// overlaps, taken in the order x1, x2, y1, y2, z1, z2 with ties going to the earlier one.
bool box_contact(const RigidBody& i, const RigidBody& j, Contact& out) {
    float overlaps[6];
    for (int a = 0; a < 3; ++a) {
        const float imin = i.position[a] - i.half_extents[a];
        const float imax = i.position[a] + i.half_extents[a];
        const float jmin = j.position[a] - j.half_extents[a];
        const float jmax = j.position[a] + j.half_extents[a];
        if (!(imax >= jmin && jmax >= imin)) {
            return false;
        }
        overlaps[2 * a] = jmax - imin;
        overlaps[2 * a + 1] = imax - jmin;
    }
    int best = 0;
    for (int k = 1; k < 6; ++k) {
        if (overlaps[k] < overlaps[best]) {
            best = k;
        }
    }
    out.depth = overlaps[best];
    out.axis = best / 2;
    out.sign = best % 2 == 0 ? 1.0f : -1.0f;
    return true;
}

void resolve_pair(RigidBody& i, RigidBody& j) {
    // Most pairs are apart: the overlap test, which has no effect, rejects them before the
    // finiteness test that a touching pair must pass as well.
    Contact c;
    if (!box_contact(i, j, c) || !finite_box(i) || !finite_box(j)) {
        return;
    }
    const int a = c.axis;
    const float vn = (i.velocity[a] - j.velocity[a]) * c.sign;
    if (vn > 0.0f) {
        return;
    }
    const float e = (i.restitution + j.restitution) * 0.5f;
    const float inv_i = rigid_inverse_mass(i);
    const float inv_j = rigid_inverse_mass(j);
    const float s = std::max(inv_i + inv_j, 0.000001f);
    const float impulse = -(1.0f + e) * vn / s;
    const float push = c.depth * kCorrection / s;
    // Only the normal's axis changes: the other two components of n are zero.
    if (inv_i > 0.0f) {
        i.velocity[a] += c.sign * impulse / i.mass;
        i.position[a] += c.sign * push / i.mass;
    }
    if (inv_j > 0.0f) {
        j.velocity[a] -= c.sign * impulse / j.mass;
        j.position[a] -= c.sign * push / j.mass;
    }
}

}  // namespace

float rigid_inverse_inertia(float mass) {
    const float inertia = std::max(mass, 0.000001f) * 0.4f * 0.5f * 0.5f;
    return inertia > 1e-9f ? 1.0f / inertia : 0.0f;
}

float rigid_inverse_mass(const RigidBody& body) {
    return body.fixed || !(body.mass > 0.0f) ? 0.0f : 1.0f / body.mass;
}

std::size_t RigidWorld::add(float x, float y, float z, float mass) {
    RigidBody b;
    b.position = {x, y, z};
    b.mass = mass;
    b.inverse_inertia = rigid_inverse_inertia(mass);
    bodies_.push_back(b);
    return bodies_.size() - 1;
}

const RigidBody* RigidWorld::body(std::size_t index) const {
    return index < bodies_.size() ? &bodies_[index] : nullptr;
}

RigidBody* RigidWorld::body(std::size_t index) {
    return index < bodies_.size() ? &bodies_[index] : nullptr;
}

Vec3f RigidWorld::position(std::size_t index) const {
    const RigidBody* b = body(index);
    return b ? b->position : Vec3f{};
}

Quatf RigidWorld::orientation(std::size_t index) const {
    const RigidBody* b = body(index);
    return b ? b->orientation : Quatf{0.0f, 0.0f, 0.0f, 1.0f};
}

void RigidWorld::impulse(std::size_t index, const Vec3f& v) {
    RigidBody* b = body(index);
    if (!b || b->fixed || !(b->mass > 0.0f)) {
        return;
    }
    for (int a = 0; a < 3; ++a) {
        b->velocity[a] += v[a] / b->mass;
    }
}

void RigidWorld::add_torque(std::size_t index, const Vec3f& t) {
    add_to_free_body(index, &RigidBody::torque, t);
}

void RigidWorld::spin(std::size_t index, const Vec3f& w) {
    add_to_free_body(index, &RigidBody::angular_velocity, w);
}

void RigidWorld::add_to_free_body(std::size_t index, Vec3f RigidBody::*field, const Vec3f& v) {
    RigidBody* b = body(index);
    if (!b || b->fixed) {
        return;
    }
    for (int a = 0; a < 3; ++a) {
        (b->*field)[a] += v[a];
    }
}

void RigidWorld::floor(std::size_t index, const FloorContact& contact) {
    RigidBody* b = body(index);
    if (!b || !(contact.height > b->position[1] - b->half_extents[1]) || !(b->velocity[1] < 0.0f)) {
        return;
    }
    const float vx = b->velocity[0];
    const float vz = b->velocity[2];
    b->position[1] = contact.height + b->half_extents[1];
    b->velocity[1] = -b->velocity[1] * contact.restitution;
    const float radius =
        std::max({b->half_extents[0], b->half_extents[1], b->half_extents[2], 0.001f});
    b->angular_velocity[2] -= vx / radius * contact.friction;
    b->angular_velocity[0] += vz / radius * contact.friction;
    const float damping = 1.0f - 0.3f * contact.friction;
    b->velocity[0] *= damping;
    b->velocity[2] *= damping;
}

void RigidWorld::step(float dt) {
    integrate(dt);
    resolve_contacts();
}

void RigidWorld::integrate(float dt) {
    for (RigidBody& b : bodies_) {
        if (b.fixed) {
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            b.velocity[a] += (gravity_[a] * b.gravity_scale + b.force[a]) * dt;
            b.position[a] += b.velocity[a] * dt;
            b.force[a] = 0.0f;
            b.angular_velocity[a] += b.torque[a] * b.inverse_inertia * dt;
            b.torque[a] = 0.0f;
        }
        const auto [wx, wy, wz] = b.angular_velocity;
        if (!(wx * wx + wy * wy + wz * wz > kSpinThreshold)) {
            continue;
        }
        const auto [x, y, z, w] = b.orientation;
        const float h = 0.5f * dt;
        Quatf q{x + h * (wx * w + wy * z - wz * y), y + h * (wy * w + wz * x - wx * z),
                z + h * (wz * w + wx * y - wy * x), w + h * (-wx * x - wy * y - wz * z)};
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (float& c : q) {
            c /= len;
        }
        b.orientation = q;
    }
}

void RigidWorld::resolve_contacts() {
    const std::size_t n = bodies_.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            resolve_pair(bodies_[i], bodies_[j]);
        }
    }
}

}  // namespace zunt::physics
