#pragma once
// The body builtins' lenient argument readers and result builders. Body builtins never raise a
// script error: an argument that cannot be read takes the builtin's default, and an index that
// cannot be read selects nothing, which every builtin treats like an index out of range.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/builtins.hpp"
#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt {

// A text trimmed of white space and read as a decimal number ("+" and exponents allowed).
std::optional<double> body_read_decimal(std::string_view text);

// Bool 0 or 1, a Number as it is, a Str read by `body_read_decimal`; otherwise (other kinds,
// unreadable text, past the end) `def`.
double body_arg_number(const Args& args, std::size_t i, double def);

// An index: as `body_arg_number` with no default; none for a negative number, NaN or nothing
// readable; truncated toward zero, numbers of 2^64 and above giving the largest index.
std::optional<std::uint64_t> body_arg_index(const Args& args, std::size_t i);

// The display text of the first argument; empty when there is none.
std::string value_text_opt(const Args& args);

// A whole number that is not an index (a mode, a wave kind): truncated, NaN 0, saturating.
std::int64_t body_arg_integer(const Args& args, std::size_t i, double def);

Value body_list_f32(std::span<const float> values);
Value body_list_u32(std::span<const std::uint32_t> values);
Value body_list_numbers(std::initializer_list<double> values);
Value body_list_texts(std::span<const std::string> texts);

// Replaces the status message by the outcome's text; Number 1 for success, 0 for failure.
Value body_store_message(body::BodyState& st, const Result<std::string>& outcome);

// What a stepped run's begin answers: its step count with "<n> steps" as the message, or -1 with
// the failure's text.
Value body_run_started(body::BodyState& st, const Result<std::uint64_t>& total);

// What a stepped run's step answers: [steps done, steps in all].
Value body_run_progress(std::pair<std::uint64_t, std::uint64_t> done_total);

}  // namespace zunt
