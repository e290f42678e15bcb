#pragma once
// What a language model is shown of an instrument when it is asked to vary its sound: which
// parameters shape the timbre (tuning, timing and mix settings do not), a seeded choice of at
// most 24 of them that prefers the parameters models know best, example values nudged away from
// the current ones, the sound's label, and a parameter list as a one-line JSON object. The choice
// and the nudges are pure functions of the instrument and the seed, so the same question asked
// twice shows the model the same parameters.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/daw/instrument.hpp"

namespace zunt::daw {

// Parameters offered to the model at most, and preferred ones among them at most.
inline constexpr std::size_t kDerivedParamCount = 24;
inline constexpr std::size_t kPreferredParamCount = 14;

// False for tuning, timing and mix names: "t" and digits only ("t0", "t11"), and exactly "whl",
// "out", "bpm", "vol", "pan", "root", "gain", "scale", "level", "tempo", "volume" and "stretch".
bool param_is_tweakable(std::string_view name);

// Whether a parameter may be varied at all: tweakable, and neither a modulation slot ("m1 amt", a
// name of 4 bytes or more) nor an "x " name.
bool param_offered_to_model(std::string_view name);

// At most 24 of the instrument's parameters, in its order, each name with its blanks made "_":
// the first 14 of the preferred names, the rest drawn by `seed`. Modulation slots ("m1 amt"),
// "x " names and names that are not tweakable are never offered.
std::vector<SavedParam> derive_param_selection(const Instrument& instrument, std::uint64_t seed);

// The example values: each value moved by the next of six offsets (0.18, -0.15, 0.22, -0.12,
// 0.14, -0.20, cycled), the other way when the value already sits at the edge it would move to;
// kept within 0..1.
std::vector<SavedParam> nudge_params(std::span<const SavedParam> params);

// "name variant drum" when the instrument's variant is one of its variant names, else the name.
std::string drum_label(const Instrument& instrument);

// {"tune": 0.50, "body": 0.25}: names as JSON strings (quotes and backslashes escaped), values
// with two decimals; "{}" for none.
std::string params_json_text(std::span<const SavedParam> params);

}  // namespace zunt::daw
