#include "zunt/ssh/ssh_server.hpp"

#include <arpa/inet.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "connection.hpp"
#include "platform/net/socket.hpp"
#include "runtime.hpp"
#include "startups.hpp"
#include "zunt/ssh/host_key_file.hpp"
#include "zunt/ssh/server_state.hpp"

namespace zunt::ssh {

namespace {

// Connections one server runs at once; a connection past them is closed at once.
constexpr std::size_t kMaxConnections = 256;
// How long stopping waits for the server's threads to end: a stopped connection ends within
// kStoppedConnectionTime, the replies queued before the stop, its disconnect message and the
// client's close all told, and its thread is joined in the rest.
constexpr std::chrono::milliseconds kStopWait{5000};
static_assert(kStopWait > kStoppedConnectionTime);

// The stop handle of one listener: ends its accept loop and every connection it accepted.
class ListenerStop {
  public:
    ListenerStop() : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (wake_fd_ < 0) throw std::runtime_error("ssh listener: no eventfd");
    }
    ~ListenerStop() { ::close(wake_fd_); }
    ListenerStop(const ListenerStop&) = delete;
    ListenerStop& operator=(const ListenerStop&) = delete;

    int wake_fd() const { return wake_fd_; }
    bool stopped() const { return stopped_.load(); }

    void stop() {
        stopped_.store(true);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
        std::lock_guard guard(lock_);
        for (auto& weak : links_)
            if (auto link = weak.lock()) link->request_stop();
    }

    // Follows a new connection; one added after the stop is stopped at once.
    void add(const std::shared_ptr<ConnectionLink>& link) {
        std::lock_guard guard(lock_);
        std::erase_if(links_, [](const auto& weak) { return weak.expired(); });
        links_.push_back(link);
        if (stopped_.load()) link->request_stop();
    }
    std::size_t live_connections() {
        std::lock_guard guard(lock_);
        std::erase_if(links_, [](const auto& weak) { return weak.expired(); });
        return links_.size();
    }

  private:
    int wake_fd_;
    std::atomic<bool> stopped_{false};
    std::mutex lock_;
    std::vector<std::weak_ptr<ConnectionLink>> links_;
};

struct StopSlot {
    std::mutex lock;
    std::shared_ptr<ListenerStop> stop;
};

StopSlot& stop_slot() {
    static auto* slot = new StopSlot;
    return *slot;
}

struct BindFree {
    void operator()(ssh_bind bind) const { ssh_bind_free(bind); }
};
using Bind = std::unique_ptr<ssh_bind_struct, BindFree>;

// A libssh server settings record holding the host key (which it takes over).
Bind make_bind(HostKey key) {
    Bind bind(ssh_bind_new());
    if (!bind) return nullptr;
    int quiet = SSH_LOG_NOLOG;
    ssh_bind_options_set(bind.get(), SSH_BIND_OPTIONS_LOG_VERBOSITY, &quiet);
    if (ssh_bind_options_set(bind.get(), SSH_BIND_OPTIONS_IMPORT_KEY, key.get()) != SSH_OK)
        return nullptr;
    key.release();
    return bind;
}

// The client's address, which start-ups and refused passwords are counted by.
std::string peer_address(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes =
        address.ss_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr)
            : &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr;
    return ::inet_ntop(address.ss_family, bytes, text, sizeof text) ? text : "";
}

// Takes one accepted socket into a libssh session and starts its connection thread. A socket
// past the server's connections or its start-up limits is closed at once.
void accept_one(const std::shared_ptr<SshServer>& server, ssh_bind bind, ListenerStop& stop,
                Startups& startups, platform::Socket socket) {
    if (stop.live_connections() >= kMaxConnections) return;
    const ConnectionLimits limits = connection_limits();
    auto ticket = startups.admit(peer_address(socket.fd()), limits.startups);
    if (!ticket) return;
    (void)socket.set_nonblocking(false);
    (void)socket.set_nodelay();
    ssh_session session = ssh_new();
    if (session == nullptr) return;
    if (ssh_bind_accept_fd(bind, session, socket.fd()) != SSH_OK) {
        ssh_free(session);
        return;
    }
    socket.release();  // the session closes it
    const std::uint64_t id = server->next_session_id.fetch_add(1);
    auto link = std::make_shared<ConnectionLink>();
    stop.add(link);
    auto started = ssh_runtime().spawn(
        "zunt-ssh-" + std::to_string(id), kSshThreadStack,
        [server, id, session, link, limits,
         ticket = std::make_shared<Startups::Ticket>(std::move(*ticket))] {
            run_connection(server, id, session, link, limits, std::move(*ticket));
        });
    if (!started) {
        // Its start-up place went with the work; the link is no longer followed once it is gone.
        ssh_free(session);
        log_thread_start_failure(fmt::format("ssh connection {}", id), started.error());
    }
}

// Accepts connections until stopped; `listener` is a bound socket, or none when the port could
// not be bound.
void run_listener(std::shared_ptr<SshServer> server, std::shared_ptr<ssh_bind_struct> bind,
                  std::shared_ptr<platform::Socket> listener, std::shared_ptr<ListenerStop> stop) {
    const auto startups = std::make_shared<Startups>();
    while (listener && !stop->stopped()) {
        pollfd fds[2] = {{listener->fd(), POLLIN, 0}, {stop->wake_fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (stop->stopped()) break;
        auto accepted = platform::tcp_accept(*listener);
        if (!accepted) {
            if (accepted.error() == platform::kWouldBlock) continue;
            // Out of descriptors or memory: wait a moment instead of spinning.
            ::poll(fds + 1, 1, 100);
            continue;
        }
        if (*accepted) accept_one(server, bind.get(), *stop, *startups, std::move(**accepted));
    }
    if (listener) listener->close();
    server->status.store(0);
}

// Takes the stop handle out of its slot and stops that listener and its connections.
void stop_listener() {
    std::shared_ptr<ListenerStop> stop;
    {
        std::lock_guard guard(stop_slot().lock);
        stop.swap(stop_slot().stop);
    }
    if (stop) stop->stop();
}

}  // namespace

bool ssh_serve() {
    const auto config = ssh_config_get();
    if (!config || config->password.empty()) return false;
    auto key = load_or_create_host_key(config->host_key_path);
    if (!key) return false;
    ssh_runtime();  // libssh is set up (logging off) before its first object is made
    Bind bind = make_bind(std::move(*key));
    if (!bind) return false;

    ssh_stop();
    auto server = std::make_shared<SshServer>();
    server->user = config->user;
    server->password = config->password;
    auto stop = std::make_shared<ListenerStop>();
    {
        // In the slot before the listener binds, so a stop right after the start finds it.
        std::lock_guard guard(stop_slot().lock);
        stop_slot().stop = stop;
    }
    ssh_state_put(server);
    // Bound here, so a client may connect as soon as this returns; a port that cannot be bound
    // leaves the server stopped at once, with no event.
    std::shared_ptr<platform::Socket> listener;
    if (auto bound = platform::tcp_listen(config->port); bound && bound->set_nonblocking(true))
        listener = std::make_shared<platform::Socket>(std::move(*bound));
    else
        server->status.store(0);
    auto started = ssh_runtime().spawn(
        "zunt-ssh-listen", kSshThreadStack,
        [server, listener, stop, bind = std::shared_ptr<ssh_bind_struct>(std::move(bind))] {
            run_listener(server, bind, listener, stop);
        });
    if (!started) {
        log_thread_start_failure("ssh server", started.error());
        stop_listener();
        server->status.store(0);  // stopped, as when the port cannot be bound
        return false;
    }
    return true;
}

void ssh_stop() {
    stop_listener();
    if (auto server = ssh_state_take()) server->status.store(0);
    ssh_runtime().wait_idle(kStopWait);
}

namespace {

// Queues an order on a registered session's connection; unknown ids and ended connections do
// nothing.
void order(std::uint64_t id, ChannelOrder order) {
    const auto server = ssh_state_get();
    if (!server) return;
    const auto entry = ssh_session_find(*server, id);
    if (!entry) return;
    order.channel = entry->channel;
    (void)entry->handle->queue(std::move(order));
}

}  // namespace

void ssh_serve_send(std::uint64_t id, std::string text) {
    text += '\n';
    order(id, ChannelOrder{ChannelOrder::Kind::Data, 0, std::move(text), 0});
}

void ssh_serve_exit(std::uint64_t id, std::uint32_t code) {
    order(id, ChannelOrder{ChannelOrder::Kind::Exit, 0, {}, code});
}

}  // namespace zunt::ssh
