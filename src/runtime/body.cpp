// The procedural-body bridge. Bodies arrive with their own subsystem; until then no name is
// claimed here.
#include "runtime/bridges.hpp"

namespace zunt {

BridgeResult body_builtin_call(Interp&, std::string_view, Args&) {
    return std::nullopt;
}

}  // namespace zunt
