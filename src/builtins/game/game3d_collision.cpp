// The game layer's collision builtins: building a set from a placed model, its triangle count,
// rays and sphere pushes.
#include <cstdio>

#include <fmt/format.h>

#include "builtins/game/game3d_bodies.hpp"
#include "runtime/game3d/args.hpp"
#include "runtime/game3d/state.hpp"

namespace zunt::game3d {
namespace {

// The set a number names; null for a negative or out-of-range one.
CollisionSet* set_arg(Interp& st, const Args& args) {
    // The set number is checked before it is converted. The negated comparison turns away NaN
    // along with negatives, and a missing argument counts as -1, so both give null. The pointer
    // goes into the vector that coll_build appends to, so it must not be kept past the current
    // call.
    auto& sets = game3d_of(st).collisions;
    const double n = game_arg_f64(args, 0, -1);
    if (!(n >= 0) || to_unsigned(n) >= sets.size()) return nullptr;
    return &sets[to_unsigned(n)];
}

Vec3 vec_arg(const Args& args, std::size_t from, const Vec3& def) {
    return {game_arg_f32(args, from, def[0]), game_arg_f32(args, from + 1, def[1]),
            game_arg_f32(args, from + 2, def[2])};
}

Value number_list(std::initializer_list<double> xs) {
    std::vector<Value> out;
    out.reserve(xs.size());
    for (double x : xs) out.push_back(Value::number(x));
    return Value::list(std::move(out));
}

}  // namespace

EvalResult coll_build(Interp& st, Args& args) {
    Game3dState& s = game3d_of(st);
    const double model_no = game_arg_f64(args, 0, -1);
    if (!(model_no >= 0) || to_unsigned(model_no) >= s.models.size()) return Value::number(-1);
    Placement p;
    const double group = game_arg_f64(args, 1, -1);
    // A missing or negative group leaves p.group at its default, which takes the whole model:
    // coll_build(0) on the test cube gives all 12 triangles. A group the model lacks is no error
    // but gives an empty set.
    if (!(group < 0)) p.group = to_unsigned(group);
    p.offset = vec_arg(args, 2, {0, 0, 0});
    p.scale = game_arg_f32(args, 5, 1);
    p.rotation = read_rotation_arg(args, 6);
    p.cell = game_arg_f32(args, 7, 8);
    auto set = build_collision_set(s.models[to_unsigned(model_no)], p);
    // A refused build, such as a grid with too many cells, is told on stderr and adds nothing, so
    // the numbers handed out earlier keep their sets.
    if (!set) {
        std::fputs(fmt::format("coll_build: {}\n", set.error()).c_str(), stderr);
        return Value::number(-1);
    }
    s.collisions.push_back(std::move(*set));
    return Value::number(static_cast<double>(s.collisions.size() - 1));
}

EvalResult coll_tris(Interp& st, Args& args) {
    const auto& sets = game3d_of(st).collisions;
    // Unlike set_arg, a missing or negative number means set 0 here, so coll_tris(-4) answers for
    // the first set while coll_ray(-1, ...) finds none.
    const std::size_t n = game_arg_index(args, 0, 0);
    return Value::number(n < sets.size() ? static_cast<double>(sets[n].triangles.size()) : 0.0);
}

EvalResult coll_ray(Interp& st, Args& args) {
    CollisionSet* set = set_arg(st, args);
    if (!set) return number_list({-1, 0, 0, 0});
    // A script that gives only an origin shoots toward +z with a reach of 1000. From (0, 10, 0)
    // straight down, the cube's top at y = 1 gives distance 9 and normal (0, 1, 0); with a reach
    // of 5 the same ray misses.
    const auto hit = collision_ray(*set, vec_arg(args, 1, {0, 0, 0}), vec_arg(args, 4, {0, 0, 1}),
                                   game_arg_f32(args, 7, 1000));
    if (!hit) return number_list({-1, 0, 0, 0});
    return number_list({hit->distance, hit->normal[0], hit->normal[1], hit->normal[2]});
}

EvalResult coll_sphere(Interp& st, Args& args) {
    if (args.empty()) return number_list({0, 0, 0, 0, 0, 0, 0, 0});
    const Vec3 centre = vec_arg(args, 1, {0, 0, 0});
    CollisionSet* set = set_arg(st, args);
    // Without a set the centre comes back unmoved with no hits, so a script can take the first
    // three numbers as the new position in either case.
    if (!set) return number_list({centre[0], centre[1], centre[2], 0, 0, 0, 0, 0});
    // A radius 1 sphere at y = 1.5 over the cube's top at y = 1 sinks in by 0.5: it is pushed to y
    // = 2 with one hit and depth 0.5.
    const SpherePush r = collision_sphere(*set, centre, game_arg_f32(args, 4, 1));
    return number_list({r.centre[0], r.centre[1], r.centre[2], r.normal[0], r.normal[1],
                        r.normal[2], static_cast<double>(r.hits), r.depth});
}

}  // namespace zunt::game3d
