// The clients of bench/hostile-servers: many connections to one of the program's servers on
// loopback, held without a word or finished as far as a handshake, and a count of what the server
// did with them. Not a test: it prints what it saw, the script around it compares.
//   hostile_clients lines PORT COUNT SECONDS     clients that only read: served, closed, nothing
//   hostile_clients silent PORT ADDRS PER SECONDS  PER silent connections from each of 127.0.1.1
//                                                  to 127.0.1.ADDRS: held, closed
//   hostile_clients zunttp PORT COUNT FOLDER     COUNT finished handshakes, then a direct request
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.hpp"
#include "zunt/zunttp/client.hpp"
#include "zunt/zunttp/handshake.hpp"
#include "zunt/zunttp/socket_stream.hpp"

namespace {

using namespace std::chrono_literals;
using zunt::platform::Socket;

enum class Seen { Nothing, Data, Closed };

// What has arrived on `fd` without waiting: a closed or reset connection, some bytes, or nothing.
Seen look(int fd) {
    char buffer[4096];
    Seen seen = Seen::Nothing;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            seen = Seen::Data;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Seen::Closed;
        return seen;
    }
}

int connect_from(const char* from, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int lines(std::uint16_t port, int count, int seconds) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) fds.push_back(connect_from("127.0.0.1", port));
    std::vector<Seen> seen(fds.size(), Seen::Nothing);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i] >= 0 && seen[i] != Seen::Closed) {
                const Seen now = look(fds[i]);
                if (now != Seen::Nothing) seen[i] = now;
            }
        std::this_thread::sleep_for(50ms);
    }
    int served = 0, closed = 0, nothing = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] < 0 || seen[i] == Seen::Closed)
            ++closed;
        else if (seen[i] == Seen::Data)
            ++served;
        else
            ++nothing;
    }
    std::printf("served %d closed %d nothing %d\n", served, closed, nothing);
    return 0;
}

int silent(std::uint16_t port, int addresses, int per, int seconds) {
    std::vector<int> fds;
    for (int a = 1; a <= addresses; ++a) {
        const std::string from = "127.0.1." + std::to_string(a);
        for (int i = 0; i < per; ++i) fds.push_back(connect_from(from.c_str(), port));
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    int held = 0, closed = 0;
    for (const int fd : fds) (fd >= 0 && look(fd) != Seen::Closed ? held : closed)++;
    std::printf("held %d closed %d\n", held, closed);
    return 0;
}

int handshakes(std::uint16_t port, int count, const std::string& folder) {
    const auto trust_all = [](std::span<const std::uint8_t>) -> zunt::Result<void> { return {}; };
    std::vector<Socket> held;
    int done = 0;
    for (int i = 0; i < count; ++i) {
        auto socket = zunt::platform::tcp_connect("127.0.0.1", port);
        if (!socket) continue;
        zunt::zunttp::SocketStream stream(*socket);
        if (zunt::zunttp::client_handshake(stream, trust_all)) ++done;
        held.push_back(std::move(*socket));
    }
    std::this_thread::sleep_for(1s);
    int open = 0;
    for (const Socket& s : held) open += look(s.fd()) == Seen::Closed ? 0 : 1;
    const auto started = std::chrono::steady_clock::now();
    const auto direct =
        zunt::zunttp::zunttp_client_request("127.0.0.1", port, "/", folder + "/known_hosts");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    std::printf("handshakes %d held %d direct %s (%lld ms)\n", done, open,
                direct.status == 1 ? "served" : "failed", static_cast<long long>(ms));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto arg = [&](int i) { return i < argc ? std::atoi(argv[i]) : 0; };
    const auto port = static_cast<std::uint16_t>(arg(2));
    if (mode == "lines" && argc == 5) return lines(port, arg(3), arg(4));
    if (mode == "silent" && argc == 6) return silent(port, arg(3), arg(4), arg(5));
    if (mode == "zunttp" && argc == 5) return handshakes(port, arg(3), argv[4]);
    std::fprintf(stderr, "usage: see the top of bench/hostile_clients.cpp\n");
    return 2;
}
