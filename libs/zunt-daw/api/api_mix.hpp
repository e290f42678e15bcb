#pragma once
// Inside the script API: the dispatcher of the "daw_mix_" family, the mix assistant's twelve
// builtins (start, poll, cancel, tracks, master, system, prompt, parse, style, set_role, plan,
// apply).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_mix_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

// Reads a model's answer into the state's role overrides and style; answers how many roles it
// took (0 when the text holds no JSON object). `serials`: the live tracks' serials by index, so
// that each role follows the track it was given to.
std::size_t mix_answer_read(MixState& mix, std::string_view answer,
                            std::span<const std::uint64_t> serials = {});

// Forgets the assistant's analysis, plan, roles and style, and cancels a running analysis: the
// project they were made for has been replaced by a new or opened one.
void mix_forget(DawState& state);

}  // namespace zunt::daw
