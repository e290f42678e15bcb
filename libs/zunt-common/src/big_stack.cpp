/*
 * Runs a function on a new thread whose stack has the asked size and waits for it to end, so
 * callers see an ordinary blocking call; when no such thread can be had, the function runs on the
 * caller's own stack.
 */
#include "zunt/common/big_stack.hpp"

#include <pthread.h>

namespace zunt {
namespace {

struct Start {
    void (*body)(void*);
    void* arg;
};

void* thread_main(void* p) {
    auto* s = static_cast<Start*>(p);
    s->body(s->arg);
    return nullptr;
}

}  // namespace

void run_with_stack(std::size_t bytes, void (*body)(void*), void* arg) {
    Start start{body, arg};
    pthread_attr_t attr;
    pthread_t thread;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
        started = pthread_attr_setstacksize(&attr, bytes) == 0 &&
                  pthread_create(&thread, &attr, thread_main, &start) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        body(arg);
        return;
    }
    // `start` lives in this frame and the thread reads it, so the frame may not be left before the
    // join.
    pthread_join(thread, nullptr);
}

}  // namespace zunt
