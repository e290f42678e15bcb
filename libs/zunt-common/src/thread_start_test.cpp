#include "zunt/common/thread_start.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "zunt/common/thread_name.hpp"

namespace zunt {
namespace {

// What a started thread saw of itself: its name and the size of its stack.
struct Seen {
    std::string name;
    std::size_t stack = 0;
};

Seen look_at_self() {
    Seen seen{thread_name(), 0};
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &seen.stack);
        pthread_attr_destroy(&attr);
    }
    return seen;
}

TEST(ThreadStart, TheThreadHasItsNameAndAtLeastTheStackAsked) {
    for (const std::size_t asked : {std::size_t{64} << 10, std::size_t{1} << 20}) {
        std::promise<Seen> seen;
        auto thread =
            start_joinable("zunt-test-seen", asked, [&seen] { seen.set_value(look_at_self()); });
        ASSERT_TRUE(thread) << thread.error();
        const Seen got = seen.get_future().get();
        thread->join();
        EXPECT_EQ(got.name, "zunt-test-seen");
        EXPECT_GE(got.stack, asked);
        // The size asked, not the default; glibc may hand a thread the cached stack of one that
        // ended, when that is at most four times as large.
        EXPECT_LE(got.stack, 4 * thread_stack_size(asked));
    }
}

TEST(ThreadStart, ADetachedThreadRunsAndReleasesItsBody) {
    auto owned = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owned;
    std::promise<int> ran;
    ASSERT_TRUE(start_detached("zunt-test-detached", 64 << 10,
                               [owned = std::move(owned), &ran] { ran.set_value(*owned); }));
    EXPECT_EQ(ran.get_future().get(), 7);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watch.expired() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(watch.expired()) << "the thread let its body go when it ended";
}

// A start that fails, whether injected or for a stack no system can give, is a value, and the body
// with all it owns is gone by the time the caller sees it.
TEST(ThreadStart, AFailedStartIsAValueAndDropsTheBody) {
    struct Case {
        const char* name;
        std::size_t stack;
        std::optional<InjectedFailure> inject;
        bool joinable;
    };
    for (const Case c : {
             Case{"zunt-test-injected", 64 << 10, InjectedFailure::Start, true},
             Case{"zunt-test-huge", std::size_t{1} << 50, std::nullopt, true},
             // In the new thread: it ends unjoined or is joined, the body dropped all the same.
             Case{"zunt-test-injected-tls", 64 << 10, InjectedFailure::ThreadLocals, true},
             Case{"zunt-test-injected-tls", 64 << 10, InjectedFailure::ThreadLocals, false},
         }) {
        if (c.inject) fail_thread_starts_for_tests("zunt-test-inj", 1, *c.inject);
        auto owned = std::make_shared<int>(1);
        std::weak_ptr<int> watch = owned;
        std::atomic<bool> ran{false};
        auto body = [owned = std::move(owned), &ran] { ran = true; };
        Result<void> started;
        if (c.joinable) {
            auto thread = start_joinable(c.name, c.stack, std::move(body));
            if (!thread) started = fail(thread.error());
        } else {
            started = start_detached(c.name, c.stack, std::move(body));
        }
        ASSERT_FALSE(started) << c.name;
        EXPECT_FALSE(started.error().empty());
        EXPECT_TRUE(watch.expired()) << c.name;
        EXPECT_FALSE(ran.load());
    }
    // The injected failure was used up: the same name starts again.
    auto again = start_joinable("zunt-test-injected", 64 << 10, [] {});
    EXPECT_TRUE(again);
}

// Whether this thread has its block of the fixture library's thread-local data.
bool has_fixture_block() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (std::string_view(info->dlpi_name).ends_with("libzunt_thread_locals_fixture.so"))
                *static_cast<bool*>(data) = info->dlpi_tls_data != nullptr;
            return 0;
        },
        &found);
    return found;
}

// glibc makes the block of a library loaded at run time on the thread's first use, and ends the
// process when it cannot; the kit's threads have it before their body runs.
TEST(ThreadStart, TheThreadLocalDataOfLoadedLibrariesIsReadyBeforeTheBody) {
    void* library = dlopen(ZUNT_THREAD_LOCALS_FIXTURE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto* value = reinterpret_cast<int* (*)()>(dlsym(library, "zunt_thread_locals_fixture_value"));
    ASSERT_NE(value, nullptr);
    bool plain = true;
    std::thread([&plain] { plain = has_fixture_block(); }).join();
    EXPECT_FALSE(plain) << "glibc makes it on first use";
    bool kit = false;
    int seen = 0;
    auto thread = start_joinable("zunt-test-tls", 64 << 10, [&] {
        kit = has_fixture_block();
        seen = *value();
    });
    ASSERT_TRUE(thread) << thread.error();
    thread->join();
    EXPECT_TRUE(kit);
    EXPECT_EQ(seen, 7);
}

TEST(ThreadStart, InjectedFailuresHitOnlyTheirNamesAndCount) {
    fail_thread_starts_for_tests("zunt-test-a", 2);
    EXPECT_TRUE(start_joinable("zunt-test-b", 64 << 10, [] {}));
    EXPECT_FALSE(start_joinable("zunt-test-a1", 64 << 10, [] {}));
    EXPECT_FALSE(start_joinable("zunt-test-a2", 64 << 10, [] {}));
    EXPECT_TRUE(start_joinable("zunt-test-a3", 64 << 10, [] {}));
    fail_thread_starts_for_tests("zunt-test-a", 5);
    fail_thread_starts_for_tests("", 0);
    EXPECT_TRUE(start_joinable("zunt-test-a4", 64 << 10, [] {}));
}

TEST(ThreadStart, AJoinableThreadMovedOntoAnotherJoinsTheFirst) {
    std::atomic<int> ended{0};
    auto first = start_joinable("zunt-test-1", 64 << 10, [&] { ++ended; });
    auto second = start_joinable("zunt-test-2", 64 << 10, [&] { ++ended; });
    ASSERT_TRUE(first && second);
    JoinableThread held = std::move(*first);
    EXPECT_FALSE(first->joinable());
    held = std::move(*second);  // joins the first
    EXPECT_GE(ended.load(), 1);
    held.join();
    EXPECT_EQ(ended.load(), 2);
    EXPECT_FALSE(held.joinable());
}

}  // namespace
}  // namespace zunt
