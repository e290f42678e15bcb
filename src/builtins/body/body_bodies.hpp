/*
 * Declares the functions that the bridge's name table points to, so a script's body_crease_apply
 * reaches crease_apply here. Two signatures cover them: one takes the body state and the
 * arguments, the other puts the run in front for drawing. The state is passed by reference and
 * outlives the call, so a message, mesh or crease list left by one builtin is what a later one
 * finds. A new declaration is out of a script's reach until the table in body.cpp has a row for it
 * and the asserted row count is raised.
 */
#pragma once
// The body builtins' bodies, which the body bridge (body.cpp) selects by name. Each reads its
// arguments leniently and works on the run's body state; none raises a script error.

#include "builtins/body/body_args.hpp"

namespace zunt::body_builtins {

using BodyFn = Value (*)(body::BodyState& st, Args& args);

// Parameters (body_recipe.cpp).
Value param_count(body::BodyState& st, Args& args);
Value param_name(body::BodyState& st, Args& args);
Value param_group(body::BodyState& st, Args& args);
Value param_min(body::BodyState& st, Args& args);
Value param_max(body::BodyState& st, Args& args);
Value param_default(body::BodyState& st, Args& args);
Value param_get(body::BodyState& st, Args& args);
Value param_set(body::BodyState& st, Args& args);
Value param_reset(body::BodyState& st, Args& args);

// Sources (body_recipe.cpp).
Value src_count(body::BodyState& st, Args& args);
Value src_add(body::BodyState& st, Args& args);
Value src_at_joint(body::BodyState& st, Args& args);
Value src_del(body::BodyState& st, Args& args);
Value src_clear(body::BodyState& st, Args& args);
Value src_get(body::BodyState& st, Args& args);
Value src_set(body::BodyState& st, Args& args);
Value src_name(body::BodyState& st, Args& args);

// Joints (body_recipe.cpp).
Value joint_count(body::BodyState& st, Args& args);
Value joint_name(body::BodyState& st, Args& args);
Value joint_pos(body::BodyState& st, Args& args);
Value joint_parent(body::BodyState& st, Args& args);

// Mesh (body_mesh.cpp).
Value preview(body::BodyState& st, Args& args);
Value mesh_counts(body::BodyState& st, Args& args);
Value mesh_bounds(body::BodyState& st, Args& args);
Value mesh_positions(body::BodyState& st, Args& args);
Value mesh_normals(body::BodyState& st, Args& args);
Value mesh_indices(body::BodyState& st, Args& args);
Value grid_info(body::BodyState& st, Args& args);
Value export_mesh(body::BodyState& st, Args& args);

// Drawing (body_draw.cpp): these also take the run, whose graphics state they draw into.
using BodyDrawFn = Value (*)(Interp& run, body::BodyState& st, Args& args);
// The table rows for the two drawing builtins leave the plain function null and fill the draw
// column instead. The bridge tests that column first, so the null pointer is not called.
Value draw(Interp& run, body::BodyState& st, Args& args);
Value draw_creases(Interp& run, body::BodyState& st, Args& args);

// Body sound files (body_sound.cpp).
Value export_wav(body::BodyState& st, Args& args);
Value import_wav(body::BodyState& st, Args& args);

// Models and projects (body_models.cpp).
Value model_load(body::BodyState& st, Args& args);
Value model_use(body::BodyState& st, Args& args);
Value model_active(body::BodyState& st, Args& args);
Value model_part_count(body::BodyState& st, Args& args);
Value model_part_name(body::BodyState& st, Args& args);
Value model_part_tris(body::BodyState& st, Args& args);
Value model_part_enabled(body::BodyState& st, Args& args);
Value model_part_set(body::BodyState& st, Args& args);
Value project_save(body::BodyState& st, Args& args);
Value project_load(body::BodyState& st, Args& args);

// Simulation runs (body_sim.cpp).
Value sim_begin(body::BodyState& st, Args& args);
Value sim_step(body::BodyState& st, Args& args);
Value sim_done(body::BodyState& st, Args& args);
Value sim_active(body::BodyState& st, Args& args);
Value mesh_update(body::BodyState& st, Args& args);
Value mic_tail(body::BodyState& st, Args& args);
Value slice(body::BodyState& st, Args& args);
Value displacement(body::BodyState& st, Args& args);
// Creases and surface detail (body_creases.cpp).
Value crease_detect(body::BodyState& st, Args& args);
// Needs creases in the state; without them it answers 0 and the message says to find them first.
Value crease_apply(body::BodyState& st, Args& args);
// Can be repeated: a second reset in a row still answers 1 while the smooth base is held. Without
// a base it answers 0.
Value detail_reset(body::BodyState& st, Args& args);
// Answers unit, not 1 or 0, even when there was nothing to clear.
Value crease_clear(body::BodyState& st, Args& args);
Value crease_count(body::BodyState& st, Args& args);
// Sums over all curves, at 12 floats a segment (four control points of three coordinates): two
// curves of 24 floats give 4.
Value crease_segments(body::BodyState& st, Args& args);
// The first argument's text is the path, and it must end in .json or .py.
Value crease_export(body::BodyState& st, Args& args);

// Listening (body_listen.cpp).
Value listen_begin(body::BodyState& st, Args& args);
Value listen_step(body::BodyState& st, Args& args);
Value listen_done(body::BodyState& st, Args& args);
Value listen_finish(body::BodyState& st, Args& args);
// Gives the stored spectrum as a list of numbers, empty before a listening run has stored one.
Value listen_spectrum(body::BodyState& st, Args& args);

}  // namespace zunt::body_builtins
