#pragma once
// Registration of top-level items into the runtime state, and loading of the modules that `use`
// items name. Nothing is evaluated here: bindings are stored for `run_script` to evaluate once
// every item, of the entry script and of all its modules, is known.

#include <optional>
#include <string_view>

#include "zunt/common/result.hpp"
#include "zunt/common/symbol.hpp"
#include "parser/ast.hpp"
#include "runtime/interp.hpp"

namespace zunt {

// Enters one item under the name prefix ("" at the top of the entry script; parts joined with
// "::"). Takes the item by value: bodies and expressions move into the tables.
Result<void> register_item(Interp& st, std::string_view prefix, Item item);

// Finds, parses and registers the module that a `use` item names, once per file: a module that
// was loaded before (also under another path text or alias) is skipped, which ends cycles.
Result<void> load_module(Interp& st, std::string_view path, std::optional<Sym> alias,
                         std::string_view prefix);

}  // namespace zunt
