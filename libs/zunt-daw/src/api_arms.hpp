#pragma once
// Inside the script API: what one builtin body receives, and the lookup of the bodies built so far
// by name.

#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

struct DawCall {
    DawState& state;
    DawEngine& engine;  // the engine the call started with; lock it around every use
    std::string_view name;
    std::span<const DawValue> args;
};

using DawArm = DawResult (*)(DawCall& call);

// One builtin body under its name. Each group of builtins keeps its own table in its own file;
// `daw_arm` looks through all of them.
struct DawArmEntry {
    std::string_view name;
    DawArm arm;
};
std::span<const DawArmEntry> transport_arms();
std::span<const DawArmEntry> fx_arms();
std::span<const DawArmEntry> project_arms();
std::span<const DawArmEntry> track_arms();
std::span<const DawArmEntry> clip_arms();
std::span<const DawArmEntry> note_arms();
std::span<const DawArmEntry> audio_clip_arms();
std::span<const DawArmEntry> instrument_arms();
std::span<const DawArmEntry> render_arms();
std::span<const DawArmEntry> save_arms();
std::span<const DawArmEntry> route_arms();

// Shared pieces of the bodies.
inline DawResult num(double x) {
    return DawResult::of(DawValue::num(x));
}
inline DawResult flag(bool b) {
    return num(b ? 1.0 : 0.0);
}
// Marks the project changed for the script side (dirty, one more revision).
inline void mark(DawState& state) {
    state.dirty = true;
    ++state.revision;
}
// Empties the instrument builtins' A/B memory (kept by track index) before tracks are replaced or
// renumbered.
inline void forget_instrument_ab(DawState& state) {
    if (state.inst_ab_clear) state.inst_ab_clear(state);
}
// Reads from the engine under its lock.
template <class F>
DawResult read_locked(DawCall& c, F&& f) {
    std::lock_guard<std::mutex> hold(c.engine.lock);
    return f(c.engine);
}
// Changes the engine under its lock, then marks the project changed when `marks`.
template <class F>
DawResult change(DawCall& c, bool marks, F&& f) {
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        f(c.engine);
    }
    if (marks) mark(c.state);
    return DawResult::unit();
}

// The body of a builtin of the name table; null when it is not built yet.
DawArm daw_arm(std::string_view name);

// The position of a name in the name table; none for names outside it.
std::optional<std::size_t> daw_name_index(std::string_view name);
// The family prefix a name begins with; none for names outside every family.
std::optional<std::string_view> daw_family_of(std::string_view name);

}  // namespace zunt::daw
