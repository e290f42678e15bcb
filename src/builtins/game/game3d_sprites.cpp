// The game layer's quad, billboard, sprite and field-of-view builtins.
#include <algorithm>

#include "builtins/game/game3d_bodies.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "runtime/game3d/args.hpp"
#include "runtime/game3d/sprites.hpp"
#include "runtime/game3d/textures.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::game3d {
namespace {

// Each component falls back to its own default, so a call that gives just the first of the three
// numbers keeps `def`'s other two.
Vec3f vec3f_arg(const Args& args, std::size_t from, const Vec3f& def) {
    return {game_arg_f32(args, from, def[0]), game_arg_f32(args, from + 1, def[1]),
            game_arg_f32(args, from + 2, def[2])};
}

}  // namespace

EvalResult tm_quad(Interp& st, Args& args) {
    Game3dState& s = game3d_of(st);
    const double tex_no = game_arg_f64(args, 0, -1);
    // The cut at -1.5 splits the negative numbers: -2 takes the soft disc, while -1, the default,
    // goes to choose_texture. A NaN fails the comparison and goes there too.
    const Texture tex = tex_no <= -1.5 ? soft_disc_texture() : choose_texture(s, tex_no);
    // A number that names no texture is no error: the script gets unit and nothing is queued.
    if (!tex) return Value::unit();
    draw_quad(gfx_of(st), tex, vec3f_arg(args, 1, {0, 0, 0}), vec3f_arg(args, 4, {1, 0, 0}),
              vec3f_arg(args, 7, {0, 0, 1}), game_arg_color(args, 10, 0xffffff),
              game_arg_f32(args, 11, 1), game_arg_byte(args, 12, 0), game_arg_f32(args, 13, 0));
    return Value::unit();
}

EvalResult tm_billboard(Interp& st, Args& args) {
    const Texture tex = choose_texture(game3d_of(st), game_arg_f64(args, 0, -1));
    if (!tex) return Value::unit();
    // The script's argument order is not draw_billboard's order: colour is argument 6 and is
    // passed ahead of 4 and 5. Match the indices, not the positions, when changing either side.
    draw_billboard(gfx_of(st), tex, vec3f_arg(args, 1, {0, 0, 0}),
                   game_arg_color(args, 6, 0xffffff), game_arg_byte(args, 8, 0),
                   game_arg_f32(args, 4, 1), game_arg_f32(args, 5, 0), game_arg_f32(args, 7, 1));
    return Value::unit();
}

EvalResult tm_sprite(Interp& st, Args& args) {
    const Texture tex = choose_texture(game3d_of(st), game_arg_f64(args, 0, -1));
    if (!tex) return Value::unit();
    draw_sprite(gfx_of(st), *tex, game_arg_f32(args, 1, 0), game_arg_f32(args, 2, 0),
                game_arg_f32(args, 3, 64), game_arg_f32(args, 4, 64), game_arg_f32(args, 5, 0),
                game_arg_color(args, 6, 0xffffff), game_arg_f32(args, 7, 1),
                game_arg_byte(args, 8, 0), canvas::worker_count());
    return Value::unit();
}

EvalResult tm_fov(Interp& st, Args& args) {
    raster::GfxState& g = gfx_of(st);
    // The focal length stays in the shared graphics state until something sets it again. It is
    // worked out from the size at the time of the call: at 800 x 600, 90 degrees gives 400, a
    // second argument of 1600 gives 800, and no arguments give 600.
    g.proj_focal = fov_focal(game_arg_f64(args, 0, 0),
                             game_arg_f64(args, 1, static_cast<double>(g.width)), g.height);
    return Value::unit();
}

}  // namespace zunt::game3d
