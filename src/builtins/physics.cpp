// Physics builtins: the world of rigid boxes (`rb_`). Arguments are read in full before anything
// changes, numbers narrowed to f32 on the way in and widened on the way out; an index past the
// last body is no error: the changes do nothing and the readers answer the defaults.
#include <array>
#include <cstddef>
#include <vector>

#include "builtins/physics_record.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"

namespace zunt {
namespace {

using physics::Vec3f;

physics::RigidWorld& world_of(Interp& st) {
    return record_of<PhysicsRecord>(st).rigid;
}

float f32(double x) {
    return static_cast<float>(x);
}

Vec3f vec_at(const std::array<double, 4>& n, std::size_t from) {
    return {f32(n[from]), f32(n[from + 1]), f32(n[from + 2])};
}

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

EvalResult rb_pos(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, 0.0);
    return number_list(world_of(st).position(to_unsigned(index)));
}

EvalResult rb_rot(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, 0.0);
    return number_list(world_of(st).orientation(to_unsigned(index)));
}

EvalResult rb_gravity(Interp& st, Args& args) {
    // The default y is +9.81: a call with fewer than two arguments makes gravity point up.
    ZUNT_TRY_NUMBERS(n, 3, {0.0, 9.81, 0.0});
    world_of(st).set_gravity({f32(n[0]), f32(n[1]), f32(n[2])});
    return Value::unit();
}

// The builtins that take an index and a vector: rb_impulse, rb_torque and rb_spin.
using VectorChange = void (physics::RigidWorld::*)(std::size_t, const Vec3f&);

template <VectorChange change>
EvalResult rb_vector(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0.0, 0.0, 0.0, 0.0});
    (world_of(st).*change)(to_unsigned(n[0]), vec_at(n, 1));
    return Value::unit();
}

EvalResult rb_floor(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0.0, 0.0, 0.6, 0.6});
    world_of(st).floor(to_unsigned(n[0]), {f32(n[1]), f32(n[2]), f32(n[3])});
    return Value::unit();
}

EvalResult rb_step(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(dt, args, 0, 0.016);
    world_of(st).step(f32(dt));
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
};
// clang-format on

}  // namespace

void install_physics_builtins(BuiltinTable& t) {
    t.add_all(kPhysicsBuiltins);
}

}  // namespace zunt
