#include "zunt/common/thread_start.hpp"

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "zunt/common/thread_locals.hpp"
#include "zunt/common/thread_name.hpp"

namespace zunt {
namespace {

std::size_t static_tls_bytes();

// What the new thread is started with, on the starting thread's stack: that thread waits until
// the new one has said whether it could make its thread-local data ready, and the new one touches
// nothing of it after saying so.
struct Launch {
    enum State : int { kWaiting, kRunning, kNoMemory };
    std::string_view name;
    void (*run)(void*);
    void* arg;
    bool fail_thread_locals;  // as if their memory could not be had (tests)
    std::atomic<int> state{kWaiting};
};

// With ZUNT_STACK_REPORT set, every thread started here tells on standard error how much of its
// stack it used at most: the free part is filled with a pattern at the start and read at the end.
// That is how the stack sizes of the servers' threads were measured.
bool stack_report_wanted() {
    static const bool wanted = std::getenv("ZUNT_STACK_REPORT") != nullptr;
    return wanted;
}

constexpr unsigned char kPaint = 0xa5;
constexpr std::size_t kPaintGap = 4096;  // left alone below the frame that paints

struct StackSpan {
    unsigned char* low = nullptr;
    unsigned char* high = nullptr;
};

StackSpan own_stack() {
    StackSpan span;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return span;
    void* address = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &address, &size) == 0) {
        span.low = static_cast<unsigned char*>(address);
        span.high = span.low + size;
    }
    pthread_attr_destroy(&attr);
    return span;
}

[[gnu::noinline]] void paint_free_stack(const StackSpan& span) {
    auto* here = static_cast<unsigned char*>(__builtin_frame_address(0));
    if (span.low == nullptr || here - kPaintGap <= span.low) return;
    std::memset(span.low, kPaint, static_cast<std::size_t>(here - kPaintGap - span.low));
}

void report_stack_use(const StackSpan& span, std::string_view name) {
    if (span.low == nullptr) return;
    const unsigned char* touched = span.low;
    while (touched < span.high && *touched == kPaint) ++touched;
    std::fprintf(stderr, "stack of %.*s: %zu of %zu bytes used (static tls %zu)\n",
                 static_cast<int>(name.size()), name.data(),
                 static_cast<std::size_t>(span.high - touched),
                 static_cast<std::size_t>(span.high - span.low), static_tls_bytes());
}

void* launched_thread_main(void* p) {
    auto* launch = static_cast<Launch*>(p);
    if (!launch->name.empty()) set_thread_name(launch->name);
    const bool ready = !launch->fail_thread_locals && prepare_thread_locals();
    void (*run)(void*) = launch->run;
    void* arg = launch->arg;
    const bool report = ready && stack_report_wanted();
    const std::string name = report ? std::string(launch->name) : std::string();
    launch->state.store(ready ? Launch::kRunning : Launch::kNoMemory);
    launch->state.notify_one();  // `launch` may be gone from here on
    if (!ready) return nullptr;
    StackSpan span;
    if (report) {
        span = own_stack();
        paint_free_stack(span);
    }
    run(arg);
    if (report) report_stack_use(span, name);
    return nullptr;
}

// The static thread-local storage of the program and the libraries loaded with it, which glibc
// places at the top of every thread's stack.
std::size_t static_tls_bytes() {
    static const std::size_t bytes = [] {
        std::size_t sum = 0;
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* data) {
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr)& h = info->dlpi_phdr[i];
                    if (h.p_type == PT_TLS)
                        *static_cast<std::size_t*>(data) += h.p_memsz + h.p_align;
                }
                return 0;
            },
            &sum);
        return sum;
    }();
    return bytes;
}

// The sanitizers' frames are several times larger than the optimised build's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kSanitizerStackFactor = 4;
#else
constexpr std::size_t kSanitizerStackFactor = 1;
#endif

std::size_t round_to_pages(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

struct InjectedFailures {
    std::mutex lock;
    std::string prefix;
    int count = 0;
    InjectedFailure where = InjectedFailure::Start;
};

InjectedFailures& injected() {
    static auto* failures = new InjectedFailures;
    return *failures;
}

std::atomic<bool> any_injected{false};

bool take_injected_failure(std::string_view name, InjectedFailure where) {
    if (!any_injected.load(std::memory_order_relaxed)) return false;
    InjectedFailures& f = injected();
    std::lock_guard guard(f.lock);
    if (f.count <= 0 || f.where != where || !name.starts_with(f.prefix)) return false;
    if (--f.count == 0) any_injected.store(false);
    return true;
}

std::string error_text(int code) {
    char buffer[128] = {};
    const char* text = strerror_r(code, buffer, sizeof buffer);  // GNU: may not use the buffer
    std::string out = text;
    if (!out.empty()) out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
    return out;
}

}  // namespace

namespace detail {

Result<pthread_t> start_raw_thread(std::string_view name, std::size_t stack_bytes, bool joinable,
                                   void (*run)(void*), void* arg) {
    if (take_injected_failure(name, InjectedFailure::Start)) return fail(error_text(EAGAIN));
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return fail(error_text(rc));
    int rc = pthread_attr_setstacksize(&attr, thread_stack_size(stack_bytes));
    if (rc == 0 && !joinable) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    Launch launch{name, run, arg, take_injected_failure(name, InjectedFailure::ThreadLocals)};
    if (rc == 0) rc = pthread_create(&thread, &attr, launched_thread_main, &launch);
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(error_text(rc));
    launch.state.wait(Launch::kWaiting);
    if (launch.state.load() == Launch::kNoMemory) {
        if (joinable) pthread_join(thread, nullptr);
        return fail("no memory for its thread-local data");
    }
    return thread;
}

void join_raw_thread(pthread_t handle) {
    pthread_join(handle, nullptr);
}

}  // namespace detail

std::size_t thread_stack_size(std::size_t stack_bytes) {
    const auto least = static_cast<std::size_t>(sysconf(_SC_THREAD_STACK_MIN));
    return round_to_pages(
        std::max(stack_bytes * kSanitizerStackFactor + static_tls_bytes(), least));
}

void fail_thread_starts_for_tests(std::string name_prefix, int count, InjectedFailure where) {
    InjectedFailures& f = injected();
    std::lock_guard guard(f.lock);
    f.prefix = std::move(name_prefix);
    f.count = count;
    f.where = where;
    any_injected.store(count > 0);
}

// At most one line a second, so a flood of connections cannot flood the log; the lines held back
// are counted in the next one.
void log_thread_start_failure(std::string_view what, std::string_view why) {
    using Clock = std::chrono::steady_clock;
    static std::mutex lock;
    static Clock::time_point last{};
    static long held_back = 0;
    std::lock_guard guard(lock);
    const Clock::time_point now = Clock::now();
    if (last != Clock::time_point{} && now - last < std::chrono::seconds(1)) {
        ++held_back;
        return;
    }
    last = now;
    std::string line =
        std::string(what) + " ended: no thread could be started (" + std::string(why) + ")";
    if (held_back > 0) line += " (and " + std::to_string(held_back) + " more since the last)";
    held_back = 0;
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace zunt
