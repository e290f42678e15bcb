#pragma once
// Bridges: the subsystems that claim whole families of names before the builtin table is asked.
// A bridge answers with a result, or with nothing when the name is not its own.

#include <optional>
#include <string_view>

#include "runtime/builtins.hpp"

namespace zunt {

using BridgeResult = std::optional<EvalResult>;

// The workstation: "daw_", "fs_", "dlg_", "st_" and "px_" names.
BridgeResult daw_runtime_call(Interp& st, std::string_view name, Args& args);
// Procedural bodies: "body_" names.
BridgeResult body_builtin_call(Interp& st, std::string_view name, Args& args);
// The 3D game layer: every "tm_", "coll_" and "pfx_" name (it never declines one).
EvalResult game3d_call(Interp& st, std::string_view name, Args& args);

}  // namespace zunt
