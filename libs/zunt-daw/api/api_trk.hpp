#pragma once
// Inside the script API: the "daw_trk_" family, the project seen as tracker channels and pages
// (channels, length, a page of cells, a strip of velocities), one cell set or cleared, and
// tracker sheets printed as HTML and PDF.
//
// Every call first brings the tracker view up to date: under the engine lock it compares the
// project's edit count (the script side's revision plus the engine's own changes) with the one
// the kept view was built at, and when they differ it copies what a view needs and releases the
// lock before unrolling, sorting and laning the copy. The view is shared read-only, so a call
// keeps its own reference while a later one replaces it.

#include <memory>
#include <span>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

struct TrackerView;

DawResult daw_trk_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

// The view of the project as it is now, rebuilt when the project changed since the kept one.
std::shared_ptr<const TrackerView> tracker_view_current(DawState& state);

}  // namespace zunt::daw
