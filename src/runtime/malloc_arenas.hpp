#pragma once
// How many malloc arenas the process may have. glibc gives each thread that allocates an arena of
// its own, up to eight per core, and each arena reserves 64 MiB of address space: the network
// servers' hundreds of connection threads would reserve gigabytes (all of a 4 GiB address-space
// limit after some 60 connections). Two per core, at least eight, still give the render's pool
// threads arenas of their own: the render and interpreter benchmarks did not move
// (docs/ARCHITECTURE.md, "Connection threads"). Under an address-space limit the arenas reserve
// at most a quarter of it (at least the main one), so threads, their stacks and the heap keep the
// rest: at 1 GiB fourteen arenas had taken 896 MiB, and thread-local data or a request then found
// none left.

#include <cstdint>
#include <optional>

namespace zunt {

// The bound for `cores` cores and the process's address-space limit in bytes (none: unlimited).
unsigned malloc_arena_bound(unsigned cores, std::optional<std::uint64_t> address_limit);

// Sets the bound for this machine and the current limit; once, at start, before other threads.
void bound_malloc_arenas();

}  // namespace zunt
