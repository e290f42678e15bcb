#include "runtime/crash_report.hpp"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "zunt/common/failure.hpp"
#include "zunt/common/thread_name.hpp"

namespace zunt {
namespace {

// What the fault handler knows of its thread. Filled before any fault can happen; read inside
// the handler, where only async-signal-safe work is allowed (no allocation, no stdio).
struct ThreadGuard {
    std::uintptr_t lo = 0, hi = 0;  // fault addresses that mean the stack ran out
    char name[16] = {};
};
thread_local ThreadGuard t_guard;

std::atomic<FaultLogger> g_fault_logger{nullptr};

void write_all(const char* text, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(STDERR_FILENO, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}
void write_text(const char* text) {
    write_all(text, std::strlen(text));
}

const char* report_thread_name() {
    if (const char* whole = zunt::thread_name(); whole[0]) return whole;
    return t_guard.name[0] ? t_guard.name : "<unknown>";
}

void write_hex(std::uintptr_t x) {
    char buf[2 + 2 * sizeof x];
    char* p = buf + sizeof buf;
    do {
        *--p = "0123456789abcdef"[x & 0xF];
        x >>= 4;
    } while (x);
    *--p = 'x';
    *--p = '0';
    write_all(p, static_cast<std::size_t>(buf + sizeof buf - p));
}

void on_fault(int sig, siginfo_t* info, void*) {
    auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const bool overflow = addr >= t_guard.lo && addr < t_guard.hi;
    if (FaultLogger log = g_fault_logger.load())
        log(overflow ? "stack overflow" : sig == SIGBUS ? "SIGBUS" : "SIGSEGV", addr);
    if (addr >= t_guard.lo && addr < t_guard.hi) {
        write_text("\nthread '");
        write_text(report_thread_name());
        write_text("' has overflowed its stack\nfatal runtime error: stack overflow\n");
    } else {
        write_text("\nthread '");
        write_text(report_thread_name());
        write_text(sig == SIGBUS ? "' received SIGBUS at address "
                                 : "' received SIGSEGV at address ");
        write_hex(addr);
        write_text("\nfatal runtime error: memory fault\n");
    }
    std::abort();
}

// The runtime's own report of a failure: its text and, when ZUNT_BACKTRACE is "1", a backtrace.
void fatal_report(const FailureInfo& info) {
    std::string text = "\nthread '" + std::string(report_thread_name()) + "' panicked:\n" +
                       std::string(info.message) + "\n";
    write_all(text.data(), text.size());
    const char* bt = std::getenv("ZUNT_BACKTRACE");
    if (bt && std::strcmp(bt, "1") == 0) {
        void* frames[128];
        int n = ::backtrace(frames, 128);
        write_text("stack backtrace:\n");
        ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
    } else {
        write_text("note: run with `ZUNT_BACKTRACE=1` to display a backtrace\n");
    }
}

void on_terminate() {
    std::string text;
    FailureInfo info;
    if (std::exception_ptr e = std::current_exception()) {
        info = failure_info(e, text);
        if (!info.has_message) info.message = "unknown exception";
    } else {
        info.message = "terminate called without an active exception";
    }
    if (FailureHook hook = failure_hook())
        hook(info);
    else
        fatal_report(info);
    std::abort();
}

// The band of addresses around the lowest end of this thread's stack where an overflowing
// stack faults: the guard pages of a spawned thread, or the kernel's guard gap below the main
// thread's stack (whose bottom glibc derives from the stack size limit).
void compute_guard() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* addr = nullptr;
    std::size_t size = 0, guard = 0;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    auto bottom = reinterpret_cast<std::uintptr_t>(addr);
    std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    std::uintptr_t below = std::max<std::uintptr_t>(guard, 256 * page);
    t_guard.lo = bottom > below ? bottom - below : 0;
    t_guard.hi = bottom + std::max<std::uintptr_t>(guard, page);
}

// The handler must run somewhere when the thread's own stack is exhausted. Released when the
// thread ends.
struct AltStack {
    void* mem = nullptr;
    std::size_t len = 0;
    ~AltStack() {
        if (!mem) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(mem, len);
    }
};
thread_local AltStack t_alt_stack;

void install_alt_stack() {
    if (t_alt_stack.mem) return;
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
    // One guard page below, so an overflow of the handler itself cannot corrupt other memory.
    void* mem =
        mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return;
    mprotect(mem, page, PROT_NONE);
    stack_t ss{};
    ss.ss_sp = static_cast<char*>(mem) + page;
    ss.ss_size = size;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(mem, size + page);
        return;
    }
    t_alt_stack.mem = mem;
    t_alt_stack.len = size + page;
}

}  // namespace

void install_crash_handlers() {
    std::set_terminate(on_terminate);
    if (!failure_hook()) set_failure_hook(fatal_report);
    struct sigaction sa {};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, nullptr);
    sigaction(SIGBUS, &sa, nullptr);
}

void set_fault_logger(FaultLogger logger) {
    g_fault_logger.store(logger);
}

void register_thread(const char* name) {
    set_thread_name(name);
    std::strncpy(t_guard.name, name, sizeof t_guard.name - 1);
    pthread_setname_np(pthread_self(), t_guard.name);
    compute_guard();
    install_alt_stack();
}

}  // namespace zunt
