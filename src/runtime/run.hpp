#pragma once
// One script run, from source text to its end: parse, build the runtime state, register the
// items (and the modules they use), evaluate the global bindings, find the entry and run it.

#include <string>
#include <string_view>

#include "zunt/common/result.hpp"

namespace zunt {

// Ok when the entry finished; otherwise the finished report text (localised, possibly coloured)
// for the fatal reporter. `module_folder` is where `use` looks for the entry script's modules.
Result<void> run_script(std::string_view source, std::string_view module_folder);

}  // namespace zunt
