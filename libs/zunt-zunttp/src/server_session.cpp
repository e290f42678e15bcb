#include "zunt/zunttp/server_session.hpp"

#include <fmt/format.h>
#include <sys/mman.h>

#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "zunt/common/lossy_utf8.hpp"
#include "zunt/common/thread_set.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/zunttp/handshake.hpp"
#include "zunt/zunttp/records.hpp"
#include "zunt/zunttp/socket_stream.hpp"

namespace zunt::zunttp {

namespace {

// Requests whose frame is up to this size are not counted in the request bytes, so that
// connections holding large requests never hold up small ones; the connection limit bounds what
// they hold (a frame and a text of at most three times its size each).
constexpr std::size_t kUncountedRequest = 64 * 1024;
// A connection thread's stack. The handshake is its deepest part (the hybrid exchange and the
// ML-DSA-87 signature): the most used was 97 KiB (measured with ZUNT_STACK_REPORT over the
// tests, large requests among them, and the hostile-client runs), so 512 KiB leaves a wide margin.
constexpr std::size_t kSessionStack = std::size_t{512} << 10;

// What one request holds of its server's request bytes; let go when dropped.
class BudgetShare {
  public:
    explicit BudgetShare(std::shared_ptr<ZunttpServer> server) : server_(std::move(server)) {}
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;
    ~BudgetShare() { set(0); }

    // Grows the share to `bytes`, waiting up to the server's request wait for others to let
    // theirs go. kNoRoomForRequest when no room came in time, and at once when the bound is
    // smaller than `bytes`, when the server has stopped, or when every other byte held belongs
    // to a request that waits for room too: none of them would let go, so this one gives way.
    Result<void> grow_to(std::size_t bytes) {
        if (bytes <= mine_) return {};
        const std::size_t limit = server_->limits.request_bytes;
        if (bytes > limit) return std::unexpected(std::string(kNoRoomForRequest));
        RequestBudget& budget = server_->budget;
        const auto until = std::chrono::steady_clock::now() + server_->limits.request_wait;
        std::unique_lock hold(budget.lock);
        while (budget.held - mine_ + bytes > limit) {
            if (server_->stop.load() || budget.waiting == budget.held - mine_ ||
                std::chrono::steady_clock::now() >= until)
                return std::unexpected(std::string(kNoRoomForRequest));
            budget.waiting += mine_;
            budget.room.wait_until(hold, until);
            budget.waiting -= mine_;
        }
        budget.held = budget.held - mine_ + bytes;
        mine_ = bytes;
        return {};
    }
    // Sets the share to at most what it holds, without waiting.
    void set(std::size_t bytes) {
        RequestBudget& budget = server_->budget;
        {
            const std::lock_guard hold(budget.lock);
            budget.held = budget.held - mine_ + bytes;
            mine_ = bytes;
        }
        budget.room.notify_all();
    }

  private:
    std::shared_ptr<ZunttpServer> server_;  // a popped request may outlive its connection
    std::size_t mine_ = 0;
};

// A request whose frame passes kUncountedRequest. Its share covers the frame and its text from
// the start; the frame gets pages of its own, touched only as bytes arrive and given back to the
// system as soon as the text is made.
class LargeRequest final : public RequestBody {
  public:
    LargeRequest(std::shared_ptr<ZunttpServer> server, std::size_t size)
        : share_(std::move(server)), size_(size) {}
    LargeRequest(const LargeRequest&) = delete;
    LargeRequest& operator=(const LargeRequest&) = delete;
    ~LargeRequest() override { let_go_frame(); }

    // Waits for room, reads the frame, opens it in place and reckons its text. False when the
    // connection must end: no room, a failed read or a record that does not open.
    bool read(SocketStream& stream, RecordLayer& records) {
        if (!share_.grow_to(2 * size_)) return false;
        void* pages =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return false;
        frame_ = static_cast<std::uint8_t*>(pages);
        const std::span<std::uint8_t> frame(frame_, size_);
        if (!read_exact(stream, frame)) return false;
        auto message = records.open_in_place(frame);
        records.let_go_large_buffers();
        if (!message) return false;
        message_ =
            std::string_view(reinterpret_cast<const char*>(message->data()), message->size());
        text_ = lossy_utf8_size(message_);
        // Invalid sequences can make the text up to three times as long as the message.
        return text_.size <= size_ || share_.grow_to(size_ + text_.size);
    }

    std::string take_text() override {
        std::string text;
        text.reserve(text_.size);
        if (text_.valid)
            text.append(message_);
        else
            lossy_utf8_append(text, message_);
        let_go_frame();
        share_.set(text.size());
        return text;
    }

  private:
    void let_go_frame() {
        if (frame_) ::munmap(frame_, size_);  // the kernel clears pages before reusing them
        frame_ = nullptr;
        message_ = {};
    }

    BudgetShare share_;
    const std::size_t size_;         // the frame's
    std::uint8_t* frame_ = nullptr;  // mapped
    std::string_view message_;       // opened, in the frame
    LossyUtf8Size text_{};           // what the text will be
};

// Reads, opens and reads as text a request whose frame is `size` bytes, up to kUncountedRequest;
// empty when the connection must end.
std::optional<std::string> read_small_request(SocketStream& stream, RecordLayer& records,
                                              std::size_t size) {
    std::vector<std::uint8_t> frame(size);
    std::optional<std::string> text;
    if (read_exact(stream, frame))
        if (auto message = records.open_in_place(frame)) text = lossy_utf8(*message);
    crypto::wipe(frame);
    return text;
}

// Enters the connection in the set of those waiting for their next request, or takes it out.
void mark_awaiting(ZunttpServer& server, std::uint64_t id, bool waiting) {
    const std::lock_guard hold(server.connections_lock);
    if (waiting)
        server.awaiting[id] = std::chrono::steady_clock::now();
    else
        server.awaiting.erase(id);
}

// Serves one connection to its end; every path out leaves the connection sets as they were.
void run_session(const std::shared_ptr<ZunttpServer>& server, std::uint64_t id,
                 const platform::Socket& socket, std::chrono::milliseconds handshake_time) {
    SocketStream stream(socket);
    stream.set_deadline(SocketStream::Clock::now() + handshake_time);
    auto keys = server_handshake(stream, server->host_key);
    if (!keys) {
        net::net_push_event(server->events, fmt::format("handshake_failed:{}:{}", id, keys.error()));
        return;
    }
    stream.set_idle_limit(server->limits.idle_time);
    {
        // The status changes with the set of clients, under its lock: a client that leaves at
        // the same time can then never mark the server idle after this one was counted.
        const std::lock_guard hold(server->connections_lock);
        server->established.insert(id);
        set_serving_status(*server, 2);
    }
    net::net_push_event(server->events, fmt::format("connect:{}", id));

    RecordLayer records(*keys, Side::Server);
    for (;;) {
        mark_awaiting(*server, id, true);
        auto length = read_frame_length(stream);
        mark_awaiting(*server, id, false);
        if (!length || *length > kMaxFrame) break;  // an over-long frame ends the connection
        auto [sender, receiver] = reply_channel();
        ZunttpRequest request{id, std::move(sender), {}, {}};
        if (*length > kUncountedRequest) {
            auto body = std::make_unique<LargeRequest>(server, *length);
            if (!body->read(stream, records)) break;
            request.body = std::move(body);
        } else {
            auto text = read_small_request(stream, records, *length);
            if (!text) break;
            request.text = std::move(*text);
        }
        zunttp_inbox_push(*server, std::move(request));
        const std::string reply = receiver.wait();
        if (!write_frame(stream, records.seal(reply))) break;
        if (reply.size() > kUncountedRequest) records.let_go_large_buffers();
    }

    {
        const std::lock_guard hold(server->connections_lock);
        server->established.erase(id);
        if (server->established.empty()) set_serving_status(*server, 1);
    }
    net::net_push_event(server->events, fmt::format("disconnect:{}", id));
}

}  // namespace

// The threads of every server, made on first use and never destroyed: a thread may outlive
// the server it was started for.
ThreadSet& server_threads() {
    static auto* threads = new ThreadSet;
    return *threads;
}

Result<void> spawn_server_thread(std::string_view name, std::size_t stack_bytes,
                                 std::move_only_function<void()> body) {
    return server_threads().spawn(std::string(name), stack_bytes,
                                  [body = std::move(body)]() mutable {
                                      try {
                                          body();
                                      } catch (...) {
                                      }
                                  });
}

bool wait_server_threads(std::chrono::milliseconds timeout) {
    return server_threads().wait_idle(timeout);
}

void set_serving_status(ZunttpServer& server, std::uint8_t status) {
    std::uint8_t now = server.status.load();
    while (now != 0 && !server.status.compare_exchange_weak(now, status)) {
    }
}

bool start_session_thread(std::shared_ptr<ZunttpServer> server, std::uint64_t id,
                          platform::Socket socket, std::chrono::milliseconds handshake_time) {
    auto started = spawn_server_thread(
        "zunt-zunttp-conn", kSessionStack,
        [server = std::move(server), id, socket = std::move(socket), handshake_time]() {
            struct Forget {
                ZunttpServer& server;
                std::uint64_t id;
                ~Forget() {
                    const std::lock_guard hold(server.connections_lock);
                    server.live.erase(id);
                }
            } forget{*server, id};
            run_session(server, id, socket, handshake_time);
        });
    if (!started)
        log_thread_start_failure(fmt::format("zunttp connection {}", id), started.error());
    return started.has_value();
}

}  // namespace zunt::zunttp
