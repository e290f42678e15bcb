// The workstation family: its bridge and store.
#include "builtins/registry.hpp"
#include "builtins/subsystems.hpp"

namespace zunt {

void install_workstation_subsystem(BuiltinTable& t) {
    install_daw_builtins(t);
}

}  // namespace zunt
