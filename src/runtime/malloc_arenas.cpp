/*
 * Turns the core count and the soft address-space limit into one arena bound and hands it to
 * mallopt, with the arithmetic kept apart from the system calls.
 */
#include "runtime/malloc_arenas.hpp"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>

namespace zunt {

namespace {

constexpr std::uint64_t kArenaReserve = std::uint64_t{64} << 20;  // glibc's HEAP_MAX_SIZE

}  // namespace

unsigned malloc_arena_bound(unsigned cores, std::optional<std::uint64_t> address_limit) {
    const unsigned bound = std::max(8u, 2 * std::max(1u, cores));
    if (!address_limit) return bound;
    // A limit of 1 GiB leaves a quarter of 256 MiB, so 4 arenas; under 256 MiB this gives 0, which
    // the clamp raises to 1.
    const std::uint64_t fit = *address_limit / 4 / kArenaReserve;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(fit, 1, bound));
}

void bound_malloc_arenas() {
    std::optional<std::uint64_t> address_limit;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        address_limit = limit.rlim_cur;
    const unsigned arenas = malloc_arena_bound(std::thread::hardware_concurrency(), address_limit);
    mallopt(M_ARENA_MAX, static_cast<int>(arenas));
}

}  // namespace zunt
