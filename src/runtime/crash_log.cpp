/*
 * Appends one record to the log file for a failure, by two routes that share the clock, the thread
 * name and the final append. An ordinary failure comes through the failure hook, where strings and
 * symbol names can be built, and then goes on to the hook that was there before. A memory fault
 * comes from inside the signal handler and is put together in a fixed stack buffer. Install this
 * after install_crash_handlers, which sets its own report only when no hook is present yet.
 */
#include "runtime/crash_log.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "runtime/crash_report.hpp"
#include "zunt/common/thread_name.hpp"

namespace zunt {
namespace {

FailureHook g_wrapped = nullptr;

long long now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // A negative time would become a huge number in add_number, which takes an unsigned value.
    return ts.tv_sec < 0 ? 0 : static_cast<long long>(ts.tv_sec);
}

const char* current_thread_name() {
    if (const char* whole = thread_name(); whole[0]) return whole;
    return ::getpid() == static_cast<pid_t>(::syscall(SYS_gettid)) ? "main" : "?";
}

void append_record(const char* text, std::size_t n) {
    // With O_APPEND the kernel seeks to the end and writes in one step, so a record must go out in
    // a single write.
    const int fd = ::open(kCrashLogName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t ignored = ::write(fd, text, n);
    ::close(fd);
}

void crash_log_hook(const FailureInfo& info) {
    void* frames[128];
    const int n = ::backtrace(frames, 128);
    std::string backtrace;
    if (char** symbols = ::backtrace_symbols(frames, n)) {
        for (int i = 0; i < n; ++i) {
            if (i > 0) backtrace += '\n';
            backtrace += symbols[i];
        }
        // One block holds both the pointers and the texts, so a single free releases everything.
        std::free(symbols);
    }
    const std::string record =
        crash_log_record(now_seconds(), current_thread_name(), info, backtrace);
    append_record(record.data(), record.size());
    if (g_wrapped) g_wrapped(info);
}

// A fixed buffer filled with async-signal-safe appends only.
struct SignalText {
    char data[8192];
    std::size_t size = 0;
    void add(const char* text) {
        for (; *text && size < sizeof data; ++text) data[size++] = *text;
    }
    // Digits come out lowest first and are copied backwards: 26 in base 16 yields 'a' then '1',
    // added as "1a". The base may be at most 16.
    void add_number(unsigned long long x, unsigned base) {
        char digits[24];
        std::size_t k = 0;
        do {
            digits[k++] = "0123456789abcdef"[x % base];
            x /= base;
        } while (x);
        while (k > 0 && size < sizeof data) data[size++] = digits[--k];
    }
};

// Frames stay raw addresses here because backtrace_symbols allocates memory.
void crash_log_fault(const char* what, std::uintptr_t address) {
    SignalText t;
    t.add("[");
    t.add_number(static_cast<unsigned long long>(now_seconds()), 10);
    t.add("] panic in thread '");
    t.add(current_thread_name());
    t.add("': panicked at ?:0:0:\n");
    t.add(what);
    t.add(" at address 0x");
    t.add_number(address, 16);
    t.add("\n");
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    for (int i = 0; i < n; ++i) {
        t.add(i > 0 ? "\n0x" : "0x");
        t.add_number(reinterpret_cast<std::uintptr_t>(frames[i]), 16);
    }
    t.add("\n\n");
    append_record(t.data, t.size);
}

}  // namespace

std::string crash_log_record(long long seconds, const char* thread, const FailureInfo& info,
                             const std::string& backtrace) {
    std::string description = fmt::format("panicked at {}:{}:{}", info.file, info.line, info.column);
    if (info.has_message) description += fmt::format(":\n{}", info.message);
    return fmt::format("[{}] panic in thread '{}': {}\n{}\n\n", seconds, thread, description,
                       backtrace);
}

void crash_log_install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The first backtrace loads the unwinder; done here, not in a signal handler.
        void* warm[4];
        ::backtrace(warm, 4);
        // Run twice, this would store crash_log_hook in g_wrapped, and the hook would call itself
        // without end.
        g_wrapped = set_failure_hook(crash_log_hook);
        set_fault_logger(crash_log_fault);
    });
}

}  // namespace zunt
