// The random source: getrandom(2) with a per-thread seeded stream in its place for tests.
#include "zunt/crypto/random_source.hpp"

#include <sys/random.h>

#include <cerrno>

#include "zunt/common/failure.hpp"

namespace zunt::crypto {

namespace {
// Not owned. Null means this thread uses the system's source.
thread_local SeededRandom* seeded = nullptr;
}

SeededRandom::SeededRandom(std::span<const std::uint8_t> seed) { stream_.absorb(seed); }

SeededRandom::SeededRandom(std::string_view seed)
    : SeededRandom(std::span(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size())) {}

void random_bytes(std::span<std::uint8_t> out) {
    if (seeded != nullptr) {
        seeded->fill(out);
        return;
    }
    std::size_t got = 0;
    while (got < out.size()) {
        // getrandom may return fewer bytes than asked for, so each round continues after those
        // already written. An interrupted call is tried again. Zero bytes count as failure, since
        // the loop would otherwise never end.
        const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) invariant_failed("the system's random source gave no bytes");
        got += static_cast<std::size_t>(n);
    }
}

// Scopes nest by saving the previous pointer. They must end in reverse order on the thread that
// opened them, and source must outlive its scope.
RandomSeedScope::RandomSeedScope(SeededRandom& source) : outer_(seeded) { seeded = &source; }

RandomSeedScope::~RandomSeedScope() { seeded = outer_; }

}  // namespace zunt::crypto
