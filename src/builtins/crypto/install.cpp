// The crypto families: signatures, digests, hybrid keys, fingerprints. Installed in this order.
#include "builtins/registry.hpp"
#include "builtins/subsystems.hpp"

namespace zunt {

void install_crypto_subsystem(BuiltinTable& t) {
    install_crypto_builtins(t);
    install_crypto_hash_builtins(t);
    install_hybrid_builtins(t);
    install_fingerprint_builtins(t);
}

}  // namespace zunt
