#pragma once
// The guess that a display name belongs to a percussion sound. Tracker modules and workstation
// projects never mark their drums, so the tracker import (a percussive flag on each track) and the
// tracker export (one sign of a drum kit) both ask this one test: the name, lower-cased with the
// full Unicode mapping, holds one of a fixed list of drum words anywhere, whole word or not ("hat"
// in "What now" counts). It answers yes or no and picks no drum key.

#include <span>
#include <string_view>

namespace zunt::daw {

// The drum words in the order they are tried.
std::span<const std::string_view> drum_words();

bool name_is_drum(std::string_view name);

}  // namespace zunt::daw
