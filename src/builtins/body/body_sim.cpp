// The body builtins that start, advance and read a simulation run.
#include <algorithm>
#include <cmath>

#include "builtins/body/body_bodies.hpp"
#include "zunt/body/mesher.hpp"
#include "zunt/body/sim.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body_builtins {

using body::BodyState;

Value sim_begin(BodyState& st, Args&) {
    // A started run answers its step count, such as 800, and a refused one -1 with the reason in
    // the message.
    return body_run_started(st, body::sim_begin(st));
}

Value sim_step(BodyState& st, Args& args) {
    // The first argument is the time budget, 30 if it is missing or no number. A budget of 0 still
    // moves the run on by one chunk.
    return body_run_progress(body::sim_run_step(st, canvas::to_f32(body_arg_number(args, 0, 30))));
}

Value sim_done(BodyState& st, Args&) {
    // Without a run the answer is 0, so a script that loops until done must first check that the
    // run began.
    const bool done = st.sim && st.sim->wave.steps >= st.sim->total_steps;
    return Value::number(done ? 1 : 0);
}

Value sim_active(BodyState& st, Args&) {
    // Tells whether a run exists, not whether it is unfinished: a completed run still answers 1
    // until something drops it.
    return Value::number(st.sim ? 1 : 0);
}

// Meshes the run's membrane at the recipe's "iso", "smooth" and "decimate", as the preview meshes
// the rest field.
Value mesh_update(BodyState& st, Args&) {
    const body::SimMesher mesher = [&st](const std::vector<float>& phi, const body::VoxelGrid& g) {
        return body::mesh_iso_surface(st.recipe.params, phi, g);
    };
    Result<std::string> outcome = "mesh updated";
    if (auto r = body::mesh_update(st, mesher); !r) outcome = fail(r.error());
    return body_store_message(st, outcome);
}

Value mic_tail(BodyState& st, Args& args) {
    // The conversion saturates instead of wrapping, so 1e300 asks for the largest count; 0,
    // negative numbers and NaN end up as 1.
    const auto n = canvas::trunc_sat<std::uint64_t>(body_arg_number(args, 0, 256));
    return body_list_f32(body::mic_tail(st, std::max<std::uint64_t>(n, 1)));
}

Value slice(BodyState& st, Args& args) {
    const auto s = body::sim_slice(st, body_arg_integer(args, 0, 2), body_arg_number(args, 1, 0.5));
    if (!s) return body_list_numbers({0, 0});
    // A tiny start value instead of 0 keeps the division below defined for a silent slice, where 0
    // / 1e-30 gives 0.
    float peak = 1e-30f;
    for (const float v : s->values)
        if (std::fabs(v) > peak) peak = std::fabs(v);
    std::vector<Value> items;
    items.reserve(s->values.size() + 2);
    items.push_back(Value::number(static_cast<double>(s->width)));
    items.push_back(Value::number(static_cast<double>(s->height)));
    // Dividing by the largest size keeps the sign and fits the values into -1 to 1: with a peak of
    // 2, -0.5 becomes -0.25. Slices are therefore not comparable in loudness.
    for (const float v : s->values) items.push_back(Value::number(v / peak));
    return Value::list(std::move(items));
}

Value displacement(BodyState& st, Args&) {
    const auto [lo, hi] = body::sim_displacement(st);
    return body_list_numbers({lo, hi});
}

}  // namespace zunt::body_builtins
