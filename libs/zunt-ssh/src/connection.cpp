#include "connection.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "quick_ack.hpp"
#include "zunt/ssh/session_text.hpp"

namespace zunt::ssh {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Equal byte strings, in a time that depends only on the lengths.
bool same_bytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// How often a connection with nothing to do looks at its inactivity time-out.
constexpr int kIdleCheckMs = 1000;

// How long each step of a connection's end may take: the client's leaving once it holds every
// reply, the last bytes up to the disconnect message, and the client's close after it.
constexpr milliseconds kFlushTime{1000};
// Of the time a stopped connection has to end, what is kept for the disconnect message and the
// client's close when the replies queued before the stop take long to leave: a client that reads
// them at any sensible pace has them whole, one that stops reading is cut once the rest is gone.
constexpr milliseconds kGoodbyeTime{1000};
static_assert(kGoodbyeTime < kStoppedConnectionTime);

// Makes writes on `fd` block until sent whole, or for at most `limit`.
void send_whole_writes(int fd, milliseconds limit) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const auto ms = limit.count();
    const timeval time{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
}

// Sends our end of the stream and reads until the peer closes its own (for at most `limit`),
// then closes.
void close_after_peer(int fd, milliseconds limit) {
    ::shutdown(fd, SHUT_WR);
    const auto until = Clock::now() + limit;
    char sink[4096];
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) < 0 && errno != EINTR) break;
        if (p.revents == 0) continue;
        const ssize_t n = ::read(fd, sink, sizeof sink);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
    }
    ::close(fd);
}

class Connection;

// One session channel the client opened; its callbacks find the connection through it.
struct Channel {
    Connection* conn = nullptr;
    std::uint32_t number = 0;
    ssh_channel channel = nullptr;
    ssh_channel_callbacks_struct callbacks{};
};

class Connection {
  public:
    Connection(std::shared_ptr<SshServer> server, std::uint64_t id, ssh_session session,
               std::shared_ptr<ConnectionLink> link, const ConnectionLimits& limits,
               Startups::Ticket ticket)
        : server_(std::move(server)),
          id_(id),
          session_(session),
          link_(std::move(link)),
          limits_(limits),
          ticket_(std::move(ticket)),
          login_deadline_(Clock::now() + limits.login_grace) {}
    ~Connection();

    void run();

  private:
    static int on_password(ssh_session, const char* user, const char* password, void* self);
    static int on_none(ssh_session, const char*, void* self);
    static int on_pubkey(ssh_session, const char*, ssh_key, char, void* self);
    static ssh_channel on_open_session(ssh_session, void* self);
    static int on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr,
                       void* channel);
    static int on_exec(ssh_session, ssh_channel, const char* command, void* channel);
    static int on_shell(ssh_session, ssh_channel, void*) { return 0; }
    // A pseudo-terminal is granted but none is made: OpenSSH ends a session whose forced terminal
    // ("ssh -tt") is refused, and leaving the request unanswered would break the order of replies.
    static int on_pty(ssh_session, ssh_channel, const char*, int, int, int, int, void*) {
        return 0;
    }
    static int on_window_change(ssh_session, ssh_channel, int, int, int, int, void*) { return 0; }
    static int on_wake(socket_t, int, void* self);

    // The banners and the key exchange in steps, `rc` the result of the first: after each read
    // the client's packets are acknowledged at once (quick_ack.hpp), or OpenSSH's client would
    // wait 40 ms to send its key exchange init. The inactivity time-out applies here too.
    bool key_exchange(ssh_event event, int rc);
    void release_event(ssh_event event);
    // A rejected attempt; too many end the connection.
    int reject();
    // Not logged in within the grace time.
    bool late(Clock::time_point now) const { return !authenticated_ && now > login_deadline_; }
    void push_inbox(std::string text);
    bool open() const;
    // Hands queued orders to libssh as far as the channels' windows allow; false while some are
    // left, here or on the link.
    bool carry_out_orders();
    Channel* find_channel(std::uint32_t number);
    // At a stop: hands over what the script queued before it as fast as the client opens its
    // windows, until all is handed over or only kGoodbyeTime of the stop's time is left; and when
    // that closed every channel, lets the client take it and leave (kFlushTime at most) ahead of
    // the disconnect message, which a client may act on before it has shown the output and exit
    // status it already holds.
    void finish_before_stop(ssh_event event);
    // `limit`, or what is left of a stopped connection's time when that is less (1 ms at least:
    // a step given no time at all would wait without bound).
    milliseconds within_stop(milliseconds limit) const;

    std::shared_ptr<SshServer> server_;
    std::uint64_t id_;
    ssh_session session_;
    std::shared_ptr<ConnectionLink> link_;
    ConnectionLimits limits_;
    Startups::Ticket ticket_;
    Clock::time_point login_deadline_;
    // When a stopped connection must have ended; none before the stop.
    Clock::time_point end_by_ = Clock::time_point::max();
    ssh_server_callbacks_struct server_callbacks_{};
    std::vector<std::unique_ptr<Channel>> channels_;
    std::deque<ChannelOrder> orders_;  // taken from the link, not yet all handed to libssh
    std::size_t sent_of_front_ = 0;    // bytes of the front Data order already handed over
    int attempts_ = 0;
    bool authenticated_ = false;
    bool give_up_ = false;
};

// ssh_disconnect and ssh_free release the channels too.
Connection::~Connection() { ssh_free(session_); }

int Connection::reject() {
    if (++attempts_ >= limits_.max_auth_attempts) give_up_ = true;
    return SSH_AUTH_DENIED;
}

int Connection::on_password(ssh_session, const char* user, const char* password, void* self) {
    auto& c = *static_cast<Connection*>(self);
    if (c.late(Clock::now())) {  // refused, as any wrong password, and the connection ends
        ssh_event_push(*c.server_, "authfail:" + event_user_name(user));
        c.give_up_ = true;
        return SSH_AUTH_DENIED;
    }
    if (same_bytes(user, c.server_->user) && same_bytes(password, c.server_->password)) {
        c.authenticated_ = true;
        c.ticket_.release();
        return SSH_AUTH_SUCCESS;
    }
    // After the rejection delay, and after the previous refusal of the same address: guessing on
    // many connections at once goes no faster than on one. Not past the grace time.
    const auto until = std::min(c.ticket_.reject_time(c.limits_.reject_delay), c.login_deadline_);
    while (Clock::now() < until && !c.link_->stop_requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ssh_event_push(*c.server_, "authfail:" + event_user_name(user));
    return c.reject();
}

int Connection::on_none(ssh_session, const char*, void* self) {
    return static_cast<Connection*>(self)->reject();
}

int Connection::on_pubkey(ssh_session, const char*, ssh_key, char, void* self) {
    return static_cast<Connection*>(self)->reject();
}

ssh_channel Connection::on_open_session(ssh_session session, void* self) {
    auto& c = *static_cast<Connection*>(self);
    if (!c.authenticated_ || c.channels_.size() >= c.limits_.max_channels) return nullptr;
    ssh_channel channel = ssh_channel_new(session);
    if (channel == nullptr) return nullptr;
    auto slot = std::make_unique<Channel>();
    slot->conn = &c;
    slot->number = static_cast<std::uint32_t>(c.channels_.size() + 1);
    slot->channel = channel;
    slot->callbacks.userdata = slot.get();
    slot->callbacks.channel_data_function = on_data;
    slot->callbacks.channel_exec_request_function = on_exec;
    slot->callbacks.channel_shell_request_function = on_shell;
    slot->callbacks.channel_pty_request_function = on_pty;
    slot->callbacks.channel_pty_window_change_function = on_window_change;
    ssh_callbacks_init(&slot->callbacks);
    ssh_set_channel_callbacks(channel, &slot->callbacks);
    const std::uint32_t number = slot->number;
    c.channels_.push_back(std::move(slot));
    ssh_session_open(*c.server_, c.id_, SshSessionEntry{c.link_, number});
    return channel;
}

void Connection::push_inbox(std::string text) {
    std::lock_guard guard(server_->inbox.lock);
    net::inbox_push(server_->inbox, id_, std::move(text));
}

int Connection::on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr,
                        void* channel) {
    auto& c = *static_cast<Channel*>(channel)->conn;
    if (is_stderr == 0) {
        auto text = channel_data_entry(std::string_view(static_cast<const char*>(data), len));
        if (text) c.push_inbox(std::move(*text));
    }
    return static_cast<int>(len);
}

int Connection::on_exec(ssh_session, ssh_channel, const char* command, void* channel) {
    static_cast<Channel*>(channel)->conn->push_inbox(lossy_utf8(command));
    return 0;
}

int Connection::on_wake(socket_t, int, void* self) {
    static_cast<Connection*>(self)->link_->clear_wake();
    return 0;
}

bool Connection::open() const {
    return ssh_is_connected(session_) != 0 &&
           (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0;
}

Channel* Connection::find_channel(std::uint32_t number) {
    if (number == 0 || number > channels_.size()) return nullptr;
    return channels_[number - 1].get();
}

bool Connection::carry_out_orders() {
    if (orders_.empty()) orders_ = link_->take();
    while (!orders_.empty()) {
        ChannelOrder& order = orders_.front();
        Channel* channel = find_channel(order.channel);
        if (channel == nullptr || ssh_channel_is_closed(channel->channel) != 0) {
            orders_.pop_front();
            sent_of_front_ = 0;
            continue;
        }
        ssh_channel ch = channel->channel;
        if (order.kind == ChannelOrder::Kind::Data) {
            const std::size_t left = order.bytes.size() - sent_of_front_;
            const int n = left == 0 ? 0
                                    : ssh_channel_write(ch, order.bytes.data() + sent_of_front_,
                                                        static_cast<std::uint32_t>(left));
            if (n > 0) sent_of_front_ += static_cast<std::size_t>(n);
            // A short write waits for the client to open the window; a failure drops the order.
            if (n >= 0 && sent_of_front_ < order.bytes.size()) return false;
        } else {
            // Each step is tried even when an earlier one failed.
            ssh_channel_request_send_exit_status(ch, static_cast<int>(order.code));
            ssh_channel_send_eof(ch);
            ssh_channel_close(ch);
        }
        orders_.pop_front();
        sent_of_front_ = 0;
    }
    // A writer that waited for room has queued more since the take: left for the next call.
    return link_->empty();
}

milliseconds Connection::within_stop(milliseconds limit) const {
    const auto now = Clock::now();
    if (end_by_ - now >= limit) return limit;
    return std::max(std::chrono::ceil<milliseconds>(end_by_ - now), milliseconds(1));
}

void Connection::finish_before_stop(ssh_event event) {
    end_by_ = Clock::now() + kStoppedConnectionTime;
    const auto handed_over_by = end_by_ - kGoodbyeTime;
    // The window adjustments that let the rest go arrive through the poll.
    bool all_handed_over = carry_out_orders();
    while (!all_handed_over && open() && Clock::now() < handed_over_by) {
        if (ssh_event_dopoll(event, 10) == SSH_ERROR) return;
        all_handed_over = carry_out_orders();
    }
    const auto every_channel_closed = [&] {
        return std::all_of(channels_.begin(), channels_.end(),
                           [](const auto& c) { return ssh_channel_is_closed(c->channel) != 0; });
    };
    if (!all_handed_over || channels_.empty() || !every_channel_closed()) return;
    // Half the goodbye time stays for the disconnect message, which a client that has left
    // never needs.
    const auto until = std::min(Clock::now() + kFlushTime, end_by_ - kGoodbyeTime / 2);
    while (open() && Clock::now() < until)
        if (ssh_event_dopoll(event, 10) == SSH_ERROR) break;
}

bool Connection::key_exchange(ssh_event event, int rc) {
    const int fd = ssh_get_fd(session_);
    auto last_traffic = Clock::now();
    while (rc == SSH_AGAIN && !link_->stop_requested()) {
        const int polled = ssh_event_dopoll(event, kIdleCheckMs);
        if (polled == SSH_ERROR) return false;
        if (polled != SSH_AGAIN) {
            last_traffic = Clock::now();
            ack_at_once(fd);
        } else if (Clock::now() - last_traffic > limits_.idle_timeout) {
            return false;
        }
        if (late(Clock::now())) return false;
        rc = ssh_handle_key_exchange(session_);
    }
    return rc == SSH_OK && !link_->stop_requested();
}

void Connection::release_event(ssh_event event) {
    ssh_event_remove_fd(event, link_->wake_fd());
    ssh_event_remove_session(event, session_);
    ssh_event_free(event);
}

void Connection::run() {
    server_callbacks_.userdata = this;
    server_callbacks_.auth_password_function = on_password;
    server_callbacks_.auth_none_function = on_none;
    server_callbacks_.auth_pubkey_function = on_pubkey;
    server_callbacks_.channel_open_request_session_function = on_open_session;
    ssh_callbacks_init(&server_callbacks_);
    ssh_set_server_callbacks(session_, &server_callbacks_);
    ssh_set_auth_methods(session_, SSH_AUTH_METHOD_PASSWORD);
    std::uint64_t rekey_bytes = limits_.rekey_bytes;
    std::uint32_t rekey_seconds = limits_.rekey_seconds;
    ssh_options_set(session_, SSH_OPTIONS_REKEY_DATA, &rekey_bytes);
    ssh_options_set(session_, SSH_OPTIONS_REKEY_TIME, &rekey_seconds);

    ssh_set_blocking(session_, 0);
    // The first step sends our banner and gives the session the poll context that the event
    // then takes over.
    link_->set_handshake_socket(ssh_get_fd(session_));
    const int first_step = ssh_handle_key_exchange(session_);
    ssh_event event = ssh_event_new();
    if (event == nullptr) return;
    if (ssh_event_add_session(event, session_) != SSH_OK) {
        ssh_event_free(event);
        return;
    }
    ssh_event_add_fd(event, link_->wake_fd(), POLLIN, on_wake, this);
    const bool keys_agreed = key_exchange(event, first_step);
    link_->set_handshake_socket(-1);
    if (!keys_agreed) {
        release_event(event);
        return;
    }
    auto last_traffic = Clock::now();
    while (open()) {
        const int timeout_ms = orders_.empty() ? kIdleCheckMs : 10;
        const int rc = ssh_event_dopoll(event, timeout_ms);
        if (rc == SSH_ERROR) break;
        const auto now = Clock::now();
        if (rc != SSH_AGAIN) last_traffic = now;
        if (link_->stop_requested()) {
            finish_before_stop(event);
            ssh_session_set_disconnect_message(session_, "stopped");
            break;
        }
        if (late(now)) {
            ssh_session_set_disconnect_message(session_, "login grace time over");
            break;
        }
        if (give_up_ || now - last_traffic > limits_.idle_timeout) break;
        carry_out_orders();
    }
    release_event(event);
    // The disconnect message goes out whole before the socket closes, and the socket is closed
    // only once the client has had a moment to read it: closing with the client's bytes still
    // unread would reset the connection, and the client could lose the message.
    const int fd = ::dup(ssh_get_fd(session_));
    ssh_set_blocking(session_, 1);
    ssh_blocking_flush(session_, static_cast<int>(within_stop(kFlushTime).count()));
    if (fd >= 0) send_whole_writes(fd, within_stop(kFlushTime));
    // libssh writes a packet at once only when its poll has seen the socket writable since its
    // last write; otherwise the packet waits in its buffer and ssh_disconnect, which closes right
    // after queueing the message, drops it. Marked writable, the message is written in one
    // (now blocking) send before the close.
    ssh_set_fd_towrite(session_);
    ssh_disconnect(session_);
    if (fd >= 0) close_after_peer(fd, within_stop(kFlushTime));
}

}  // namespace

namespace {
std::mutex limits_mutex;
ConnectionLimits current_limits;
}  // namespace

ConnectionLimits connection_limits() {
    const std::scoped_lock lock(limits_mutex);
    return current_limits;
}

void set_connection_limits(const ConnectionLimits& limits) {
    const std::scoped_lock lock(limits_mutex);
    current_limits = limits;
}

void run_connection(std::shared_ptr<SshServer> server, std::uint64_t id,
                    ssh_session_struct* session, std::shared_ptr<ConnectionLink> link,
                    const ConnectionLimits& limits, Startups::Ticket ticket) {
    {
        Connection connection(server, id, session, link, limits, std::move(ticket));
        connection.run();
    }
    link->end();
    ssh_session_end(*server, id);
}

}  // namespace zunt::ssh
