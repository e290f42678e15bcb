#pragma once
// Child processes: an outside program started from an argument vector (never through a shell),
// with the null device or a pipe from us as its standard input and each output either piped to us
// or sent to the null device. The handle knows whether the child has been reaped: once it has, its
// process id may already name another process, so signals go out only while the child is known to
// be ours (exited children stay zombies, and so keep their id, until the handle reaps them).
//
// The child runs in a process group of its own, so that a signal also reaches what it started
// itself and no grandchild keeps our pipes open after the child is gone. Every descriptor we make
// is close-on-exec: a child started on another thread never inherits our pipe ends.

#include <sys/types.h>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zunt::platform {

// Where one output of the child goes.
enum class ChildOutput { Null, Pipe };
// Where the child's standard input comes from.
enum class ChildInput { Null, Pipe };

// What a child gets besides its argument vector and streams.
struct ChildSetup {
    // When 0 or more: both standard output and standard error are this open descriptor (a log
    // file the caller made), in place of the outputs `start` is given.
    int output_fd = -1;
    // Variables set in the child's environment, over ours (a name we have is replaced).
    std::vector<std::pair<std::string, std::string>> environment;
    // The child's working folder; empty: ours. A relative program path is found from it.
    std::string working_folder;
};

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
        const std::vector<std::string>& argv, ChildOutput out, ChildOutput err,
        ChildInput in = ChildInput::Null, const ChildSetup& setup = {});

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
    // The writing end of a piped input, -1 when not piped or closed; closing it ends the input.
    int stdin_fd() const { return in_fd_; }
    void close_stdin();
    // Writes all of `bytes` to the piped input (a reader that left fails the write, with
    // SIGPIPE ignored); false when it could not.
    bool write_stdin(std::string_view bytes);

    // Waits for the child to end and reaps it; later calls give the same answer at once. Safe
    // to call while another thread signals the child.
    std::expected<ChildExit, std::string> wait();
    // Whether the child has ended, without waiting: none while it runs, else how it ended (it is
    // then reaped, as by `wait`).
    std::expected<std::optional<ChildExit>, std::string> try_wait();

    // Sends `sig` to the child's process group while the child is not reaped; false once it has
    // been (nothing is sent) or when the system refuses.
    bool signal(int sig);
    bool reaped() const;
    // Whether the child has ended, asked without blocking and without reaping it (`wait` reaps
    // it at once then); a check that fails counts as still running.
    bool exited() const;

  private:
    ChildProcess(pid_t pid, int in_fd, int out_fd, int err_fd)
        : pid_(pid), in_fd_(in_fd), out_fd_(out_fd), err_fd_(err_fd) {}

    pid_t pid_;
    int in_fd_, out_fd_, err_fd_;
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

// A child run to its end with both outputs piped and read as they come, so that neither pipe can
// fill and stall it. Only the last `keep` bytes of each output are kept: a child that writes
// without end costs no more memory than that.
struct ChildCapture {
    std::string out;
    std::string err;
    ChildExit exit;
};
std::expected<ChildCapture, std::string> run_child_captured(const std::vector<std::string>& argv,
                                                            const ChildSetup& setup,
                                                            std::size_t keep);

}  // namespace zunt::platform
