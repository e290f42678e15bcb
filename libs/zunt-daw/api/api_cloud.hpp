#pragma once
// Inside the script API: the dispatcher of the "daw_cloud_" family (sign-in, account, upload,
// the poll of the one request slot, and the project's lyric sheet), and the lyric gathering it
// reads the project with.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_cloud_dispatch(DawState& state, std::string_view name,
                             std::span<const DawValue> args);

// The upload's extra form fields from its fourth argument, [name1, value1, name2, value2, ...]:
// a pair whose name is not a text is skipped, a value is read as `arg_str` reads it, a lone last
// element is ignored; none when the argument is missing or not a list.
std::vector<std::pair<std::string, std::string>> cloud_upload_fields(
    std::span<const DawValue> args);

// (clip start in beats, lyric text trimmed of Unicode white space) for every clip whose trimmed
// lyric text is not empty, tracks in order and each track's clips in order. The caller holds the
// engine lock.
std::vector<std::pair<double, std::string>> clip_lyric_items(const Project& project);
// Stable ascending sort by start in the total order of doubles.
void lyric_items_sort(std::vector<std::pair<double, std::string>>& items);

}  // namespace zunt::daw
