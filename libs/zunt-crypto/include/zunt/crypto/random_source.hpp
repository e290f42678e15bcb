#pragma once
// Public interface: where key generation, nonces and salts take their random bytes. By default
// that is the operating system's source (getrandom), and a failure of that source is a broken
// invariant: nothing can go on safely without randomness, so it ends the run through the failure
// hook rather than giving a result a caller might ignore. A test makes the bytes repeatable by
// placing a `SeededRandom` over its thread for a scope; other threads keep the system's source.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "zunt/crypto/keccak.hpp"

namespace zunt::crypto {

// A deterministic stream: the SHAKE128 output of the seed, read on from call to call. The seed
// "" gives the stream that begins 7f 9c 2b a4 (SHAKE128 of no input).
class SeededRandom {
  public:
    explicit SeededRandom(std::span<const std::uint8_t> seed);
    explicit SeededRandom(std::string_view seed = {});
    void fill(std::span<std::uint8_t> out) { stream_.squeeze(out); }

  private:
    Shake128 stream_;
};

// Fills `out` from the seeded stream in place over this thread, else from the operating system.
void random_bytes(std::span<std::uint8_t> out);

// While alive, `random_bytes` on the thread that made it reads from `source` (which must outlive
// it). Scopes nest; the innermost one wins.
class RandomSeedScope {
  public:
    explicit RandomSeedScope(SeededRandom& source);
    ~RandomSeedScope();
    RandomSeedScope(const RandomSeedScope&) = delete;
    RandomSeedScope& operator=(const RandomSeedScope&) = delete;

  private:
    SeededRandom* outer_;
};

}  // namespace zunt::crypto
