// X25519 and the operating system's random bytes, both from libsodium, initialised once.
#include "zunt/crypto/x25519.hpp"

#include <sodium.h>

#include <stdexcept>

#include "zunt/crypto/byte_source.hpp"

namespace zunt::crypto {

namespace {

void sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium failed to initialise");
}

class OsRandom final : public ByteSource {
  public:
    void fill(std::span<std::uint8_t> out) override {
        sodium_ready();
        randombytes_buf(out.data(), out.size());
    }
};

}  // namespace

ByteSource& os_random() {
    static OsRandom source;
    return source;
}

X25519Key x25519(const X25519Key& scalar, const X25519Key& u) {
    sodium_ready();
    X25519Key out{};
    // -1 means the result is all zeros; it is written all the same and kept.
    [[maybe_unused]] const int all_zero = crypto_scalarmult(out.data(), scalar.data(), u.data());
    return out;
}

X25519Key x25519_base(const X25519Key& scalar) {
    sodium_ready();
    X25519Key out{};
    [[maybe_unused]] const int rc = crypto_scalarmult_base(out.data(), scalar.data());
    return out;
}

}  // namespace zunt::crypto
