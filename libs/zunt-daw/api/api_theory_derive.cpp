// The theory builtins that derive a new sound from a track's instrument: the request text for a
// language model (the sound's label and a seeded choice of its parameters), one worked example of
// request and answer, a seeded local variation, and a model's answer moved into the parameters.
// No model is called here: the script sends the texts and passes the answer back.
//
// Each holds the engine lock for the whole call, so the render thread sees the parameters change
// between two blocks. A missing track, or one without an instrument, gives the empty text or 0
// and marks nothing.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "api_arms.hpp"
#include "api_theory_arms.hpp"
#include "engine_hold.hpp"
#include "theory/part_settings.hpp"
#include "theory/seeded_rng.hpp"
#include "theory/sound_derivation.hpp"
#include "theory/theory_text.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt::daw {
namespace {

// Offsets of the generator seeds from the caller's: the example shows other parameters than the
// prompt of the same seed, and the local variation draws from a stream of its own.
constexpr std::uint64_t kExampleSeedOffset = 101, kLocalSeedOffset = 7;
// A value that moves no further than this (in single precision) is left as it is.
constexpr float kLeastChange = 0.002f;
constexpr double kLocalDrawChance = 0.35, kLocalReach = 0.3;
constexpr std::size_t kMostAnswerChanges = 48;

Instrument* track_instrument(Project& project, std::span<const DawValue> args) {
    const std::uint64_t track = arg_index(args, 0).index;
    return track < project.tracks.size() ? project.tracks[track].instrument.get() : nullptr;
}

std::string parameter_request(const Instrument& instrument, std::span<const SavedParam> params) {
    return fmt::format("{} parameters (each 0 to 1): {}", drum_label(instrument),
                       params_json_text(params));
}

// Sets the parameter when its new value moved far enough from the old; whether it did.
bool move_param(Instrument& instrument, std::string_view name, float old, double wanted) {
    const auto value = static_cast<float>(std::clamp(wanted, 0.0, 1.0));
    if (!(std::fabs(value - old) > kLeastChange)) return false;
    instrument.set_param(name, value);
    return true;
}

// The parameter an answer's key names: lower-cased equal to the key with "_" read as blanks, or,
// with its own blanks read as "_", to the key as written.
const SavedParam* answered_param(std::span<const SavedParam> params, std::string_view key) {
    std::string spaced(key);
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    for (const SavedParam& p : params) {
        std::string lower = theory_lower(p.name);
        if (lower == spaced) return &p;
        std::replace(lower.begin(), lower.end(), ' ', '_');
        if (lower == key) return &p;
    }
    return nullptr;
}

// The parameters with their names owned: setting one may not keep the others' names in place.
std::vector<SavedParam> owned_params(const Instrument& instrument) {
    std::vector<SavedParam> out;
    for (const Param& p : instrument.params()) out.push_back({std::string(p.name), p.value});
    return out;
}

}  // namespace

DawResult derive_prompt(DawState&, DawEngine& e, std::span<const DawValue> args) {
    EngineHold hold(e);
    const Instrument* instrument = track_instrument(e.project, args);
    if (!instrument) return DawResult::of(DawValue::str(""));
    const std::vector<SavedParam> chosen =
        derive_param_selection(*instrument, arg_index(args, 1).index);
    return DawResult::of(DawValue::str(parameter_request(*instrument, chosen)));
}

DawResult derive_example(DawState&, DawEngine& e, std::span<const DawValue> args) {
    EngineHold hold(e);
    const Instrument* instrument = track_instrument(e.project, args);
    if (!instrument) return DawResult::of(DawValue::str(""));
    const std::vector<SavedParam> chosen =
        derive_param_selection(*instrument, arg_index(args, 1).index + kExampleSeedOffset);
    return DawResult::of(DawValue::str(
        fmt::format("<|user|>\n{}\nRequest: a similar but different sound\n<|assistant|>\n{}\n",
                    parameter_request(*instrument, chosen),
                    params_json_text(nudge_params(chosen)))));
}

DawResult derive_local(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const double amount = std::clamp(arg_num(args, 2), 0.0, 1.0);
    SeededRng rng = seeded_rng_new(arg_index(args, 1).index + kLocalSeedOffset);
    std::size_t changed = 0;
    {
        EngineHold hold(e);
        Instrument* instrument = track_instrument(e.project, args);
        if (!instrument) return num(0);
        for (const SavedParam& p : owned_params(*instrument)) {
            if (!param_offered_to_model(p.name)) continue;
            if (rng_next_unit(rng) >= kLocalDrawChance) continue;
            const double w = rng_next_unit(rng);
            if (move_param(*instrument, p.name, p.value,
                           p.value + 2 * (w - 0.5) * amount * kLocalReach))
                ++changed;
        }
    }
    mark(state);
    return num(static_cast<double>(changed));
}

DawResult derive_apply(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const SpecPairs answer = part_spec_pairs_from_json(arg_str(args, 1));
    const double mix = std::clamp(arg_num(args, 2), 0.0, 4.0);
    std::size_t changed = 0;
    {
        EngineHold hold(e);
        Instrument* instrument = track_instrument(e.project, args);
        if (!instrument) return num(0);
        const std::vector<SavedParam> params = owned_params(*instrument);
        for (const auto& [key, text] : answer) {
            if (changed >= kMostAnswerChanges) break;
            const std::optional<double> value = parse_decimal(theory_trim(text));
            if (!value || !std::isfinite(*value)) continue;
            const SavedParam* p = answered_param(params, key);
            if (!p || !param_offered_to_model(p->name)) continue;
            const double target = std::clamp(*value, 0.0, 1.0);
            const std::string name(p->name);
            if (move_param(*instrument, name, p->value, p->value + (target - p->value) * mix))
                ++changed;
        }
    }
    mark(state);
    return num(static_cast<double>(changed));
}

}  // namespace zunt::daw
