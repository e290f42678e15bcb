#pragma once
// The MuseScore score editor: where it may be installed (Windows program folders, macOS bundles,
// the usual Linux paths and the search path, which Debian's "mscore3" and "musescore3" end), and
// starting it on a score that it then edits by itself. Nothing is cached: every call searches.

#include <optional>
#include <string>
#include <vector>

namespace zunt::daw {

// Every candidate, in the order they are tried.
std::vector<std::string> musescore_candidates();
// The first candidate that is a regular file (links followed).
std::optional<std::string> find_musescore();

// The outcome of opening a score: whether the editor started, and the status line saying so.
struct EditorLaunch {
    bool started = false;
    std::string status;
};
// Starts the editor on the absolute path of `score` (a name beginning "-" would read as an
// option) with the null device for its standard streams; a thread of its own reaps it.
EditorLaunch musescore_open(const std::string& score);

}  // namespace zunt::daw
