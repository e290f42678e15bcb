// The network families: the line network, zunttp, SSH. Installed in this order.
#include "builtins/registry.hpp"
#include "builtins/subsystems.hpp"

namespace zunt {

void install_network_subsystem(BuiltinTable& t) {
    install_net_builtins(t);
    install_zunttp_builtins(t);
    install_ssh_builtins(t);
}

}  // namespace zunt
