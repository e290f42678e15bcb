// The crash log: a failure on the workstation's render thread leaves a record and the usual
// report, and the process goes on; a working directory that takes no file leaves none.
#include "runtime/crash_log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/audio/fake_audio.hpp"
#include "runtime/crash_report.hpp"
#include "zunt/daw/audio_output.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt {
namespace {

namespace fs = std::filesystem;

// Fails as soon as it is asked for sound, so the failure starts on the render thread and not on
// the thread that runs the test.
class BrokenInstrument final : public daw::Instrument {
  public:
    void note_on_pan(std::uint8_t, float, float, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void render(std::span<float>) override { invariant_failed("render broke"); }
    std::vector<daw::Param> params() const override { return {}; }
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "broken"; }
};

// Opens an output on a fake device, breaks its engine and waits until the render thread is gone.
void break_the_render_thread() {
    // Declared before the output so that it is destroyed after it.
    platform::FakeAudio fake;
    auto out = daw::audio_engine_open({}, std::nullopt, fake);
    {
        // The render thread works on the engine under this lock, so the track is added while
        // holding it. The inner scope releases it before the wait below; otherwise the render
        // thread could not get as far as the broken instrument.
        std::lock_guard<std::mutex> hold(out->engine->lock);
        daw::testing::add_track(*out->engine, std::make_unique<BrokenInstrument>());
    }
    // The thread clears the flag once its failure is reported.
    for (int i = 0; i < 5000 && out->running->load(std::memory_order_acquire); ++i) {
        // Asking for more audio keeps the render thread rendering until it meets the instrument.
        // With 5000 rounds of 2 ms each, the loop gives up after some ten seconds and the next
        // check fails.
        fake.pull(4096);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(out->running->load());
    // The engine lock was freed by the unwinding.
    EXPECT_TRUE(out->engine->lock.try_lock());
    // A successful try_lock leaves this thread as the owner, so the lock is given back before the
    // output is torn down.
    out->engine->lock.unlock();
}

// The process id keeps test runs going on at the same time out of each other's directory.
std::string fmt_dir() {
    return "zunt-crashfault-" + std::to_string(::getpid());
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed match
// and not as an exception.
std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The block runs in a child process, so its change of directory and its hooks do not reach the
// other tests. Only the child's stderr is matched, which is why the log is copied there between
// two markers. Exit code 0 proves that the process outlived its render thread; 3 means that no
// directory could be made.
TEST(CrashLogDeathTest, ARenderThreadFailureIsLoggedAndReportedAndTheProcessGoesOn) {
    EXPECT_EXIT(
        {
            std::string dir = (fs::temp_directory_path() / "zunt-crashlog-XXXXXX").string();
            if (!mkdtemp(dir.data())) std::_Exit(3);
            fs::current_path(dir);
            install_crash_handlers();
            crash_log_install();
            crash_log_install();  // once only: a second wrap would write two records
            break_the_render_thread();
            std::fputs("--log--\n", stderr);
            std::fputs(read_all(kCrashLogName).c_str(), stderr);
            std::fputs("--end--\n", stderr);
            fs::current_path("/");
            fs::remove_all(dir);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "thread 'zunt-audio-render' panicked:\nrender broke\n(.|\n)*--log--\n"
        "\\[[0-9]+\\] panic in thread 'zunt-audio-render': panicked at "
        "[^\n]*crash_log_test.cpp:[0-9]+:[0-9]+:\nrender broke\n[^\n]+(\n[^\n]+)*\n\n--end--");
}

// The usual report must still appear: append_record gives up when the open fails, and the hook
// then goes on to the one it wrapped.
TEST(CrashLogDeathTest, AWorkingDirectoryThatTakesNoFileLeavesNoLog) {
    EXPECT_EXIT(
        {
            fs::current_path("/proc");  // refuses new files, even to root
            install_crash_handlers();
            crash_log_install();
            break_the_render_thread();
            std::fputs(fs::exists(kCrashLogName) ? "log written\n" : "no log\n", stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "panicked:\nrender broke\n(.|\n)*no log\n");
}

// The inner volatile keeps the store from being dropped, the outer one keeps the compiler from
// knowing that the pointer is null, and the attribute stops the sanitizer from stepping in before
// the real fault.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void fault_through_null() {
    volatile int* volatile p = nullptr;
    *p = 1;
}

TEST(CrashLogDeathTest, AMemoryFaultWritesItsRecordFromTheSignalHandler) {
    const fs::path dir = fs::temp_directory_path() / fmt_dir();
    fs::create_directories(dir);
    EXPECT_DEATH(
        {
            fs::current_path(dir);
            install_crash_handlers();
            register_thread("main");
            crash_log_install();
            fault_through_null();
        },
        "thread 'main' received SIGSEGV at address 0x0");
    // The child ends in abort and cannot tidy up, so the parent reads the log and removes the
    // directory.
    const std::string log = read_all(dir / kCrashLogName);
    fs::remove_all(dir);
    EXPECT_TRUE(log.starts_with("[")) << log;
    EXPECT_NE(log.find("] panic in thread 'main': panicked at ?:0:0:\nSIGSEGV at address 0x0\n0x"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with("\n\n")) << log;
}

TEST(CrashLog, RecordsWithAndWithoutAMessage) {
    FailureInfo info{
        .file = "a.cpp", .line = 7, .column = 3, .message = "bad", .has_message = true};
    EXPECT_EQ(crash_log_record(12, "main", info, "f1\nf2"),
              "[12] panic in thread 'main': panicked at a.cpp:7:3:\nbad\nf1\nf2\n\n");
    info.has_message = false;
    info.message = {};
    EXPECT_EQ(crash_log_record(0, "?", info, "f"),
              "[0] panic in thread '?': panicked at a.cpp:7:3\nf\n\n");
}

}  // namespace
}  // namespace zunt
