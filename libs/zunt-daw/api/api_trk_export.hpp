#pragma once
// Inside the script API: `daw_trk_export`, the tracker family's module export. The family's
// dispatcher hands it the call's arguments: a folder, a file stem, a list of formats by extension
// ("xm, .IT,mod") and an option text ("rpb=4;roots=6;seg=8;title=Demo"). The project is
// snapshotted under the engine lock and rendered on an engine of the request's own, so playback
// goes on meanwhile; every format of one request shares the rendered notes.

#include <span>
#include <string_view>

#include "interchange/tracker_convert.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// Reads "key=value;..." items: trimmed keys matched exactly, the later of two items winning;
// unknown keys, items without "=" and unreadable values leave the defaults.
TrackerExportOptions tracker_export_options(std::string_view text);

// The result: the file names written, then one text of report lines.
DawResult daw_trk_export_call(DawState& state, std::span<const DawValue> args);

}  // namespace zunt::daw
