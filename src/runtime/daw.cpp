// The workstation bridge. The workstation arrives with its own subsystem; until then no name is
// claimed here and calls go on to the builtin table.
#include "runtime/bridges.hpp"

namespace zunt {

BridgeResult daw_runtime_call(Interp&, std::string_view, Args&) {
    return std::nullopt;
}

}  // namespace zunt
