#pragma once
// Test helper: the seeded random stream (SHAKE128 of the seed text, read on) as a ByteSource, so
// keys, nonces and whole records repeat from run to run and can be frozen as regression values.

#include <string_view>

#include "zunt/crypto/byte_source.hpp"
#include "zunt/crypto/random_source.hpp"

namespace zunt::crypto::test_input {

class SeededSource final : public ByteSource {
  public:
    explicit SeededSource(std::string_view seed) : stream_(seed) {}
    void fill(std::span<std::uint8_t> out) override { stream_.fill(out); }

  private:
    SeededRandom stream_;
};

}  // namespace zunt::crypto::test_input
