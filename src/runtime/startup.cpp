#include "runtime/startup.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "runtime/crash_report.hpp"
#include "runtime/heap_pages.hpp"
#include "runtime/malloc_arenas.hpp"
#include "runtime/run.hpp"
#include "runtime/text_file.hpp"

namespace zunt {
namespace {

constexpr const char* kEntryScript = "zunt/main.zunt";
constexpr const char* kLogFile = "zididuroded.log";

// A closed 0, 1 or 2 would be taken by the next file we open, and prints would land in it.
void reopen_closed_std_fds() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd < 0) std::abort();
        if (null_fd != fd) {
            if (dup2(null_fd, fd) < 0) std::abort();
            ::close(null_fd);
        }
    }
}

// Relative paths (the script, modules, assets, the log) resolve beside the executable, wherever
// it was started from. Any failure keeps the current folder.
void change_to_exe_folder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    std::filesystem::path folder = exe.parent_path();
    if (folder.empty()) return;
    if (::chdir(folder.c_str()) != 0) return;
}

bool write_fd(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

void process_setup() {
    // Scripts grow lists and texts by doubling: keep large freed blocks in the process for reuse
    // instead of mapping fresh (zero-filled, page-faulting) memory for each growth step.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    bound_malloc_arenas();
    heap_pages_setup();
    reopen_closed_std_fds();
    signal(SIGPIPE, SIG_IGN);
    install_crash_handlers();
    register_thread("main");
}

int start_up() {
    change_to_exe_folder();
    Result<std::string> source = read_text_file(kEntryScript);
    if (!source) {
        fatal_exit(fmt::format(
            "cannot read {}: {} (keep the exe next to its zunt, assets and instruments folders)",
            kEntryScript, source.error()));
    }
    // From here on every crash report carries a backtrace.
    if (::setenv("ZUNT_BACKTRACE", "1", 1) != 0) {
        throw std::runtime_error("cannot set ZUNT_BACKTRACE: " + os_error_text(errno));
    }
    Result<void> run = run_script(*source, "zunt");
    if (!run) fatal_exit(run.error());
    return 0;
}

void fatal_exit(std::string_view message) {
    int log = ::open(kLogFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (log >= 0) {
        write_fd(log, message);  // a log that cannot be written is no reason to stay silent
        ::close(log);
    }
    if (!write_fd(STDERR_FILENO, std::string(message) + "\n")) {
        throw std::runtime_error("failed printing to stderr: " + os_error_text(errno));
    }
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace zunt
