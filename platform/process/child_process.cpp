/*
 * Starts child processes, connects their standard streams to pipes, the null device or a given
 * descriptor, and collects how they end. `start` gathers the spawn actions, spawns, and hands this
 * side's pipe ends to a `ChildProcess`, whose destructor closes them and kills and reaps a child
 * not yet reaped. Waiting first sees the end without reaping, then reaps under the lock that
 * `signal` takes, so a signal cannot reach a reused process id. The run functions go through the
 * whole cycle and read the output to its end before they wait, because a child blocked on a full
 * pipe never exits.
 */
#include "platform/process/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

extern char** environ;

namespace zunt::platform {

namespace {

std::string system_text(int err) {
    return std::system_category().message(err);
}

// Takes the descriptor by reference and leaves -1, so closing twice does nothing.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The spawn's file actions and attributes, released however the start ends.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    // A copy would release the same actions and attributes twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Points descriptor `target` of the child at the write end of a new pipe (its read end in
// `read_fd`) or at the null device. Gives the system error number, 0 on success.
int route_output(SpawnSetup& s, ChildOutput how, int target, int& read_fd, int& write_fd) {
    // The child opens the null device itself, so no descriptor arises here and `read_fd` stays -1.
    if (how == ChildOutput::Null)
        return posix_spawn_file_actions_addopen(&s.actions, target, "/dev/null", O_WRONLY, 0);
    int ends[2];
    // Both ends close on exec, but the copy that dup2 makes at `target` does not, so the child's
    // program keeps only that one.
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    // The ends are handed out before the last step can fail, so the caller's clean-up also closes
    // them in that case.
    read_fd = ends[0];
    write_fd = ends[1];
    return posix_spawn_file_actions_adddup2(&s.actions, write_fd, target);
}

// Our environment with `added` set over it, as NAME=value texts.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& added) {
    std::vector<std::string> out;
    // An empty result tells `start` to pass on our own environment as it is.
    if (added.empty()) return out;
    for (char** v = environ; v && *v; ++v) {
        const std::string_view entry(*v);
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool replaced =
            std::ranges::any_of(added, [&](const auto& a) { return a.first == name; });
        // Skipping the names that `added` sets avoids two entries for one name: HOME=/a with
        // HOME=/b added leaves only HOME=/b.
        if (!replaced) out.emplace_back(entry);
    }
    for (const auto& [name, value] : added) out.push_back(name + "=" + value);
    return out;
}

}  // namespace

std::expected<std::unique_ptr<ChildProcess>, std::string> ChildProcess::start(
    const std::vector<std::string>& argv, ChildOutput out, ChildOutput err, ChildInput in,
    const ChildSetup& setup) {
    if (argv.empty()) return std::unexpected(system_text(ENOENT));
    SpawnSetup s;
    int in_read = -1, in_write = -1;
    int out_read = -1, out_write = -1, err_read = -1, err_write = -1;
    // Serves each failure after this point. Ends not yet opened are still -1 and are skipped.
    auto give_up = [&](int e) {
        close_fd(in_read);
        close_fd(in_write);
        close_fd(out_read);
        close_fd(out_write);
        close_fd(err_read);
        close_fd(err_write);
        return std::unexpected(system_text(e));
    };
    // Holds the first error; the steps below run only while it is 0, so a later success cannot
    // hide it.
    int e = 0;
    if (in == ChildInput::Null) {
        e = posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    } else {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return give_up(errno);
        in_read = ends[0];
        in_write = ends[1];
        e = posix_spawn_file_actions_adddup2(&s.actions, in_read, 0);
    }
    // One descriptor takes both output streams, and `out` and `err` are then ignored. It stays the
    // caller's: it is not closed here, and there is no read end to give back.
    if (setup.output_fd >= 0) {
        if (e == 0) e = posix_spawn_file_actions_adddup2(&s.actions, setup.output_fd, 1);
        if (e == 0) e = posix_spawn_file_actions_adddup2(&s.actions, setup.output_fd, 2);
    } else {
        if (e == 0) e = route_output(s, out, 1, out_read, out_write);
        if (e == 0) e = route_output(s, err, 2, err_read, err_write);
    }
    // The change of folder happens in the child, so this process, whose folder all its threads
    // share, stays where it is.
    if (e == 0 && !setup.working_folder.empty())
        e = posix_spawn_file_actions_addchdir_np(&s.actions, setup.working_folder.c_str());
    if (e != 0) return give_up(e);

    // A group of its own; default dispositions and an empty mask whatever this process uses.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so a child of a process that ignores SIGPIPE would
    // ignore it too without this.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setflags(
        &s.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // 0 makes a new group whose id is the child's own process id; `signal` relies on this when it
    // uses the negative id.
    posix_spawnattr_setpgroup(&s.attr, 0);
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &defaults);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The list must end with a null pointer. The pointers refer to the strings in `argv`, which
    // outlive the spawn.
    args.push_back(nullptr);
    // `env` points into these strings, so they have to live until the spawn returns.
    const std::vector<std::string> env_texts = child_environment(setup.environment);
    std::vector<char*> env;
    env.reserve(env_texts.size() + 1);
    for (const std::string& v : env_texts) env.push_back(const_cast<char*>(v.c_str()));
    env.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value, not errno. A program name without a slash is looked up
    // along PATH.
    e = posix_spawnp(&pid, args[0], &s.actions, &s.attr, args.data(),
                     setup.environment.empty() ? environ : env.data());
    if (e != 0) return give_up(e);
    // The child's ends must be closed here. With `out_write` still open in this process, reading
    // the output would never reach its end.
    close_fd(in_read);
    close_fd(out_write);
    close_fd(err_write);
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, in_write, out_read, err_read));
}

ChildProcess::~ChildProcess() {
    close_stdin();
    close_stdout();
    close_stderr();
    // A child still running is killed first, as `wait` would otherwise block until it ended by
    // itself. The wait is needed so that no zombie stays behind.
    if (!reaped()) {
        signal(SIGKILL);
        (void)wait();
    }
}

void ChildProcess::close_stdin() {
    close_fd(in_fd_);
}

bool ChildProcess::write_stdin(std::string_view bytes) {
    while (!bytes.empty() && in_fd_ >= 0) {
        const ssize_t n = ::write(in_fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // False when stdin was closed with bytes left over; an empty text succeeds even on a closed
    // stdin.
    return bytes.empty();
}

void ChildProcess::close_stdout() {
    close_fd(out_fd_);
}

void ChildProcess::close_stderr() {
    close_fd(err_fd_);
}

bool ChildProcess::reaped() const {
    std::lock_guard lock(mutex_);
    return reaped_;
}

bool ChildProcess::exited() const {
    std::lock_guard lock(mutex_);
    if (reaped_) return true;
    siginfo_t info{};
    // WNOWAIT leaves the exit status for `wait` to collect. With WNOHANG the call also succeeds
    // while the child runs, and `si_pid` then stays 0.
    const int r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    return r == 0 && info.si_pid == pid_;
}

bool ChildProcess::signal(int sig) {
    std::lock_guard lock(mutex_);
    if (reaped_) return false;
    // The whole group gets the signal, including processes the child has started in it. If that
    // fails, the child alone is tried.
    return ::kill(-pid_, sig) == 0 || ::kill(pid_, sig) == 0;
}

std::expected<ChildExit, std::string> ChildProcess::wait() {
    // One thread waits at a time, and a later one finds the stored result. `mutex_` is not held
    // during the blocking wait, so `signal` can still end the child. Take this lock before
    // `mutex_`, never after it.
    std::lock_guard waiting(wait_mutex_);
    {
        std::lock_guard lock(mutex_);
        if (reaped_) return exit_;
    }
    // Wait for the end without reaping: the id stays the child's while a signal may still be
    // sent; it is given up only under the lock that `signal` takes.
    siginfo_t info{};
    int r;
    do r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    while (r != 0 && errno == EINTR);
    // Saved before the lock is taken, since errno may change on the way.
    const int wait_error = r != 0 ? errno : 0;

    std::lock_guard lock(mutex_);
    // Set even when waiting failed: `signal` then refuses to send, and later waits return the
    // stored error.
    reaped_ = true;
    if (wait_error != 0) {
        exit_ = std::unexpected(system_text(wait_error));
        return exit_;
    }
    int status = 0;
    pid_t got;
    do got = ::waitpid(pid_, &status, 0);
    while (got < 0 && errno == EINTR);
    if (got != pid_) {
        exit_ = std::unexpected(system_text(errno));
    } else {
        ChildExit x;
        x.exited = WIFEXITED(status);
        // An exit with code 3 gives status 3 and signal 0; a kill by SIGKILL gives `exited` false,
        // status 0 and signal 9.
        x.status = x.exited ? WEXITSTATUS(status) : 0;
        x.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        exit_ = x;
    }
    return exit_;
}

std::expected<std::optional<ChildExit>, std::string> ChildProcess::try_wait() {
    {
        // The lock ends with this block because `wait`, called below, takes it again.
        std::lock_guard lock(mutex_);
        if (reaped_) {
            if (!exit_) return std::unexpected(exit_.error());
            return std::optional<ChildExit>(*exit_);
        }
    }
    siginfo_t info{};
    int r;
    do r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    while (r != 0 && errno == EINTR);
    if (r != 0) return std::unexpected(system_text(errno));
    // The call succeeded but named no process, so the child is still running.
    if (info.si_pid == 0) return std::optional<ChildExit>();
    // The child has already ended, so this collects the status without a long block.
    auto exit = wait();
    if (!exit) return std::unexpected(std::move(exit.error()));
    return std::optional<ChildExit>(*exit);
}

std::expected<ChildRun, std::string> run_child(const std::vector<std::string>& argv,
                                               ChildOutput out) {
    // With errors sent to the null device there is only one output pipe, so a plain blocking read
    // is enough.
    auto child = ChildProcess::start(argv, out, ChildOutput::Null);
    if (!child) return std::unexpected(std::move(child.error()));
    ChildRun run;
    if (const int fd = (*child)->stdout_fd(); fd >= 0) {
        char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // The end comes once each holder of the write end has closed it, including processes
            // the child started. A read error also stops the loop and keeps what was read so far.
            if (n <= 0) break;
            run.out.append(buf, static_cast<std::size_t>(n));
        }
        (*child)->close_stdout();
    }
    auto exit = (*child)->wait();
    if (!exit) return std::unexpected(std::move(exit.error()));
    run.exit = *exit;
    return run;
}

namespace {

// Appends `n` bytes to `to`, dropping its oldest bytes past `keep`.
void keep_tail(std::string& to, const char* bytes, std::size_t n, std::size_t keep) {
    // The new bytes alone fill the limit, so only their last `keep` remain: with 10 bytes and a
    // limit of 4, copying starts at byte 6.
    if (n >= keep) {
        to.assign(bytes + (n - keep), keep);
        return;
    }
    // Makes just enough room: 5 bytes held, 3 arriving and a limit of 6 drop the oldest 2.
    if (to.size() + n > keep) to.erase(0, to.size() + n - keep);
    to.append(bytes, n);
}

}  // namespace

std::expected<ChildCapture, std::string> run_child_captured(const std::vector<std::string>& argv,
                                                            const ChildSetup& setup,
                                                            std::size_t keep) {
    auto child =
        ChildProcess::start(argv, ChildOutput::Pipe, ChildOutput::Pipe, ChildInput::Null, setup);
    if (!child) return std::unexpected(std::move(child.error()));
    ChildProcess& c = **child;
    ChildCapture run;
    char buf[8192];
    // Both pipes are watched together. Reading one to its end first could leave the child blocked
    // on the other once that was full.
    while (c.stdout_fd() >= 0 || c.stderr_fd() >= 0) {
        // A stream already closed gives -1 here, which `poll` skips with `revents` 0.
        pollfd fds[2] = {{c.stdout_fd(), POLLIN, 0}, {c.stderr_fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up may come alone, and the read
            // then returns 0 and closes the stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                if (i == 0)
                    c.close_stdout();
                else
                    c.close_stderr();
                continue;
            }
            keep_tail(i == 0 ? run.out : run.err, buf, static_cast<std::size_t>(n), keep);
        }
    }
    // These matter when `poll` failed and the loop stopped early: with the read ends closed, the
    // child cannot stay blocked on a full pipe while we wait.
    c.close_stdout();
    c.close_stderr();
    auto exit = c.wait();
    if (!exit) return std::unexpected(std::move(exit.error()));
    run.exit = *exit;
    return run;
}

}  // namespace zunt::platform
