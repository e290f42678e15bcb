#include "zunt/daw/pool_share.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zunt::daw {
namespace {

TEST(PoolShare, OnlyAScopeAllowsSharing) {
    EXPECT_FALSE(pool_share_allowed());
    {
        const PoolShareScope outer;
        EXPECT_TRUE(pool_share_allowed());
        {
            const PoolShareScope inner;
            EXPECT_TRUE(pool_share_allowed());
        }
        EXPECT_TRUE(pool_share_allowed());
        std::thread([] { EXPECT_FALSE(pool_share_allowed()); }).join();
    }
    EXPECT_FALSE(pool_share_allowed());
}

TEST(PoolShare, AHelperRunsTheOfferAndTheOwnerWaitsForItToLeave) {
    // An arena of one thread: no pool thread can take the part, only the helper thread that
    // looks for offers as a runner does between chunks. The owner returns at once; run_beside
    // must still wait until the helper is out of the part.
    std::atomic<bool> stop{false}, inside{false}, done{false};
    std::atomic<int> calls{0};
    std::thread helper([&] {
        while (!stop) pool_share_help();
    });
    const auto other = [&] {
        ++calls;
        if (std::this_thread::get_id() == helper.get_id() && !done.exchange(true)) {
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            inside = false;
        }
    };
    const auto own = [&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!inside && !done && std::chrono::steady_clock::now() < give_up)
            std::this_thread::yield();
    };
    tbb::task_arena one(1);
    one.execute([&] { run_beside(other, own); });
    EXPECT_TRUE(done);
    EXPECT_FALSE(inside);
    const int after = calls;
    stop = true;
    helper.join();
    pool_share_help();  // the offer was taken back
    EXPECT_EQ(calls, after);
}

}  // namespace
}  // namespace zunt::daw
