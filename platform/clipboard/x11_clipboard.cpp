// The X11 clipboard. A text set here lives in its owner: a hidden window on a connection of its
// own, whose thread answers other clients' requests (the list of targets, UTF8_STRING and STRING;
// texts above one chunk go by INCR, chunk after chunk as the requestor deletes each) until another
// client takes the clipboard or the object goes. Reading asks the owner for UTF8_STRING, then
// STRING, on a short-lived connection, and gives up after a few seconds of silence.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clipboard/text_clipboard.hpp"
#include "platform/window/x11_api.hpp"
#include "platform/window/x11_errors.hpp"

namespace zunt::platform {

namespace {

using namespace x11;
using Clock = std::chrono::steady_clock;

// What one property write carries at most; longer texts go by INCR.
constexpr std::size_t kChunk = 64 * 1024;
// The longest text read from another program.
constexpr std::size_t kMostRead = std::size_t{64} << 20;
// How long a reader waits for each answer of the owner.
constexpr std::chrono::milliseconds kPatience{3000};

struct Atoms {
    Atom clipboard, targets, utf8, incr, property;
};

Atoms intern(const Api& api, Display* d) {
    return {api.intern_atom(d, "CLIPBOARD", 0), api.intern_atom(d, "TARGETS", 0),
            api.intern_atom(d, "UTF8_STRING", 0), api.intern_atom(d, "INCR", 0),
            api.intern_atom(d, "ZUNT_CLIPBOARD", 0)};
}

// A hidden window of our own on the display, which receives property changes.
WindowId hidden_window(const Api& api, Display* d) {
    const int screen = api.default_screen(d);
    const WindowId w = api.create_simple_window(d, api.root_window(d, screen), 0, 0, 1, 1, 0, 0, 0);
    api.select_input(d, w, kPropertyChangeMask);
    return w;
}

// Waits until the display has an event or the deadline passes; false at the deadline.
bool wait_readable(const Api& api, Display* d, Clock::time_point deadline, int also = -1) {
    for (;;) {
        if (api.pending(d) > 0) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{api.connection_number(d), POLLIN, 0}, {also, POLLIN, 0}};
        const int r = ::poll(fds, also >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (r < 0 && errno != EINTR) return false;
        if (also >= 0 && (fds[1].revents & POLLIN)) return true;
    }
}

// The text as Latin-1 for STRING requests: characters past U+00FF become "?".
std::string latin1_of(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t len = b < 0x80 ? 1 : b >> 5 == 6 ? 2 : b >> 4 == 14 ? 3 : b >> 3 == 30 ? 4 : 1;
        if (i + len > utf8.size()) len = 1;
        if (len == 1)
            out += b < 0x80 ? static_cast<char>(b) : '?';
        else if (len == 2 && b <= 0xC3)
            out += static_cast<char>(((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
        else
            out += '?';
        i += len;
    }
    return out;
}

class X11Clipboard final : public TextClipboard {
  public:
    X11Clipboard(const Api& api, std::string name) : api_(api), name_(std::move(name)) {}

    ~X11Clipboard() override {
        if (thread_.joinable()) {
            {
                std::lock_guard hold(mutex_);
                quit_ = true;
            }
            wake();
            thread_.join();
        }
        if (owner_) {
            api_.destroy_window(owner_, window_);
            api_.close_display(owner_);
        }
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }

    bool set(std::string_view text) override {
        if (!start_owner()) return false;
        std::unique_lock hold(mutex_);
        request_ = std::string(text);
        answered_ = false;
        wake();
        if (!answered_changed_.wait_for(hold, kPatience, [&] { return answered_; })) return false;
        return owning_;
    }

    std::optional<ClipboardText> get() override {
        Display* d = api_.open_display(name_.empty() ? nullptr : name_.c_str());
        if (!d) return std::nullopt;
        const Atoms a = intern(api_, d);
        const WindowId w = hidden_window(api_, d);
        std::optional<ClipboardText> text = read_as(d, a, w, a.utf8);
        if (!text) {
            text = read_as(d, a, w, kStringAtom);
            if (text) text->latin1 = true;
        }
        api_.destroy_window(d, w);
        api_.close_display(d);
        return text;
    }

  private:
    // One INCR transfer to a requestor: the rest of the text, sent as it deletes each chunk.
    struct Transfer {
        Atom type = 0;
        std::string data;
        std::size_t sent = 0;
        bool finished = false;  // the closing empty chunk has gone
    };

    void wake() {
        const char byte = 1;
        [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
    }

    bool start_owner() {
        if (thread_.joinable()) return true;
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        owner_ = api_.open_display(name_.empty() ? nullptr : name_.c_str());
        if (!owner_) return false;
        atoms_ = intern(api_, owner_);
        window_ = hidden_window(api_, owner_);
        api_.flush(owner_);
        thread_ = std::thread([this] { serve(); });
        return true;
    }

    void serve() {
        for (;;) {
            wait_readable(api_, owner_, Clock::now() + std::chrono::hours(1), wake_[0]);
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
            {
                std::lock_guard hold(mutex_);
                if (quit_) return;
                if (request_) {
                    text_ = std::move(*request_);
                    request_.reset();
                    api_.set_selection_owner(owner_, atoms_.clipboard, window_, kCurrentTime);
                    owning_ = api_.get_selection_owner(owner_, atoms_.clipboard) == window_;
                    answered_ = true;
                    answered_changed_.notify_all();
                }
            }
            while (api_.pending(owner_) > 0) {
                Event e{};
                api_.next_event(owner_, &e);
                handle(e);
            }
            api_.flush(owner_);
        }
    }

    void handle(const Event& e) {
        if (e.type == kSelectionClear && e.selection_clear.selection == atoms_.clipboard) {
            std::lock_guard hold(mutex_);
            owning_ = false;
            text_.clear();
        } else if (e.type == kSelectionRequest) {
            answer(e.selection_request);
        } else if (e.type == kPropertyNotify && e.property.state == kPropertyDelete) {
            continue_transfer(e.property.window, e.property.atom);
        }
    }

    void answer(const SelectionRequestEvent& r) {
        Event reply{};
        reply.selection = {kSelectionNotify,
                           0,
                           1,
                           owner_,
                           r.requestor,
                           r.selection,
                           r.target,
                           r.property ? r.property : r.target,
                           r.time};
        Atom& property = reply.selection.property;
        std::string text;
        bool owning;
        {
            std::lock_guard hold(mutex_);
            text = text_;
            owning = owning_;
        }
        if (!owning || r.selection != atoms_.clipboard) {
            property = kNone;
        } else if (r.target == atoms_.targets) {
            const long targets[] = {static_cast<long>(atoms_.targets),
                                    static_cast<long>(atoms_.utf8), static_cast<long>(kStringAtom)};
            api_.change_property(owner_, r.requestor, property, kAtomAtom, 32, kPropModeReplace,
                                 reinterpret_cast<const unsigned char*>(targets), 3);
        } else if (r.target == atoms_.utf8 || r.target == kStringAtom) {
            std::string data = r.target == kStringAtom ? latin1_of(text) : std::move(text);
            if (data.size() <= kChunk) {
                api_.change_property(owner_, r.requestor, property, r.target, 8, kPropModeReplace,
                                     reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<int>(data.size()));
            } else {
                // The requestor's property deletions pace the chunks.
                api_.select_input(owner_, r.requestor, kPropertyChangeMask);
                const long size = static_cast<long>(data.size());
                api_.change_property(owner_, r.requestor, property, atoms_.incr, 32,
                                     kPropModeReplace,
                                     reinterpret_cast<const unsigned char*>(&size), 1);
                transfers_[{r.requestor, property}] = {r.target, std::move(data), 0, false};
            }
        } else {
            property = kNone;
        }
        api_.send_event(owner_, r.requestor, 0, 0, &reply);
    }

    void continue_transfer(WindowId requestor, Atom property) {
        auto it = transfers_.find({requestor, property});
        if (it == transfers_.end()) return;
        Transfer& t = it->second;
        if (t.finished) {
            api_.select_input(owner_, requestor, 0);
            transfers_.erase(it);
            return;
        }
        const std::size_t n = std::min(kChunk, t.data.size() - t.sent);
        api_.change_property(owner_, requestor, property, t.type, 8, kPropModeReplace,
                             reinterpret_cast<const unsigned char*>(t.data.data() + t.sent),
                             static_cast<int>(n));
        t.sent += n;
        t.finished = n == 0;
    }

    // Asks the owner for the clipboard as `target`; none when it refuses, stays silent or sends
    // more than we take.
    std::optional<ClipboardText> read_as(Display* d, const Atoms& a, WindowId w, Atom target) {
        api_.delete_property(d, w, a.property);
        api_.convert_selection(d, a.clipboard, target, a.property, w, kCurrentTime);
        api_.flush(d);
        Event e{};
        if (!next_event_of(d, kSelectionNotify, e, [&](const Event&) { return true; }))
            return std::nullopt;
        if (e.selection.property == kNone) return std::nullopt;
        Atom type = 0;
        std::string bytes;
        if (!take_property(d, w, a.property, type, bytes)) return std::nullopt;
        if (type != a.incr) return ClipboardText{std::move(bytes), false};
        // INCR: each new value of the property is the next chunk; an empty one ends the text.
        std::string whole;
        for (;;) {
            if (!next_event_of(d, kPropertyNotify, e, [&](const Event& p) {
                    return p.property.atom == a.property && p.property.state == kPropertyNewValue;
                }))
                return std::nullopt;
            std::string chunk;
            if (!take_property(d, w, a.property, type, chunk)) return std::nullopt;
            if (chunk.empty()) return ClipboardText{std::move(whole), false};
            if (whole.size() + chunk.size() > kMostRead) return std::nullopt;
            whole += chunk;
        }
    }

    template <class Match>
    bool next_event_of(Display* d, int type, Event& e, Match match) {
        const auto deadline = Clock::now() + kPatience;
        for (;;) {
            while (api_.pending(d) > 0) {
                api_.next_event(d, &e);
                if (e.type == type && match(e)) return true;
            }
            if (!wait_readable(api_, d, deadline)) return false;
        }
    }

    // Reads and deletes a property whole (at most kMostRead bytes).
    bool take_property(Display* d, WindowId w, Atom property, Atom& type, std::string& out) {
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (api_.get_window_property(d, w, property, 0, static_cast<long>(kMostRead / 4), 1,
                                     kAnyPropertyType, &type, &format, &items, &after, &data) != 0)
            return false;
        bool ok = after == 0;
        if (ok && data && type != 0) {
            // 32-bit items come as longs; the INCR size is all we read of those.
            const std::size_t unit = format == 8 ? 1 : format == 16 ? 2 : sizeof(long);
            out.assign(reinterpret_cast<const char*>(data), items * unit);
        }
        if (data) api_.free(data);
        return ok;
    }

    const Api& api_;
    const std::string name_;
    Display* owner_ = nullptr;
    WindowId window_ = 0;
    Atoms atoms_{};
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::map<std::pair<WindowId, Atom>, Transfer> transfers_;  // the owner thread's only

    std::mutex mutex_;
    std::condition_variable answered_changed_;
    std::optional<std::string> request_;  // a text waiting to be set by the owner thread
    std::string text_;
    bool answered_ = false;
    bool owning_ = false;
    bool quit_ = false;
};

}  // namespace

std::unique_ptr<TextClipboard> open_x11_clipboard(const std::string& name) {
    std::string error;
    const Api* api = load_api(&error);
    if (!api) return nullptr;
    install_error_handler(*api);
    // Only a display that opens gives a clipboard.
    Display* probe = api->open_display(name.empty() ? nullptr : name.c_str());
    if (!probe) return nullptr;
    api->close_display(probe);
    return std::make_unique<X11Clipboard>(*api, name);
}

}  // namespace zunt::platform
