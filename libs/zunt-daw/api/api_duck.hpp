#pragma once
// Inside the script API: the dispatcher of the "daw_duck_" family (key-triggered ducking) and its
// reading of key lists.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_duck_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

// The keys of a keys text: items split at spaces, "," and ";", each a key or a range "a-b" (either
// order, both ends included); items that do not read and keys of 128 or more are skipped. Sorted,
// without duplicates.
std::vector<std::uint8_t> duck_keys_parse(std::string_view text);

}  // namespace zunt::daw
