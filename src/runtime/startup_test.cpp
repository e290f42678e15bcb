#include "runtime/startup.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/crash_report.hpp"

namespace zunt {
namespace {

// Recurses until the stack runs out; the frame is large so the guard is reached quickly, and
// used so the compiler cannot turn the recursion into a loop.
volatile bool g_keep_going = true;
[[gnu::noinline]] int overflow(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return (g_keep_going ? overflow(depth + 1) : 0) + frame[0];
}

TEST(CrashReportDeathTest, StackOverflowNamesTheMainThread) {
    EXPECT_DEATH(
        {
            process_setup();
            overflow(0);
        },
        "\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow");
}

TEST(CrashReportDeathTest, StackOverflowOnARegisteredThread) {
    EXPECT_DEATH(
        {
            install_crash_handlers();
            std::thread([] {
                register_thread("worker");
                overflow(0);
            }).join();
        },
        "thread 'worker' has overflowed its stack");
}

// A store through a null pointer that reaches the hardware: in a sanitizer build the check for
// undefined behaviour would otherwise stop the process first, with its own report.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void store_through_null() {
    volatile int* volatile p = nullptr;
    *p = 1;
}

TEST(CrashReportDeathTest, OtherFaultsAreReportedAsFaults) {
    EXPECT_DEATH(
        {
            process_setup();
            store_through_null();
        },
        "thread 'main' received SIGSEGV at address 0x0");
}

TEST(CrashReportDeathTest, UncaughtExceptionPrintsItsTextAndABacktrace) {
    EXPECT_DEATH(
        {
            setenv("ZUNT_BACKTRACE", "1", 1);
            install_crash_handlers();
            std::thread([] { throw std::logic_error("invariant broken"); }).join();
        },
        "panicked:\ninvariant broken\nstack backtrace:\n");
}

TEST(FatalExitDeathTest, WritesLogAndStandardErrorAndExitsWithOne) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "zunt-fatal-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path old = fs::current_path();
    fs::current_path(pattern);
    std::ofstream("zididuroded.log") << "an older, longer report";
    EXPECT_EXIT(fatal_exit("line one\nline two"), testing::ExitedWithCode(1),
                "^line one\nline two\n$");
    std::stringstream log;
    log << std::ifstream("zididuroded.log").rdbuf();
    EXPECT_EQ(log.str(), "line one\nline two");
    fs::current_path(old);
    fs::remove_all(pattern);
}

}  // namespace
}  // namespace zunt
