/*
 * Checks the arena arithmetic against a table of core counts and limits, without reading the
 * process's real limit or changing its allocator.
 */
#include "runtime/malloc_arenas.hpp"

#include <gtest/gtest.h>

namespace zunt {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(MallocArenas, TwoPerCoreAtLeastEightAndAQuarterOfALimit) {
    struct Case {
        unsigned cores;
        std::optional<std::uint64_t> limit;
        unsigned arenas;
    };
    for (const Case c : {
             // Without a limit only the cores decide: 8 give 16, while 2 and 0 end at the floor of
             // eight.
             Case{8, std::nullopt, 16},
             Case{2, std::nullopt, 8},
             Case{0, std::nullopt, 8},  // the core count unknown
             Case{64, std::nullopt, 128},
             Case{8, 4096 * kMiB, 16},  // a quarter holds all sixteen
             Case{8, 1024 * kMiB, 4},
             Case{8, 512 * kMiB, 2},
             Case{8, 200 * kMiB, 1},  // the main arena is always there
             Case{8, 0, 1},
             Case{8, ~std::uint64_t{0}, 16},
         }) {
        // A missing limit prints as 0 MiB, just as a limit of zero does.
        EXPECT_EQ(malloc_arena_bound(c.cores, c.limit), c.arenas)
            << c.cores << " cores, limit " << (c.limit ? *c.limit / kMiB : 0) << " MiB";
    }
}

}  // namespace
}  // namespace zunt
