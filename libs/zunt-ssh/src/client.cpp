// The SSH client: the slot, connecting and logging in, running commands, closing.
#include "zunt/ssh/ssh_client.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/net/socket.hpp"
#include "runtime.hpp"
#include "zunt/common/huge_pages.hpp"
#include "zunt/ssh/session_text.hpp"

namespace zunt::ssh {

namespace {

// Our preferences where libssh 0.10 has them (it has no ML-KEM hybrid and no groups 15 and 17;
// it adds its own extension-negotiation and strict key exchange markers).
constexpr const char* kKeyExchange =
    "curve25519-sha256,curve25519-sha256@libssh.org,diffie-hellman-group-exchange-sha256,"
    "diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,diffie-hellman-group14-sha256";
constexpr const char* kCiphers =
    "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
constexpr const char* kMacs =
    "hmac-sha2-512-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512,hmac-sha2-256";
constexpr const char* kCompression = "none,zlib,zlib@openssh.com";
constexpr std::uint64_t kRekeyBytes = std::uint64_t{1} << 30;
constexpr std::uint32_t kRekeySeconds = 3600;
// libssh waits at most 10 seconds for the server unless told otherwise and has no setting for
// no limit; this is its longest wait that does not overflow (about 23 days), in effect none.
constexpr long kNoTimeLimitSeconds = 2'000'000;
// libssh's wait without a limit, where a call takes milliseconds.
constexpr int kWaitForever = -1;

// How long the last bytes for the server (up to the disconnect message) may take to leave.
constexpr int kGoodbyeMs = 1000;

// A libssh session and the socket it runs on. libssh does not close a socket it was handed
// (SSH_OPTIONS_FD), so the socket is closed here, and only after the session is freed: closed
// before, the descriptor's number could name another thread's file by the time libssh writes
// its disconnect message to it.
class Session {
  public:
    Session() = default;
    explicit Session(ssh_session session) : session_(session) {}
    ~Session() { reset(); }
    Session(Session&& other) noexcept
        : session_(std::exchange(other.session_, nullptr)), socket_(std::move(other.socket_)) {}
    Session& operator=(Session&& other) noexcept {
        if (this != &other) {
            reset();
            session_ = std::exchange(other.session_, nullptr);
            socket_ = std::move(other.socket_);
        }
        return *this;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ssh_session get() const { return session_; }
    explicit operator bool() const { return session_ != nullptr; }
    // The socket the session is about to be given.
    void adopt(platform::Socket socket) { socket_ = std::move(socket); }

  private:
    // Sends the disconnect message (by application) whole, frees the session and closes the
    // socket.
    void reset() {
        if (session_ != nullptr) {
            if (ssh_is_connected(session_) != 0) {
                ssh_blocking_flush(session_, kGoodbyeMs);
                // libssh writes a packet at once only when its poll has seen the socket writable
                // since its last write; otherwise the message would wait in its buffer and go
                // nowhere.
                ssh_set_fd_towrite(session_);
            }
            ssh_disconnect(session_);
            ssh_free(session_);
            session_ = nullptr;
        }
        socket_.close();
    }

    ssh_session session_ = nullptr;
    platform::Socket socket_;
};

// The connection between commands.
struct KeptConnection {
    Session session;
    // The last command's channel, which the server closed and we have not: our end-of-file and
    // close go out with the next command's channel open, in one packet. Freed with the session.
    ssh_channel finished = nullptr;
};

struct Slot {
    std::mutex lock;
    KeptConnection connection;
    std::int64_t last_exit_code = -1;
};

Slot& slot() {
    static Slot* s = new Slot;  // never destroyed: a connection may outlive static clean-up
    return *s;
}

// Lines a server may send before its identification line, and the length of each, as OpenSSH
// reads them (RFC 4253 section 4.2 allows such lines without a limit; libssh reads them without
// one, so an endless stream of them would hold the script forever).
constexpr std::size_t kMaxPreambleLines = 1024;
constexpr std::size_t kMaxPreambleLine = 8192;

// Reads and drops the lines before the server's identification line, leaving the socket at its
// "SSH-", which libssh then reads. False when the server closed, failed, or sent more lines or
// a longer line than OpenSSH takes.
bool skip_preamble(int fd) {
    constexpr std::string_view kBanner = "SSH-";
    std::array<char, kMaxPreambleLine> buffer;
    std::size_t lines = 0;
    std::size_t in_line = 0;  // bytes of the current line already dropped
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_PEEK);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
        if (in_line == 0 && kBanner.starts_with(got.substr(0, kBanner.size()))) {
            if (got.size() >= kBanner.size()) return true;
            // Part of "SSH-": wait for the rest without taking it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const std::size_t end = got.find('\n');
        const std::size_t take = end == std::string_view::npos ? got.size() : end + 1;
        if (in_line + take > kMaxPreambleLine) return false;
        if (::recv(fd, buffer.data(), take, 0) != static_cast<ssize_t>(take)) return false;
        in_line = end == std::string_view::npos ? in_line + take : 0;
        if (end != std::string_view::npos && ++lines > kMaxPreambleLines) return false;
    }
}

// Opens the TCP connection and reads the server's lines up to its identification line; the
// socket, or none.
std::optional<platform::Socket> open_socket(const std::string& host, std::uint16_t port) {
    auto socket = platform::tcp_connect(host, port);
    if (!socket || !skip_preamble(socket->fd())) return std::nullopt;
    return std::move(*socket);
}

// Sets the options of a new session; false when libssh refuses one (a host it cannot take).
bool configure(ssh_session s, const std::string& host, std::uint16_t port, const std::string& user,
               const std::string& host_keys) {
    const unsigned int port_value = port;
    const int no = 0;
    const std::uint64_t rekey_bytes = kRekeyBytes;
    const std::uint32_t rekey_seconds = kRekeySeconds;
    const bool process_config = false;
    const long timeout = kNoTimeLimitSeconds;
    const auto set = [&](ssh_options_e option, const void* value) {
        return ssh_options_set(s, option, value) == SSH_OK;
    };
    // The user's ~/.ssh/config must not change what a script asked for.
    return set(SSH_OPTIONS_PROCESS_CONFIG, &process_config) &&
           set(SSH_OPTIONS_HOST, host.c_str()) && set(SSH_OPTIONS_PORT, &port_value) &&
           set(SSH_OPTIONS_USER, user.c_str()) && set(SSH_OPTIONS_KEY_EXCHANGE, kKeyExchange) &&
           set(SSH_OPTIONS_HOSTKEYS, host_keys.c_str()) && set(SSH_OPTIONS_CIPHERS_C_S, kCiphers) &&
           set(SSH_OPTIONS_CIPHERS_S_C, kCiphers) && set(SSH_OPTIONS_HMAC_C_S, kMacs) &&
           set(SSH_OPTIONS_HMAC_S_C, kMacs) && set(SSH_OPTIONS_COMPRESSION_C_S, kCompression) &&
           set(SSH_OPTIONS_COMPRESSION_S_C, kCompression) &&
           set(SSH_OPTIONS_REKEY_DATA, &rekey_bytes) &&
           set(SSH_OPTIONS_REKEY_TIME, &rekey_seconds) && set(SSH_OPTIONS_NODELAY, &no) &&
           set(SSH_OPTIONS_TIMEOUT, &timeout) && set(SSH_OPTIONS_KNOWNHOSTS, "/dev/null") &&
           set(SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
}

// The server's host key as the key exchange gave it, judged against the trust file.
bool host_key_accepted(ssh_session s, const std::string& known_hosts, const std::string& name) {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(s, &key) != SSH_OK || key == nullptr) return false;
    const HostKey owned(key);
    return check_host_key(known_hosts, name, key);
}

// What one command sent back, gathered by the channel's callbacks.
struct Command {
    std::size_t max_output = 0;
    std::string output;
    std::int64_t exit_code = -1;
    bool too_long = false;  // more output than max_output: the command is given up
    ssh_channel_callbacks_struct callbacks{};

    // Grows the output by doubling into blocks advised to use huge pages: large output faults
    // in 4 KiB page by page otherwise, which on a busy machine costs more than the copying.
    void reserve(std::size_t need) {
        if (need <= output.capacity()) return;
        std::string bigger;
        bigger.reserve(std::min(std::max({need, output.capacity() * 2, std::size_t{1} << 20}),
                                std::max(need, max_output)));
        advise_huge_pages(bigger.data(), bigger.capacity());
        bigger.append(output);
        output.swap(bigger);
    }

    static int on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr,
                       void* self) {
        auto& c = *static_cast<Command*>(self);
        if (is_stderr != 0 || c.too_long) return static_cast<int>(len);
        if (len > c.max_output - c.output.size()) {
            c.too_long = true;
            std::string().swap(c.output);
        } else {
            c.reserve(c.output.size() + len);
            c.output.append(static_cast<char*>(data), len);
        }
        return static_cast<int>(len);
    }
    static void on_exit_status(ssh_session, ssh_channel, int status, void* self) {
        // Sent as an unsigned 32-bit number; libssh hands it over as an int.
        static_cast<Command*>(self)->exit_code = static_cast<std::uint32_t>(status);
    }
    static void on_exit_signal(ssh_session, ssh_channel, const char*, int, const char*, const char*,
                               void* self) {
        static_cast<Command*>(self)->exit_code = -1;
    }
};

// Holds small writes on `fd` in the kernel while it lives and sends them as one segment when it
// ends (TCP_CORK). With Nagle's algorithm on (as the client keeps it), a packet the server does
// not answer, such as our end-of-file for a finished channel, delays the next small one until
// the server's delayed acknowledgement, 40 ms later; sent together, nothing waits.
class OneSegment {
  public:
    explicit OneSegment(int fd) : fd_(fd) { set(1); }
    ~OneSegment() { set(0); }
    OneSegment(const OneSegment&) = delete;
    OneSegment& operator=(const OneSegment&) = delete;

  private:
    void set(int on) const { (void)::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &on, sizeof on); }
    int fd_;
};

// Closes the last command's channel, if any, and opens a new session channel, both in one
// segment; then waits for the server's confirmation. Null when the channel cannot be opened.
ssh_channel open_channel(ssh_session s, ssh_channel& finished) {
    ssh_channel channel = ssh_channel_new(s);
    int rc = SSH_ERROR;
    {
        const OneSegment together(ssh_get_fd(s));
        if (finished != nullptr) {
            ssh_channel_close(finished);
            ssh_channel_free(finished);
            finished = nullptr;
        }
        if (channel == nullptr) return nullptr;
        // Without blocking the open request is only sent; everything sent is handed to the
        // kernel before the segment goes.
        ssh_set_blocking(s, 0);
        rc = ssh_channel_open_session(channel);
        ssh_set_blocking(s, 1);
        ssh_blocking_flush(s, kWaitForever);
    }
    if (rc == SSH_AGAIN) rc = ssh_channel_open_session(channel);
    if (rc == SSH_OK) return channel;
    ssh_channel_free(channel);
    return nullptr;
}

// Opens a channel, runs the command and reads until the channel is closed or the connection
// ends. A refused exec request closes the channel at once: a server may leave it open. A
// channel the server closed is left in `finished`, to be closed with the next command's open.
void run_command(KeptConnection& connection, const std::string& command, Command& out) {
    ssh_session s = connection.session.get();
    ssh_channel channel = open_channel(s, connection.finished);
    if (channel == nullptr) return;
    out.callbacks.userdata = &out;
    out.callbacks.channel_data_function = Command::on_data;
    out.callbacks.channel_exit_status_function = Command::on_exit_status;
    out.callbacks.channel_exit_signal_function = Command::on_exit_signal;
    ssh_callbacks_init(&out.callbacks);
    ssh_set_channel_callbacks(channel, &out.callbacks);
    if (ssh_channel_request_exec(channel, command.c_str()) != SSH_OK) {
        out.output.clear();
        out.exit_code = -1;
        ssh_remove_channel_callbacks(channel, &out.callbacks);
        ssh_channel_close(channel);
        ssh_channel_free(channel);
        return;
    }
    ssh_set_blocking(s, 0);
    ssh_event event = ssh_event_new();
    if (event != nullptr && ssh_event_add_session(event, s) == SSH_OK) {
        while (ssh_channel_is_closed(channel) == 0 && ssh_is_connected(s) != 0 && !out.too_long)
            if (ssh_event_dopoll(event, -1) == SSH_ERROR) break;
        ssh_event_remove_session(event, s);
    }
    if (event != nullptr) ssh_event_free(event);
    ssh_set_blocking(s, 1);
    // libssh keeps a channel the server has not closed yet past its free and would go on
    // calling its callbacks, which point at `out`.
    ssh_remove_channel_callbacks(channel, &out.callbacks);
    if (ssh_channel_is_closed(channel) != 0 && ssh_is_connected(s) != 0 && !out.too_long) {
        connection.finished = channel;
    } else {
        ssh_channel_close(channel);
        ssh_channel_free(channel);
    }
    if (out.too_long) out.exit_code = -1;
}

}  // namespace

int ssh_client_connect(const std::string& host, std::uint16_t port, const std::string& user,
                       const std::string& password, const std::string& known_hosts) {
    ssh_runtime();  // libssh set up, logging off
    // libssh reads "user@host" as a user name and a host, and takes C strings: the name recorded
    // would not be the host connected to, nor the user or password the ones asked for.
    const auto has_zero = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (host.empty() || host.find('@') != std::string::npos || has_zero(host) || has_zero(user) ||
        has_zero(password))
        return kConnectFailed;
    const std::string name = known_host_name(host, port);
    const auto recorded = read_known_hosts(known_hosts, name);
    const std::vector<HostKey> none;
    const std::string host_keys = host_key_algorithms(recorded ? *recorded : none);

    Session session(ssh_new());
    if (!session || !configure(session.get(), host, port, user, host_keys)) return kConnectFailed;
    auto socket = open_socket(host, port);
    if (!socket) return kConnectFailed;
    const socket_t fd = socket->fd();
    session.adopt(std::move(*socket));
    if (ssh_options_set(session.get(), SSH_OPTIONS_FD, &fd) != SSH_OK) return kConnectFailed;
    if (ssh_connect(session.get()) != SSH_OK) return kConnectFailed;
    if (!host_key_accepted(session.get(), known_hosts, name)) return kHostKeyRefused;
    const int auth = ssh_userauth_password(session.get(), nullptr, password.c_str());
    if (auth == SSH_AUTH_ERROR && ssh_is_connected(session.get()) != 0) return kConnectFailed;
    if (auth != SSH_AUTH_SUCCESS) return kLoginRefused;

    KeptConnection old;
    {
        std::lock_guard guard(slot().lock);
        old = std::exchange(slot().connection, KeptConnection{std::move(session)});
        slot().last_exit_code = -1;
    }
    return kConnected;  // the old connection closes as `old` goes, outside the lock
}

std::string ssh_client_exec(const std::string& command, std::size_t max_output) {
    // libssh takes C strings: a command cut at a zero byte would be another command.
    if (command.find('\0') != std::string::npos) max_output = 0;
    KeptConnection connection;
    {
        std::lock_guard guard(slot().lock);
        connection = std::exchange(slot().connection, KeptConnection{});
    }
    if (!connection.session) return "";
    Command result;
    result.max_output = max_output;
    if (max_output > 0) run_command(connection, command, result);
    {
        std::lock_guard guard(slot().lock);
        slot().connection = std::move(connection);
        slot().last_exit_code = result.exit_code;
    }
    if (valid_utf8(result.output)) return std::move(result.output);  // no copy of large output
    return lossy_utf8(result.output);
}

int ssh_client_status() {
    std::lock_guard guard(slot().lock);
    return slot().connection.session ? 2 : 0;
}

std::int64_t ssh_client_exit_code() {
    std::lock_guard guard(slot().lock);
    return slot().connection.session ? slot().last_exit_code : -1;
}

void ssh_client_close() {
    std::lock_guard guard(slot().lock);
    if (!slot().connection.session) return;
    slot().connection = KeptConnection{};
    slot().last_exit_code = -1;
}

}  // namespace zunt::ssh
