// The game layer's particle builtins: emit, burst, rain, step, draw, the limit, clear and count.
#include <algorithm>
#include <cmath>

#include "builtins/game/game3d_bodies.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "runtime/game3d/args.hpp"
#include "runtime/game3d/particles.hpp"

namespace zunt::game3d {
namespace {

// A whole number argument clamped to lo..hi and truncated; NaN is lo.
std::uint32_t count_arg(const Args& args, std::size_t i, double def, double hi) {
    // The range is enforced before the cast, since converting NaN, a negative or a too large
    // double would be undefined. For a burst, -3 gives 0, 5000 gives 2000, and text such as "x"
    // falls back to the default of 16.
    const double v = game_arg_f64(args, i, def);
    return static_cast<std::uint32_t>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, hi));
}

// The largest 32-bit value, for texture and frame numbers that have no tighter limit than their
// type.
constexpr double kMaxU32 = 4294967295.0;

// The start colour at `i` and the end colour after it, which defaults to the start colour.
void read_colors(const Args& args, std::size_t i, Particle& p) {
    // The start colour is also read as a plain number because it serves as the default of the next
    // argument: with 11259375 alone, both colours become 0xabcdef.
    const double start = game_arg_f64(args, i, 0xffffff);
    p.start_color = game_arg_color(args, i, 0xffffff);
    p.end_color = game_arg_color(args, i + 1, start);
}

}  // namespace

EvalResult pfx_emit(Interp& st, Args& args) {
    Particle p;
    p.pos = {game_arg_f32(args, 0, 0), game_arg_f32(args, 1, 0), game_arg_f32(args, 2, 0)};
    p.vel = {game_arg_f32(args, 3, 0), game_arg_f32(args, 4, 0), game_arg_f32(args, 5, 0)};
    p.life = game_arg_f32(args, 6, 1);
    // max_life stays above zero even when the life given is 0 or negative; life itself is kept as
    // given, so such a particle has life 0 and max_life 0.001.
    p.max_life = std::max(p.life, 0.001f);
    p.start_size = game_arg_f32(args, 7, 0.2f);
    p.end_size = game_arg_f32(args, 8, 0);
    // This reads arguments 9 and 10, which is why the kind follows at 11.
    read_colors(args, 9, p);
    p.kind = game_arg_byte(args, 11, 0);
    p.texture = count_arg(args, 12, 0, kMaxU32);
    p.gravity_scale = game_arg_f32(args, 13, 1);
    p.alpha = game_arg_f32(args, 14, 1);
    particle_push(game3d_of(st), p);
    return Value::unit();
}

EvalResult pfx_burst(Interp& st, Args& args) {
    Burst b;
    b.pos = {game_arg_f32(args, 0, 0), game_arg_f32(args, 1, 0), game_arg_f32(args, 2, 0)};
    // The cap of 2000 holds for one call; the limit set by pfx_max applies to the whole list.
    b.count = count_arg(args, 3, 16, 2000);
    b.speed = game_arg_f32(args, 4, 5);
    b.life = game_arg_f32(args, 5, 1);
    b.look.start_size = game_arg_f32(args, 6, 0.2f);
    b.look.end_size = game_arg_f32(args, 7, 0);
    // Colours take arguments 8 and 9 here, one place earlier than in pfx_emit, because a burst has
    // a count and a speed but no velocity of three numbers before them.
    read_colors(args, 8, b.look);
    b.look.kind = game_arg_byte(args, 10, 0);
    b.look.gravity_scale = game_arg_f32(args, 11, 1);
    b.base_vel = {game_arg_f32(args, 12, 0), game_arg_f32(args, 13, 0),
                  game_arg_f32(args, 14, 0)};
    particle_burst(game3d_of(st), b);
    return Value::unit();
}

EvalResult pfx_rain(Interp& st, Args& args) {
    Rain r;
    r.x0 = game_arg_f32(args, 0, 0), r.z0 = game_arg_f32(args, 1, 0);
    r.x1 = game_arg_f32(args, 2, 0), r.z1 = game_arg_f32(args, 3, 0);
    r.y = game_arg_f32(args, 4, 0);
    r.count = count_arg(args, 5, 1, 2000);
    r.fall_speed = game_arg_f32(args, 6, 90);
    r.life = game_arg_f32(args, 7, 3);
    r.look.start_size = game_arg_f32(args, 8, 6);
    r.look.end_size = game_arg_f32(args, 9, 1);
    // Textures are picked from a run of frames starting at the first: with 10 and 4, the drops use
    // 10 to 13. The default of one frame gives every drop the first texture.
    r.first_texture = count_arg(args, 10, 0, kMaxU32);
    r.frames = count_arg(args, 11, 1, kMaxU32);
    r.look.alpha = game_arg_f32(args, 12, 0.5f);
    // Only the start colour is read, so end_color keeps the default of Particle.
    r.look.start_color = game_arg_color(args, 13, 0xffffff);
    r.y_spread = game_arg_f32(args, 15, 0);  // the argument before it is not read
    particle_rain(game3d_of(st), r);
    return Value::unit();
}

EvalResult pfx_step(Interp& st, Args& args) {
    // The values fill the step's settings by position, so their order here must match that of the
    // fields. Without arguments the step is 1/60 with a gravity of 9.8.
    particles_step(game3d_of(st),
                   {game_arg_f32(args, 0, 1.0f / 60.0f), game_arg_f32(args, 1, 9.8f),
                    game_arg_f32(args, 2, 0), game_arg_f32(args, 3, 1.0e9f),
                    game_arg_f32(args, 4, 0.4f)});
    return Value::unit();
}

EvalResult pfx_draw(Interp& st, Args&) {
    // Drawing only queues the particles and does not age them; a script moves them on with
    // pfx_step.
    particles_draw(game3d_of(st), gfx_of(st));
    return Value::unit();
}

EvalResult pfx_max(Interp& st, Args& args) {
    // The number goes on unclamped because set_particle_limit bounds it: the tests see 10 act as
    // 16 and 1000000000 become 100000.
    set_particle_limit(game3d_of(st), game_arg_f64(args, 0, 6000));
    return Value::unit();
}

EvalResult pfx_clear(Interp& st, Args&) {
    // Only the list is emptied; the limit set by pfx_max stays in force.
    game3d_of(st).particles.clear();
    return Value::unit();
}

EvalResult pfx_count(Interp& st, Args&) {
    return Value::number(static_cast<double>(game3d_of(st).particles.size()));
}

}  // namespace zunt::game3d
