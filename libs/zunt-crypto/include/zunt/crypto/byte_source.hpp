#pragma once
// Public interface: where the key exchange and the record cipher take their random bytes. In a
// run that is the operating system's source (through libsodium, which ends the process if the
// source fails, as an unrecoverable internal error must); a test passes a seeded source instead,
// so records and keys repeat and can be frozen as regression values.

#include <cstdint>
#include <span>

namespace zunt::crypto {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual void fill(std::span<std::uint8_t> out) = 0;
};

// The operating system's random source.
ByteSource& os_random();

}  // namespace zunt::crypto
