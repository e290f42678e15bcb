/*
 * Runs real programs such as `sh`, `printf`, `wc` and `sleep` through the child handle and
 * compares their output, exit status and signals. Most tests follow the same path: start a child,
 * read its pipe until end of file, then wait, so the pipe is drained before the wait blocks. Where
 * a test needs a child that is surely still running, the child blocks on a piped input, and
 * closing that input lets it end. Polling loops and the signal test carry a ten-second limit, so a
 * broken wait or signal shows up as a failed check.
 */
#include "platform/process/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zunt::platform {
namespace {

// Reads until end of file or an error. A pipe reports end of file only once every process holding
// its writing end has closed it, so on a child's output this also waits for whatever the child
// started.
std::string read_all(int fd) {
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    // Quotes, spaces, a glob and a variable would all be changed by a shell.
    const std::vector<std::string> argv = {"printf", "[%s]", "a b", "'q'", "*", "$HOME", ""};
    // `printf` reuses its format for each remaining argument, so the five arguments after it give
    // five bracketed pieces. The closing `[]` shows that an empty argument is passed on and not
    // dropped.
    auto run = run_child(argv, ChildOutput::Pipe);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->out, "[a b]['q'][*][$HOME][]");
    EXPECT_TRUE(run->exit.success());
}

TEST(ChildProcess, StandardInputIsTheNullDeviceAndOutputsArePipedApart) {
    auto child = ChildProcess::start({"sh", "-c", "cat; echo out; echo err >&2; exit 3"},
                                     ChildOutput::Pipe, ChildOutput::Pipe);
    ASSERT_TRUE(child) << child.error();
    // `cat` ends at once because the null device has no bytes, so it adds nothing before "out".
    // Reading one pipe to its end before the other works here because the four bytes on standard
    // error fit in the pipe's buffer.
    EXPECT_EQ(read_all((*child)->stdout_fd()), "out\n");
    EXPECT_EQ(read_all((*child)->stderr_fd()), "err\n");
    auto exit = (*child)->wait();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->status, 3);
    EXPECT_FALSE(exit->success());
}

TEST(ChildProcess, APipedInputReachesTheChildUntilClosed) {
    auto child = ChildProcess::start({"sh", "-c", "wc -c; cat"}, ChildOutput::Pipe,
                                     ChildOutput::Null, ChildInput::Pipe);
    ASSERT_TRUE(child) << child.error();
    const std::string text(100000, 'x');  // more than a pipe holds: the writes wait for the reader
    // `wc -c` consumes input while it counts but prints only at end of input, so the child cannot
    // block on its output during this write. The `cat` after it finds the input already ended and
    // adds nothing to the count.
    EXPECT_TRUE((*child)->write_stdin(text));
    (*child)->close_stdin();
    // The descriptor is forgotten on close, since its number may be reused for another file. A
    // late write therefore has to fail without touching any descriptor.
    EXPECT_EQ((*child)->stdin_fd(), -1);
    EXPECT_FALSE((*child)->write_stdin("late"));
    EXPECT_EQ(read_all((*child)->stdout_fd()), "100000\n");
    ASSERT_TRUE((*child)->wait());
}

TEST(ChildProcess, AMissingProgramGivesTheSystemText) {
    // Covers three lookups: a path with a slash that is used directly, a bare name searched for in
    // PATH, and an empty name. Failing to execute must come back from `start` itself, not as a
    // child that exits later.
    for (const char* program : {"/nonexistent/zunt-child", "zunt-no-such-program-anywhere", ""}) {
        auto child = ChildProcess::start({program}, ChildOutput::Pipe, ChildOutput::Null);
        ASSERT_FALSE(child) << program;
        EXPECT_EQ(child.error(), "No such file or directory") << program;
    }
    // An empty vector has no argv[0] to start. Only the failure is checked, not its text.
    EXPECT_FALSE(ChildProcess::start({}, ChildOutput::Null, ChildOutput::Null));
}

TEST(ChildProcess, SignalsReachTheWholeGroupOnlyUntilTheChildIsReaped) {
    // The grandchild holds the pipe too: the read ends only when both are gone.
    auto child = ChildProcess::start({"sh", "-c", "sleep 30 & exec sleep 30"}, ChildOutput::Pipe,
                                     ChildOutput::Null);
    ASSERT_TRUE(child);
    // `exec` replaces the shell with the second `sleep`, so the direct child is itself a sleeper
    // and the first `sleep` is the grandchild in the same group.
    ChildProcess& c = **child;
    EXPECT_FALSE(c.reaped());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.signal(SIGTERM));
    EXPECT_EQ(read_all(c.stdout_fd()), "");
    // Both sleeps last 30 seconds, so an end of file within 10 shows that the signal ended them.
    // Had only the direct child received it, the grandchild would have held the pipe open for the
    // full time.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    auto exit = c.wait();
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->exited);
    EXPECT_EQ(exit->signal, SIGTERM);
    EXPECT_TRUE(c.reaped());
    // Its id may now be another process's: nothing is sent, and waiting again answers the same.
    EXPECT_FALSE(c.signal(SIGTERM));
    // The process can be reaped only once, so this answer has to come from the stored result.
    auto again = c.wait();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->signal, SIGTERM);
}

TEST(ChildProcess, AnExitedChildIsSignalledHarmlesslyUntilReaped) {
    auto child = ChildProcess::start({"true"}, ChildOutput::Pipe, ChildOutput::Null);
    ASSERT_TRUE(child);
    // End of file shows only that the child's output is closed, which happens during its exit. The
    // pause that follows gives it time to become a zombie before the signal is sent.
    EXPECT_EQ(read_all((*child)->stdout_fd()), "");
    ::usleep(50000);
    // A zombie still owns its id: the signal goes to it and changes nothing.
    (*child)->signal(SIGTERM);
    // The result must still be a normal exit with status 0, not an end by SIGTERM.
    auto exit = (*child)->wait();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->success());
}

TEST(ChildProcess, ALogFileTakesBothStreamsInTheGivenFolderAndEnvironment) {
    // `mkdtemp` writes the chosen name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/zunt-child-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/log";
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::setenv("ZUNT_CHILD_KEPT", "ours", 1);
    ::setenv("ZUNT_CHILD_SET", "old", 1);
    ChildSetup setup;
    setup.output_fd = fd;
    // One variable is inherited, one replaced and one added, so the echo prints "ours new 1" only
    // if the list is merged over our environment.
    setup.environment = {{"ZUNT_CHILD_SET", "new"}, {"ZUNT_CHILD_ADDED", "1"}};
    setup.working_folder = dir;
    // Piped outputs are asked for, but the log takes them; the program is found from the folder.
    ASSERT_EQ(::symlink("/bin/sh", (std::string(dir) + "/shell").c_str()), 0);
    auto child = ChildProcess::start(
        {"./shell", "-c",
         "echo $ZUNT_CHILD_KEPT $ZUNT_CHILD_SET $ZUNT_CHILD_ADDED; pwd; echo err >&2; cat"},
        ChildOutput::Pipe, ChildOutput::Pipe, ChildInput::Null, setup);
    ::close(fd);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ((*child)->stdout_fd(), -1);
    // No pipe is there to tell when the output is complete, so the child must have ended before
    // the log is read.
    ASSERT_TRUE((*child)->wait());
    const int in = ::open(log.c_str(), O_RDONLY);
    // The lines keep the order in which they were written because both streams share one open file
    // and its offset. The final `cat` reads the null device and adds nothing.
    EXPECT_EQ(read_all(in), "ours new 1\n" + std::string(dir) + "\nerr\n");
    ::close(in);
    ::unlink((std::string(dir) + "/shell").c_str());
    ::unlink(log.c_str());
    ::rmdir(dir);
    ::unsetenv("ZUNT_CHILD_KEPT");
    ::unsetenv("ZUNT_CHILD_SET");
}

TEST(ChildProcess, AnExitCheckNeverWaits) {
    // `read x` blocks while we hold the input open, so the first check is sure to find the child
    // running. Closing the input makes `read` fail, and the shell goes on to `exit 4`.
    auto child = ChildProcess::start({"sh", "-c", "read x; exit 4"}, ChildOutput::Null,
                                     ChildOutput::Null, ChildInput::Pipe);
    ASSERT_TRUE(child);
    auto running = (*child)->try_wait();
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->has_value());
    (*child)->close_stdin();
    const auto t0 = std::chrono::steady_clock::now();
    std::optional<ChildExit> ended;
    while (!ended && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
        auto got = (*child)->try_wait();
        // Two layers are told apart here: an error in the outer value means the check itself
        // failed, while an empty inner value means the child is still running.
        ASSERT_TRUE(got);
        ended = *got;
        if (!ended) ::usleep(2000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, 4);
    EXPECT_TRUE((*child)->reaped());
    // The polling above has already reaped the child, so this call must repeat the stored status.
    auto again = (*child)->try_wait();
    ASSERT_TRUE(again && *again);
    EXPECT_EQ((*again)->status, 4);
}

TEST(ChildProcess, ExitedAsksWithoutWaitingOrReaping) {
    auto child = ChildProcess::start({"sh", "-c", "read x; exit 3"}, ChildOutput::Null,
                                     ChildOutput::Null, ChildInput::Pipe);
    ASSERT_TRUE(child);
    EXPECT_FALSE((*child)->exited());
    (*child)->close_stdin();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(*child)->exited() && std::chrono::steady_clock::now() < until) ::usleep(1000);
    // The child is now a zombie: it has ended, but its status is still there for `wait` to
    // collect. The answer stays true after the reaping as well, as the last check shows.
    EXPECT_TRUE((*child)->exited());
    EXPECT_FALSE((*child)->reaped());
    auto exit = (*child)->wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->status, 3);
    EXPECT_TRUE((*child)->exited());
}

TEST(ChildProcess, ACapturedRunReadsBothOutputsAsTheyComeAndKeepsTheirTails) {
    // Each output is far more than a pipe holds and written alternately: a reader that waited
    // for one output to end before reading the other would stall with the child.
    const std::string script =
        "i=0; while [ $i -lt 3000 ]; do echo o$i; echo e$i >&2; i=$((i+1)); done; "
        "printf last-out; printf 'last\\r\\nerr' >&2; exit 5";
    ChildSetup setup;
    setup.working_folder = "/";
    auto run = run_child_captured({"sh", "-c", script + "; pwd"}, setup, 16);
    ASSERT_TRUE(run) << run.error();
    // Exactly 16 bytes: a line break, "e2999", a line break, "last", the two bytes of "\r\n" and
    // "err". The carriage return shows that output is kept byte for byte.
    EXPECT_EQ(run->err, "\ne2999\nlast\r\nerr");
    // Again 16 bytes: the cut falls inside "o2998", leaving its "8" and line break (2), then
    // "o2999" with its line break (6) and "last-out" (8).
    EXPECT_EQ(run->out, "8\no2999\nlast-out");  // `pwd` never runs after exit
    EXPECT_EQ(run->exit.status, 5);
    auto in_folder = run_child_captured({"pwd"}, setup, 100);
    ASSERT_TRUE(in_folder);
    // Output shorter than the limit comes back whole.
    EXPECT_EQ(in_folder->out, "/\n");
    EXPECT_EQ(run_child_captured({"/nonexistent/x"}, {}, 10).error(), "No such file or directory");
}

}  // namespace
}  // namespace zunt::platform
