#pragma once
// Public interface: conversions between builtin arguments and the plain f32 arrays that graphics
// and other numeric builtins work on.
//
// They differ only in what happens to elements that are not numbers (skipped, zero, or parsed as
// text), and that difference is part of each builtin's behaviour, so each has its own name.
// None fails.

#include <span>
#include <vector>

#include "runtime/builtins.hpp"
#include "runtime/value.hpp"

namespace zunt {

// The numbers of the list argument at `index`, non-numbers skipped; empty when the argument is
// missing or not a list.
std::vector<float> arg_list_numbers_f32(const Args& args, std::size_t index);

// The number elements, others skipped.
std::vector<float> values_filter_numbers_f32(std::span<const Value> values);

// One f32 per element, 0 for every non-number.
std::vector<float> values_to_f32_or_zero(std::span<const Value> values);

// One f32 per element through `value_to_number` (numeric text counts); failures become 0.
std::vector<float> values_to_f32_parsed(std::span<const Value> values);

// One number element per f32, exactly.
std::vector<Value> values_from_f32_slice(std::span<const float> xs);

}  // namespace zunt
