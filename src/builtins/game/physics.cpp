// Physics builtins: the world of rigid boxes (`rb_`) and the soft balls (`soft_`). Arguments are
// read in full before anything changes, numbers narrowed to f32 on the way in and widened on the
// way out; an index past the last body is no error: the changes do nothing and the readers answer
// the defaults.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "builtins/game/physics_record.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"

namespace zunt {
namespace {

using physics::Vec3f;

// Each run has one rigid world, kept in the same record as the soft balls and liquid grids, so
// scripts add boxes without creating a world first.
physics::RigidWorld& world_of(Interp& st) {
    return record_of<PhysicsRecord>(st).rigid;
}

// Narrowing shows in results: 0.1 passed in comes back as 0.10000000149011612 once widened again.
float f32(double x) {
    return static_cast<float>(x);
}

// Reads three numbers in a row, so with four in the array `from` can only be 0 or 1: soft_ball
// starts at 0, rb_vector at 1 to step over the index.
Vec3f vec_at(const std::array<double, 4>& n, std::size_t from) {
    return {f32(n[from]), f32(n[from + 1]), f32(n[from + 2])};
}

// The length comes from the array type: three numbers for a position or centroid, four for an
// orientation.
template <std::size_t N>
Value number_list(const std::array<float, N>& xs) {
    std::vector<Value> items;
    items.reserve(N);
    for (float x : xs) items.push_back(Value::number(static_cast<double>(x)));
    return Value::list(std::move(items));
}

EvalResult rb_add(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0.0, 0.0, 0.0, 1.0});
    const std::size_t index = world_of(st).add(f32(n[0]), f32(n[1]), f32(n[2]), f32(n[3]));
    return Value::number(static_cast<double>(index));
}

// The index goes to the world without a range test here, as the world itself answers [0, 0, 0]
// past the last body.
EvalResult rb_pos(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, 0.0);
    return number_list(world_of(st).position(to_unsigned(index)));
}

// Past the last body the answer is [0, 0, 0, 1], the orientation of an unturned box, not four
// zeros.
EvalResult rb_rot(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, 0.0);
    return number_list(world_of(st).orientation(to_unsigned(index)));
}

EvalResult rb_gravity(Interp& st, Args& args) {
    // The default y is +9.81: a call with fewer than two arguments makes gravity point up.
    ZUNT_TRY_NUMBERS(n, 3, {0.0, 9.81, 0.0});
    // The whole vector is replaced, so rb_gravity(0, -9.81) also sets x and z to 0.
    world_of(st).set_gravity({f32(n[0]), f32(n[1]), f32(n[2])});
    return Value::unit();
}

// The builtins that take an index and a vector: rb_impulse, rb_torque and rb_spin.
using VectorChange = void (physics::RigidWorld::*)(std::size_t, const Vec3f&);

// The method is a template argument, not a parameter, so each use becomes a plain function with
// the signature the builtin table needs. There is no range test here: a method used with this must
// itself ignore an index past the last body.
template <VectorChange change>
EvalResult rb_vector(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0.0, 0.0, 0.0, 0.0});
    (world_of(st).*change)(to_unsigned(n[0]), vec_at(n, 1));
    return Value::unit();
}

EvalResult rb_floor(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0.0, 0.0, 0.6, 0.6});
    // This acts at once, without a step: a falling box at y 0.2 is at 0.5 after rb_floor(0, 0,
    // 0.5). A box moving up is left where it is, even below the floor.
    world_of(st).floor(to_unsigned(n[0]), {f32(n[1]), f32(n[2]), f32(n[3])});
    return Value::unit();
}

// One call advances the whole world. Without gravity, a default box given two impulses of 2 along
// x and stepped by 0.5 ends at x 2.
EvalResult rb_step(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(dt, args, 0, 0.016);
    world_of(st).step(f32(dt));
    return Value::unit();
}

// The soft body at an index, or null past the last one.
physics::SoftBody* soft_at(Interp& st, double index) {
    std::vector<physics::SoftBody>& bodies = record_of<PhysicsRecord>(st).soft;
    const std::uint64_t i = to_unsigned(index);
    return i < bodies.size() ? &bodies[i] : nullptr;
}

// The new ball's index is its place in the list. Appending may move the other bodies, so a pointer
// from soft_at must not be kept across this call.
EvalResult soft_ball(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0.0, 0.0, 0.0, 1.0});
    std::vector<physics::SoftBody>& bodies = record_of<PhysicsRecord>(st).soft;
    bodies.push_back(physics::soft_ball(vec_at(n, 0), f32(n[3])));
    return Value::number(static_cast<double>(bodies.size() - 1));
}

// Unlike the rigid world, which stores its gravity, soft balls get theirs with each call. The
// default is +15 on y, so a script wanting another value must pass it every time.
EvalResult soft_step(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 3, {0.0, 0.016, 15.0});
    if (physics::SoftBody* b = soft_at(st, n[0])) physics::soft_step(*b, f32(n[1]), f32(n[2]));
    return Value::unit();
}

// The coordinates form one flat list, x, y, z for each point, so point k starts at 3k. A default
// ball gives 258 numbers, which is 86 points. Past the last ball the list is empty.
EvalResult soft_nodes(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, 0.0);
    std::vector<Value> items;
    if (const physics::SoftBody* b = soft_at(st, index)) {
        items.reserve(b->points.size() * 3);
        for (const physics::SoftPoint& p : b->points)
            for (float x : p.position) items.push_back(Value::number(static_cast<double>(x)));
    }
    return Value::list(std::move(items));
}

EvalResult soft_centroid(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, 0.0);
    const physics::SoftBody* b = soft_at(st, index);
    // An empty Vec3f is all zeros, so a missing ball reads as one centred on the origin.
    return number_list(b ? physics::soft_centroid(*b) : Vec3f{});
}

EvalResult soft_deform(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, 0.0);
    const physics::SoftBody* b = soft_at(st, index);
    return Value::number(b ? static_cast<double>(physics::soft_deform(*b)) : 0.0);
}

// Only the length of the angular velocity is returned, so the result carries neither axis nor
// direction of turning.
EvalResult soft_angular_speed(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, 0.0);
    const physics::SoftBody* b = soft_at(st, index);
    return Value::number(
        b ? static_cast<double>(physics::length(physics::soft_angular_velocity(*b))) : 0.0);
}

// soft_spin and soft_kick: an index, a direction and an amount.
using SoftPush = void (*)(physics::SoftBody&, const Vec3f&, float);

// One body serves both pushes, with the function chosen at compile time as in rb_vector. The
// direction defaults to zero and the amount to 0.1. vec_at takes arrays of four, so the vector is
// built by hand from the five numbers.
template <SoftPush push>
EvalResult soft_push(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 5, {0.0, 0.0, 0.0, 0.0, 0.1});
    if (physics::SoftBody* b = soft_at(st, n[0]))
        push(*b, {f32(n[1]), f32(n[2]), f32(n[3])}, f32(n[4]));
    return Value::unit();
}

// The floor bounds y from above, matching soft_step's positive default gravity: a ball created at
// y 3 has its centroid at or below 0 after soft_bounce(0).
EvalResult soft_bounce(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 3, {0.0, 0.0, 0.5});
    if (physics::SoftBody* b = soft_at(st, n[0])) physics::soft_bounce(*b, f32(n[1]), f32(n[2]));
    return Value::unit();
}

// n[1] to n[3] are the low corner and n[4] to n[6] the high one, by default a cube from -5 to 5.
// Where the corners cross, the high one wins: y limits of 3 and 1 leave the centroid at 1.
EvalResult soft_contain(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 8, {0.0, -5.0, -5.0, -5.0, 5.0, 5.0, 5.0, 0.6});
    if (physics::SoftBody* b = soft_at(st, n[0])) {
        physics::soft_contain(*b, {f32(n[1]), f32(n[2]), f32(n[3])},
                              {f32(n[4]), f32(n[5]), f32(n[6])}, f32(n[7]));
    }
    return Value::unit();
}

using B = BuiltinId;
using W = physics::RigidWorld;

// clang-format off
constexpr BuiltinEntry kPhysicsBuiltins[] = {
    {B::rb_add, rb_add},
    {B::rb_pos, rb_pos},
    {B::rb_rot, rb_rot},
    {B::rb_gravity, rb_gravity},
    {B::rb_impulse, rb_vector<&W::impulse>},
    {B::rb_torque, rb_vector<&W::add_torque>},
    {B::rb_spin, rb_vector<&W::spin>},
    {B::rb_floor, rb_floor},
    {B::rb_step, rb_step},
    {B::soft_ball, soft_ball},
    {B::soft_step, soft_step},
    {B::soft_nodes, soft_nodes},
    {B::soft_centroid, soft_centroid},
    {B::soft_deform, soft_deform},
    {B::soft_angular_speed, soft_angular_speed},
    {B::soft_spin, soft_push<&physics::soft_spin>},
    {B::soft_kick, soft_push<&physics::soft_kick>},
    {B::soft_bounce, soft_bounce},
    {B::soft_contain, soft_contain},
};
// clang-format on

}  // namespace

void install_physics_builtins(BuiltinTable& t) {
    t.add_all(kPhysicsBuiltins);
}

}  // namespace zunt
