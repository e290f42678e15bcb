#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clipboard/text_clipboard.hpp"
#include "platform/process/child_process.hpp"

namespace zunt::platform {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_script(const fs::path& p, const std::string& body) {
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), 0755);
}

// Fake wl-copy and wl-paste first on PATH, recording what they were given. SIGPIPE is ignored,
// as the program ignores it: a fake that exits at once may leave before the text is written, and
// the write must then fail, not end the test program.
class WaylandFakes : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zunt-clip-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        old_path_ = std::getenv("PATH");
        ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
        old_pipe_handler_ = std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        std::signal(SIGPIPE, old_pipe_handler_);
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string old_path_;
    void (*old_pipe_handler_)(int) = SIG_DFL;
};

TEST_F(WaylandFakes, CopyHandsTheTextOnStandardInputWithItsType) {
    write_script(dir_ / "wl-copy",
                 "for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$(dirname \"$0\")/args\"; done\n"
                 "cat > \"$(dirname \"$0\")/text\"\n");
    auto clipboard = open_wayland_clipboard();
    const std::string text = "-n h\xC3\xA9llo\nline two";  // a leading "-" is no option on stdin
    EXPECT_TRUE(clipboard->set(text));
    EXPECT_EQ(slurp(dir_ / "args"), "[--type][text/plain;charset=utf-8]");
    EXPECT_EQ(slurp(dir_ / "text"), text);
    write_script(dir_ / "wl-copy", "exit 1\n");
    EXPECT_FALSE(clipboard->set("x"));
}

TEST_F(WaylandFakes, PasteGivesTheBytesAsSentAndFailsOnAnError) {
    write_script(dir_ / "wl-paste",
                 "for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$(dirname \"$0\")/args\"; done\n"
                 "printf 'a\\377b'\n");
    auto clipboard = open_wayland_clipboard();
    auto got = clipboard->get();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes,
              "a\xFF"
              "b");
    EXPECT_FALSE(got->latin1);
    EXPECT_EQ(slurp(dir_ / "args"), "[--no-newline]");
    write_script(dir_ / "wl-paste", "echo 'No selection' >&2; exit 1\n");
    EXPECT_FALSE(clipboard->get());
}

TEST(DesktopClipboard, NoneWithoutADisplay) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    const std::string keep_w = wayland ? wayland : "", keep_x = x11 ? x11 : "";
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DISPLAY");
    EXPECT_EQ(open_desktop_clipboard(), nullptr);
    EXPECT_EQ(open_x11_clipboard(":97"), nullptr);  // a display that is not there
    if (wayland) ::setenv("WAYLAND_DISPLAY", keep_w.c_str(), 1);
    if (x11) ::setenv("DISPLAY", keep_x.c_str(), 1);
}

// On a real X server (run under xvfb-run).
class X11Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    }
};

TEST_F(X11Clipboard, ATextSetStaysServedAfterTheCallAndOtherClientsReadIt) {
    auto ours = open_x11_clipboard();
    ASSERT_NE(ours, nullptr);
    ASSERT_TRUE(ours->set("h\xC3\xA9llo"));
    // Another client (another connection) reads it as UTF-8, and as Latin-1 where it asks so.
    auto other = open_x11_clipboard();
    auto got = other->get();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, "h\xC3\xA9llo");
    auto xclip =
        run_child({"xclip", "-o", "-selection", "clipboard", "-t", "STRING"}, ChildOutput::Pipe);
    ASSERT_TRUE(xclip);
    EXPECT_EQ(xclip->out, "h\xE9llo");
}

TEST_F(X11Clipboard, LargeTextsGoInChunksBothWays) {
    std::string big;
    for (int i = 0; big.size() < 1'000'000; ++i) big += std::to_string(i) + ' ';
    auto ours = open_x11_clipboard();
    ASSERT_TRUE(ours->set(big));
    auto got = open_x11_clipboard()->get();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes.size(), big.size());
    EXPECT_TRUE(got->bytes == big);
    // An independent client reads our chunks, and we read its.
    auto xclip = run_child({"xclip", "-o", "-selection", "clipboard"}, ChildOutput::Pipe);
    ASSERT_TRUE(xclip);
    EXPECT_TRUE(xclip->out == big) << xclip->out.size();
    auto writer = ChildProcess::start({"xclip", "-i", "-selection", "clipboard", "-loops", "1"},
                                      ChildOutput::Null, ChildOutput::Null, ChildInput::Pipe);
    ASSERT_TRUE(writer);
    const std::string theirs = big + "from xclip";
    ASSERT_TRUE((*writer)->write_stdin(theirs));
    (*writer)->close_stdin();
    // It serves one paste ("-loops 1") once it has taken the clipboard.
    bool read = false;
    for (int i = 0; i < 100 && !read; ++i) {
        read = ours->get().value_or(ClipboardText{}).bytes == theirs;
        if (!read) ::usleep(20000);
    }
    EXPECT_TRUE(read);
}

TEST_F(X11Clipboard, AnotherOwnerTakesTheClipboardOver) {
    auto first = open_x11_clipboard();
    auto second = open_x11_clipboard();
    ASSERT_TRUE(first->set("one"));
    ASSERT_TRUE(second->set("two"));
    auto got = first->get();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, "two");
    first.reset();  // the owner that lost the clipboard goes without disturbing the new one
    EXPECT_EQ(second->get()->bytes, "two");
}

}  // namespace
}  // namespace zunt::platform
