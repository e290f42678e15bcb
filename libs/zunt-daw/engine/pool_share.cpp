// The pool share: a flag per thread, the parts on offer to runners between chunks, and the pair
// of tasks.
#include "zunt/daw/pool_share.hpp"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <array>
#include <atomic>
#include <thread>

#include "denormals.hpp"

namespace zunt::daw {

namespace {

thread_local bool sharing = false;

// A part on offer, and how many threads are looking at it: a helper counts itself in before it
// reads the offer, so once the offer is taken back and the count is seen at zero, no thread can
// still be running it. A few at once, for renders that split side by side.
struct Offer {
    void (*fn)(const void*);
    const void* context;
};
struct Board {
    std::atomic<const Offer*> offer{nullptr};
    std::atomic<int> looking{0};
};
std::array<Board, 4> boards;

}  // namespace

bool pool_share_allowed() {
    return sharing;
}

PoolShareScope::PoolShareScope() : was_(sharing) {
    sharing = true;
}

PoolShareScope::~PoolShareScope() {
    sharing = was_;
}

void pool_share_help() {
    for (Board& board : boards) {
        if (board.offer.load(std::memory_order_relaxed) == nullptr) continue;
        board.looking.fetch_add(1);
        if (const Offer* offer = board.offer.load()) offer->fn(offer->context);
        board.looking.fetch_sub(1);
    }
}

void detail::run_beside(void (*other)(const void*), const void* other_context,
                        void (*own)(const void*), const void* own_context) {
    const Offer offer{other, other_context};
    Board* posted = nullptr;
    for (Board& board : boards) {
        const Offer* none = nullptr;
        if (board.offer.compare_exchange_strong(none, &offer)) {
            posted = &board;
            break;
        }
    }
    tbb::this_task_arena::isolate([&] {
        tbb::task_group group;
        group.run([&] {
            const detail::DenormalsFlushed flushed;
            other(other_context);
        });
        own(own_context);
        if (posted) {
            posted->offer.store(nullptr);
            while (posted->looking.load() > 0) std::this_thread::yield();
        }
        group.wait();
    });
}

}  // namespace zunt::daw
