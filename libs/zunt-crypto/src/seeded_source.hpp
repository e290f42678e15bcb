#pragma once
// Test helper: a seeded random source (SHAKE128 of the seed text, read on), so keys, nonces and
// whole records repeat from run to run and can be frozen as regression values. Stands in through
// the ByteSource interface wherever the operating system's source is used in a run.

#include <string_view>

#include "zunt/crypto/byte_source.hpp"
#include "zunt/crypto/keccak.hpp"

namespace zunt::crypto::test_input {

class SeededSource final : public ByteSource {
  public:
    explicit SeededSource(std::string_view seed) {
        xof_.absorb({reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()});
    }
    void fill(std::span<std::uint8_t> out) override { xof_.squeeze(out); }

  private:
    Shake128 xof_;
};

}  // namespace zunt::crypto::test_input
