#pragma once
// Public interface: a small world of rigid boxes for scripts. Bodies are added and never removed,
// are addressed by their index, and collide as axis-aligned boxes (their orientation is only
// integrated and read back for drawing). A step integrates every body with semi-implicit Euler and
// then makes one pass over all pairs, each pair seeing the results of the pairs before it; a floor
// is a separate call per body. All arithmetic is in 32-bit floats and a step never allocates. An
// index past the last body makes every call a silent no-op.

#include <cstddef>
#include <vector>

#include "zunt/physics/vec.hpp"

namespace zunt::physics {

struct RigidBody {
    Quatf orientation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3f position{};
    Vec3f velocity{};
    Vec3f force{};      // enters as an acceleration at the next step, then cleared
    float mass = 1.0f;  // any value is kept; a body of mass <= 0 does not answer contacts
    float restitution = 0.6f;
    Vec3f half_extents{0.5f, 0.5f, 0.5f};
    float gravity_scale = 1.0f;
    Vec3f angular_velocity{};      // radians per second about the world axes
    Vec3f torque{};                // cleared by every step
    float inverse_inertia = 0.0f;  // one scalar for all axes
    bool fixed = false;  // not integrated, ignores pushes, weighs as infinite mass in contacts
};

// The inverse inertia a body of this mass gets at creation: that of a solid sphere of radius 0.5,
// with the mass kept at least 1e-6; 0 when the inertia is 1e-9 or less (or not a number).
float rigid_inverse_inertia(float mass);

// The mass a body weighs with in contacts, as its inverse: 0 for a fixed body and for one whose
// mass is not positive, else 1 / mass.
float rigid_inverse_mass(const RigidBody& body);

struct FloorContact {
    float height = 0.0f;
    float restitution = 0.6f;
    float friction = 0.6f;
};

class RigidWorld {
  public:
    static constexpr Vec3f kStartGravity{0.0f, -9.81f, 0.0f};

    // Appends a body at (x, y, z) with the creation values above and returns its index.
    std::size_t add(float x, float y, float z, float mass);

    std::size_t size() const { return bodies_.size(); }
    // The body at an index, or null past the last one.
    const RigidBody* body(std::size_t index) const;
    RigidBody* body(std::size_t index);

    // The centre, or (0, 0, 0) past the last body; the orientation, or identity.
    Vec3f position(std::size_t index) const;
    Quatf orientation(std::size_t index) const;

    const Vec3f& gravity() const { return gravity_; }
    void set_gravity(const Vec3f& g) { gravity_ = g; }

    // velocity += v / mass, for a body that is not fixed and has a positive mass.
    void impulse(std::size_t index, const Vec3f& v);
    // Adds to the torque accumulator, for a body that is not fixed.
    void add_torque(std::size_t index, const Vec3f& t);
    // Adds to the angular velocity, for a body that is not fixed.
    void spin(std::size_t index, const Vec3f& w);
    // Bounces one body off the plane y = height when its bottom is below it and it moves down:
    // it is set on the plane, its vertical speed reversed and scaled by the restitution, its
    // horizontal speed turned partly into spin and damped by the friction.
    void floor(std::size_t index, const FloorContact& contact);
    // Integrates every body by dt seconds, then resolves the contacts in one pass over the pairs.
    void step(float dt);

  private:
    // field += v, for a body that is not fixed.
    void add_to_free_body(std::size_t index, Vec3f RigidBody::*field, const Vec3f& v);
    void integrate(float dt);
    void resolve_contacts();

    std::vector<RigidBody> bodies_;
    Vec3f gravity_ = kStartGravity;
};

}  // namespace zunt::physics
