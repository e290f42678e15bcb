#pragma once
// Child processes: an outside program started from an argument vector (never through a shell),
// with the null device as its standard input and each output either piped to us or sent to the
// null device. The handle knows whether the child has been reaped: once it has, its process id
// may already name another process, so signals go out only while the child is known to be ours
// (exited children stay zombies, and so keep their id, until the handle reaps them).
//
// The child runs in a process group of its own, so that a signal also reaches what it started
// itself and no grandchild keeps our pipes open after the child is gone. Every descriptor we make
// is close-on-exec: a child started on another thread never inherits our pipe ends.

#include <sys/types.h>

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zunt::platform {

// Where one output of the child goes.
enum class ChildOutput { Null, Pipe };

// How a child ended.
struct ChildExit {
    bool exited = false;  // ended by exit (status valid), not by a signal
    int status = 0;       // exit status when exited
    int signal = 0;       // the signal that ended it otherwise
    bool success() const { return exited && status == 0; }
};

class ChildProcess {
  public:
    // Starts argv[0] (looked up in PATH when it has no slash) with argv as its arguments. The
    // error is the system's text for why it could not start (a missing or non-executable
    // program, a failed fork).
    static std::expected<std::unique_ptr<ChildProcess>, std::string> start(
        const std::vector<std::string>& argv, ChildOutput out, ChildOutput err);

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child not yet reaped is killed and reaped, so none outlives its handle as a zombie.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // The reading ends of the piped outputs, -1 when not piped or closed.
    int stdout_fd() const { return out_fd_; }
    int stderr_fd() const { return err_fd_; }
    void close_stdout();
    void close_stderr();

    // Waits for the child to end and reaps it; later calls give the same answer at once. Safe
    // to call while another thread signals the child.
    std::expected<ChildExit, std::string> wait();

    // Sends `sig` to the child's process group while the child is not reaped; false once it has
    // been (nothing is sent) or when the system refuses.
    bool signal(int sig);
    bool reaped() const;

  private:
    ChildProcess(pid_t pid, int out_fd, int err_fd) : pid_(pid), out_fd_(out_fd), err_fd_(err_fd) {}

    pid_t pid_;
    int out_fd_, err_fd_;
    mutable std::mutex mutex_;  // guards the reaped state against a signal sent meanwhile
    bool reaped_ = false;
    std::expected<ChildExit, std::string> exit_;
    std::mutex wait_mutex_;  // one waiter at a time
};

// A child run to its end: its standard output when piped, and how it ended.
struct ChildRun {
    std::string out;
    ChildExit exit;
};

// Starts argv with the given outputs, reads its standard output to the end when piped (the
// standard error is discarded) and waits for it. The error is the start's.
std::expected<ChildRun, std::string> run_child(const std::vector<std::string>& argv,
                                               ChildOutput out);

}  // namespace zunt::platform
