// The crease and surface-detail builtins: finding crease curves in the simulated field, carving
// detail along them into a copy of the smooth mesh and taking it out again, counting and
// exporting the curves.
#include "builtins/body/body_bodies.hpp"
#include "zunt/body/body_sim.hpp"
#include "zunt/body/curves.hpp"
#include "zunt/body/detail.hpp"

namespace zunt::body_builtins {

// Creases are traced in the run's fields as they stand: its pressure and smoothed energy on the
// wave grid, normalised over the cells near the rest surface, and the membrane's level set.
Value crease_detect(body::BodyState& st, Args&) {
    if (!st.sim) return body_store_message(st, body::crease_detect(st, nullptr));
    const body::BodySim& sim = *st.sim;
    const body::CreaseField field{sim.wave.p,        sim.wave.energy,     sim.sim_grid,
                                  sim.surface_cells, sim.membrane.phi, sim.membrane.grid};
    return body_store_message(st, body::crease_detect(st, &field));
}

Value crease_apply(body::BodyState& st, Args&) {
    return body_store_message(st, body::detail_apply(st));
}

Value detail_reset(body::BodyState& st, Args&) {
    return body_store_message(st, body::detail_reset(st));
}

Value crease_clear(body::BodyState& st, Args&) {
    body::crease_clear(st);
    return Value::unit();
}

Value crease_count(body::BodyState& st, Args&) {
    return Value::number(static_cast<double>(st.creases.size()));
}

Value crease_segments(body::BodyState& st, Args&) {
    std::size_t segments = 0;
    for (const body::BodyCrease& c : st.creases) segments += c.controls.size() / 12;
    return Value::number(static_cast<double>(segments));
}

Value crease_export(body::BodyState& st, Args& args) {
    return body_store_message(st, body::crease_export(st.creases, value_text_opt(args)));
}

}  // namespace zunt::body_builtins
