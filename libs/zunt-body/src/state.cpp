// Changes of the recipe and what each drops.
#include <algorithm>
#include <cmath>

#include "zunt/body/rest_body.hpp"
#include "zunt/body/state.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body {
namespace {

float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

// A name or value that body_params_set turns down leaves the state untouched. Otherwise the group
// decides what is stale: some parameters invalidate the rest body and the simulation built on it,
// others only the simulation, and the remaining groups neither.
bool body_state_param_set(BodyState& st, std::string_view name, double value) {
    if (!body_params_set(st.recipe.params, name, value)) return false;
    // The lookup is dereferenced unchecked, so it must stay behind the early return above and
    // relies on every accepted name having a spec.
    const std::string_view group = body_param_spec_find(name)->group;
    if (group == "sim" || group == "body" || name == "c_air" || name == "c_body") {
        st.rest.reset();
        st.sim.reset();
    } else if (group == "medium" || group == "mic" || group == "membrane") {
        st.sim.reset();
    }
    return true;
}

void body_state_params_reset(BodyState& st) {
    st.recipe = BodyRecipe{};
    st.sim.reset();
}

// Takes the best source at hand: the skeleton of the rest body if one is held, else one fitted to
// the bounds of the model's points, else one built from four body parameters. Since a held rest
// body wins, a parameter change shows here only once that body is dropped.
std::vector<SkeletonJoint> body_joint_list(const BodyState& st) {
    if (st.rest) return st.rest->figure.skeleton;
    if (const auto model = rest_body_soup(st); model && model->first.size() >= 3) {
        const SoupBounds b = soup_bounds(model->first);
        return humanoid_fit_bounds(b.lo, b.hi).skeleton;
    }
    const BodyParams& p = st.recipe.params;
    auto f32 = [&](std::string_view name) { return canvas::to_f32(body_params_get(p, name)); };
    return humanoid_build(f32("height"), f32("build"), f32("arm_span"), f32("head_scale")).skeleton;
}

std::uint8_t body_wave_kind(std::int64_t code) {
    return code == 1 || code == 2 ? static_cast<std::uint8_t>(code) : 0;
}

// The name records the index at the time of adding and is not kept unique: after a removal the
// next source can repeat a name. Amplitude, phase, start and duration keep the defaults of
// BodySource.
std::size_t body_sources_add(BodyState& st, float x, float y, float z, std::int64_t wave,
                             float freq) {
    const std::size_t index = st.recipe.sources.size();
    BodySource s;
    s.name = "src" + std::to_string(index);
    s.x = finite_or_zero(x);
    s.y = finite_or_zero(y);
    s.z = finite_or_zero(z);
    s.freq = std::max(finite_or_zero(freq), 1.0f);
    s.wave = body_wave_kind(wave);
    st.recipe.sources.push_back(std::move(s));
    st.sim.reset();
    return index;
}

void body_sources_remove(BodyState& st, std::size_t index) {
    auto& list = st.recipe.sources;
    if (index >= list.size()) return;
    // Later sources move down one place, so indices held by a caller shift while the names stay.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    st.sim.reset();
}

void body_sources_clear(BodyState& st) {
    st.recipe.sources.clear();
    st.sim.reset();
}

std::optional<double> body_source_field(const BodySource& s, std::string_view field) {
    if (field == "x") return s.x;
    if (field == "y") return s.y;
    if (field == "z") return s.z;
    if (field == "freq") return s.freq;
    if (field == "amp") return s.amp;
    if (field == "phase") return s.phase;
    if (field == "start") return s.start;
    if (field == "dur") return s.duration;
    if (field == "wave") return s.wave;
    return std::nullopt;
}

// Works on the source alone and cannot reach the BodyState, so a simulation built from the old
// values stays until the caller drops it. An unknown field returns false and changes nothing.
bool body_source_set_field(BodySource& s, std::string_view field, double value) {
    if (!std::isfinite(value)) value = 0;
    // Checked a second time because a finite double can overflow a float: 1e300 ends as 0, which
    // the frequency clamp then raises to 1.
    const float f = finite_or_zero(canvas::to_f32(value));
    if (field == "x") s.x = f;
    else if (field == "y") s.y = f;
    else if (field == "z") s.z = f;
    else if (field == "amp") s.amp = f;
    else if (field == "phase") s.phase = f;
    else if (field == "start") s.start = std::max(f, 0.0f);
    else if (field == "dur") s.duration = std::max(f, 0.0f);
    else if (field == "freq") s.freq = std::clamp(f, 1.0f, 40000.0f);
    else if (field == "wave") s.wave = body_wave_kind(canvas::trunc_sat<std::int64_t>(value));
    else return false;
    return true;
}

}  // namespace zunt::body
