// X25519 from libsodium, and the byte source over the run's random bytes.
#include "zunt/crypto/x25519.hpp"

#include <sodium.h>

#include "sodium_ready.hpp"
#include "zunt/crypto/byte_source.hpp"
#include "zunt/crypto/random_source.hpp"

namespace zunt::crypto {

namespace {

// The system's source, or the seeded stream a test placed over this thread.
class OsRandom final : public ByteSource {
  public:
    void fill(std::span<std::uint8_t> out) override { random_bytes(out); }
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
