#pragma once
// The game layer's builtins, one body per name, grouped in files by concern (models, textures,
// model drawing, quads and sprites, particles, collision sets); game3d.cpp selects them by name.

#include "runtime/builtins.hpp"

namespace zunt::game3d {

struct MeshModel;

// The model argument 0 by the index rule (missing or negative: model 0); null beyond the list.
const MeshModel* model_arg(Interp& st, const Args& args);

// Models (game3d_models.cpp).
EvalResult tm_load(Interp& st, Args& args);
EvalResult tm_groups(Interp& st, Args& args);
EvalResult tm_group(Interp& st, Args& args);
EvalResult tm_group_name(Interp& st, Args& args);
EvalResult tm_group_tris(Interp& st, Args& args);
EvalResult tm_voice(Interp& st, Args& args);

// Bounds, open edges and wall spots of a model's geometry (game3d_geometry.cpp).
EvalResult tm_bounds(Interp& st, Args& args);
EvalResult tm_edges(Interp& st, Args& args);
EvalResult tm_wall_spots(Interp& st, Args& args);

// Textures (game3d_textures.cpp).
EvalResult tm_tex_load(Interp& st, Args& args);
EvalResult tm_glyph(Interp& st, Args& args);
EvalResult tm_tex_count(Interp& st, Args& args);

// Model drawing, the hole and ripples (game3d_draw.cpp).
EvalResult tm_draw(Interp& st, Args& args);
EvalResult tm_hole(Interp& st, Args& args);
EvalResult tm_ripple(Interp& st, Args& args);
EvalResult tm_ripple_use(Interp& st, Args& args);
EvalResult tm_ripple_clear(Interp& st, Args& args);

// Quads, billboards, sprites and the field of view (game3d_sprites.cpp).
EvalResult tm_quad(Interp& st, Args& args);
EvalResult tm_billboard(Interp& st, Args& args);
EvalResult tm_sprite(Interp& st, Args& args);
EvalResult tm_fov(Interp& st, Args& args);

// Particles (game3d_particles.cpp).
EvalResult pfx_emit(Interp& st, Args& args);
EvalResult pfx_burst(Interp& st, Args& args);
EvalResult pfx_rain(Interp& st, Args& args);
EvalResult pfx_step(Interp& st, Args& args);
EvalResult pfx_draw(Interp& st, Args& args);
EvalResult pfx_max(Interp& st, Args& args);
EvalResult pfx_clear(Interp& st, Args& args);
EvalResult pfx_count(Interp& st, Args& args);

// The terrain jobs, builtins by id rather than by prefix (game3d_terrain.cpp).
void add_terrain_builtins(BuiltinTable& t);

// Collision sets (game3d_collision.cpp).
EvalResult coll_build(Interp& st, Args& args);
EvalResult coll_tris(Interp& st, Args& args);
EvalResult coll_ray(Interp& st, Args& args);
EvalResult coll_sphere(Interp& st, Args& args);

}  // namespace zunt::game3d
