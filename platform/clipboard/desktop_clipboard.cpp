// Which clipboard the desktop has, and the Wayland one through wl-clipboard's programs.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/clipboard/text_clipboard.hpp"
#include "platform/process/child_process.hpp"

namespace zunt::platform {

namespace {

bool is_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The longest text taken from wl-paste, and how long it may stay silent.
constexpr std::size_t kMostPasted = std::size_t{64} << 20;
constexpr int kPatienceMs = 5000;

class WaylandClipboard final : public TextClipboard {
  public:
    bool set(std::string_view text) override {
        // The text goes through standard input: an argument would show in every process list.
        auto child = ChildProcess::start({"wl-copy", "--type", "text/plain;charset=utf-8"},
                                         ChildOutput::Null, ChildOutput::Null, ChildInput::Pipe);
        if (!child) return false;
        const bool written = (*child)->write_stdin(text);
        (*child)->close_stdin();
        auto exit = (*child)->wait();  // wl-copy goes on serving from a child of its own
        return written && exit && exit->success();
    }

    std::optional<ClipboardText> get() override {
        auto child =
            ChildProcess::start({"wl-paste", "--no-newline"}, ChildOutput::Pipe, ChildOutput::Null);
        if (!child) return std::nullopt;
        std::string out;
        const int fd = (*child)->stdout_fd();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            const int r = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return std::nullopt;  // silent too long: the handle ends the child
            char buf[65536];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            if (out.size() + static_cast<std::size_t>(n) > kMostPasted) return std::nullopt;
            out.append(buf, static_cast<std::size_t>(n));
        }
        (*child)->close_stdout();
        auto exit = (*child)->wait();
        if (!exit || !exit->success()) return std::nullopt;  // an empty clipboard, or no text
        return ClipboardText{std::move(out), false};
    }
};

}  // namespace

std::unique_ptr<TextClipboard> open_wayland_clipboard() {
    return std::make_unique<WaylandClipboard>();
}

std::unique_ptr<TextClipboard> open_desktop_clipboard() {
    if (is_set("WAYLAND_DISPLAY")) return open_wayland_clipboard();
    if (is_set("DISPLAY")) return open_x11_clipboard();
    return nullptr;
}

}  // namespace zunt::platform
