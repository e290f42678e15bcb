// The game layer's model drawing builtins: tm_draw, the see-through hole and the ripples.
#include <algorithm>
#include <chrono>

#include "builtins/game/game3d_bodies.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "runtime/game3d/args.hpp"
#include "runtime/game3d/model_draw.hpp"
#include "runtime/game3d/textures.hpp"

namespace zunt::game3d {

// Turns script arguments into draw settings and ripple state for the interpreter's 3D layer. The
// hole, the ripples and their switch are only stored by their builtins; tm_draw hands that same
// state to draw_model together with the model, the texture and the current time. They must
// therefore be set before the tm_draw calls they are meant to affect. tm_draw answers how many
// items were queued, and 0 when the model number or the texture names nothing.
EvalResult tm_draw(Interp& st, Args& args) {
    Game3dState& s = game3d_of(st);
    const double model_no = game_arg_f64(args, 0, -1);
    if (!(model_no >= 0) || to_unsigned(model_no) >= s.models.size()) return Value::number(0);
    const Texture tex = choose_texture(s, game_arg_f64(args, 2, -1));
    if (!tex) return Value::number(0);
    ModelDraw p;
    const double group = game_arg_f64(args, 1, -1);
    // A negative or missing group leaves p.group at its default instead of converting a negative
    // number to an index.
    if (!(group < 0)) p.group = to_unsigned(group);
    p.x = game_arg_f32(args, 3, 0), p.y = game_arg_f32(args, 4, 0), p.z = game_arg_f32(args, 5, 0);
    p.scale = game_arg_f32(args, 6, 1);
    p.rotation = read_rotation_arg(args, 7);
    p.color = game_arg_color(args, 8, 0xffffff);
    p.alpha = std::clamp(game_arg_f32(args, 9, 1), 0.0f, 1.0f);
    p.u_offset = game_arg_f32(args, 10, 0), p.v_offset = game_arg_f32(args, 11, 0);
    p.u_scale = game_arg_f32(args, 12, 1), p.v_scale = game_arg_f32(args, 13, 1);
    p.shade = std::clamp(game_arg_f32(args, 14, 0), 0.0f, 1.0f);
    p.blend = game_arg_byte(args, 15, 0);
    p.cull = game_arg_byte(args, 16, 0);
    p.light = game_arg_f32(args, 17, -1);
    // The time comes from the steady clock, the same one tm_ripple stamps its ripples with, so the
    // two can be subtracted and a change of the system time does not disturb them.
    const std::size_t queued = draw_model(gfx_of(st), s, s.models[to_unsigned(model_no)], tex, p,
                                          std::chrono::steady_clock::now());
    return Value::number(static_cast<double>(queued));
}

EvalResult tm_hole(Interp& st, Args& args) {
    auto& hole = game3d_of(st).hole;
    // Missing values become 0, so a call without arguments zeroes all four numbers of the hole.
    for (std::size_t i = 0; i < 4; ++i) hole[i] = game_arg_f32(args, i, 0);
    return Value::unit();
}

EvalResult tm_ripple(Interp& st, Args& args) {
    auto& ripples = game3d_of(st).ripples;
    // Limits keep the settings in range: tm_ripple(0, 0, 5, 0, 0, 0) is stored with 3, 1, 0.5 and
    // 0.05 as its last four values.
    Ripple r{std::chrono::steady_clock::now(),
             game_arg_f32(args, 0, 0),
             game_arg_f32(args, 1, 0),
             std::clamp(game_arg_f32(args, 2, 1), 0.0f, 3.0f),
             std::max(game_arg_f32(args, 3, 60), 1.0f),
             std::max(game_arg_f32(args, 4, 5), 0.5f),
             std::max(game_arg_f32(args, 5, 1.8f), 0.05f)};
    // New ripples go to the back, so the front one is the oldest and makes room when the list is
    // full.
    if (ripples.size() >= kMaxRipples) ripples.erase(ripples.begin());
    ripples.push_back(r);
    return Value::unit();
}

EvalResult tm_ripple_use(Interp& st, Args& args) {
    game3d_of(st).ripple_animation = game_arg_f64(args, 0, 1) > 0.5;
    return Value::unit();
}

EvalResult tm_ripple_clear(Interp& st, Args&) {
    game3d_of(st).ripples.clear();
    return Value::unit();
}

}  // namespace zunt::game3d
