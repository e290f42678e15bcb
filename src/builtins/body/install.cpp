// The body family: every "body_" name.
#include "builtins/registry.hpp"
#include "builtins/subsystems.hpp"

namespace zunt {

void install_body_subsystem(BuiltinTable& t) {
    install_body_builtins(t);
}

}  // namespace zunt
