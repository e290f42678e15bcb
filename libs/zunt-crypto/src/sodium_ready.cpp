// libsodium's one-time start (sodium_init is safe to call from several threads).
#include "sodium_ready.hpp"

#include <sodium.h>

#include "zunt/common/failure.hpp"

namespace zunt::crypto {

void sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) invariant_failed("libsodium could not start");
}

}  // namespace zunt::crypto
