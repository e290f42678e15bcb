// The line network on 127.0.0.1: a host with joiners and raw clients, the client limit, ids and
// the client list, silent clients giving way to newcomers, status changes, closing or replacing a
// state while its threads run, bursts to peers that read, and peers that stop reading.
#include "zunt/net/line_network.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.hpp"
#include "zunt/common/thread_start.hpp"

namespace zunt::net {
namespace {

using namespace std::chrono_literals;
using platform::Socket;

// Polls until `ready` holds, for at most five seconds.
bool eventually(const std::function<bool()>& ready) {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(2ms))
        if (ready()) return true;
    return ready();
}

// Whether an IPv4 socket listens on the port, from the kernel's table (a probe bind or connect
// would race with the acceptor or use up a client id).
bool listening(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    const std::string local = fmt::format(":{:04X} ", port);
    for (std::string line; std::getline(table, line);) {
        // "  sl  local_address rem_address   st ...": state 0A is LISTEN.
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        if (state == "0A" && (address + " ").ends_with(local)) return true;
    }
    return false;
}

// A port that was free a moment ago.
std::uint16_t free_port() {
    auto probe = platform::tcp_listen(0);
    EXPECT_TRUE(probe);
    return *probe->local_port();
}

// A host on a free port, ready to accept.
std::uint16_t start_host(LineNetwork& net) {
    std::uint16_t port = free_port();
    EXPECT_TRUE(net.host(port));
    EXPECT_TRUE(listening(port));
    return port;
}

Socket raw_client(std::uint16_t port) {
    auto s = platform::tcp_connect("127.0.0.1", port);
    EXPECT_TRUE(s) << s.error();
    return std::move(*s);
}

// A raw client with a small receive buffer, so that what the host writes to it backs up into the
// host after a few hundred kilobytes rather than the tens of megabytes a loopback peer takes in.
Socket tight_client(std::uint16_t port) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int size = 4096;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(s.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    return s;
}

// Reads from a raw client until `want` bytes arrived or the stream ends.
std::string read_bytes(const Socket& s, std::size_t want) {
    std::string out;
    std::array<char, 256> buf{};
    while (out.size() < want) {
        auto n = s.recv(buf);
        if (!n || *n == 0) break;
        out.append(buf.data(), *n);
    }
    return out;
}

// Whether the host closed the connection within `wait` (read nothing more than the end).
bool closed_within(const Socket& s, std::chrono::milliseconds wait) {
    (void)s.set_recv_timeout(wait);
    std::array<char, 256> buf{};
    for (;;) {
        auto n = s.recv(buf);
        if (!n) return false;  // still open when the time ran out
        if (*n == 0) return true;
    }
}

// Collects events until they hold `count` lines.
std::string events_until(LineNetwork& net, std::size_t count) {
    std::string all;
    eventually([&] {
        std::string more = net.events();
        if (!more.empty()) all += (all.empty() ? "" : "\n") + more;
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1 >= count &&
               !all.empty();
    });
    return all;
}

std::string recv_from_next(LineNetwork& net) {
    std::string got;
    eventually([&] { return !(got = net.recv_from()).empty(); });
    return got;
}

TEST(LineNetwork, HostExchangesLinesWithTwoJoiners) {
    LineNetwork host, a, b;
    std::uint16_t port = start_host(host);
    EXPECT_EQ(host.status(), 1);
    a.join("127.0.0.1", port);
    a.send("hello");  // queued before the connection is made
    ASSERT_TRUE(eventually([&] { return a.status() == 2; }));
    ASSERT_EQ(events_until(host, 1), "connect:1");
    EXPECT_EQ(recv_from_next(host), "1|hello");
    b.join("localhost", port);
    ASSERT_EQ(events_until(host, 1), "connect:2");
    b.send("hi");
    EXPECT_EQ(recv_from_next(host), "2|hi");
    EXPECT_EQ(host.clients(), "1,2");
    EXPECT_EQ(host.client_count(), 2u);
    EXPECT_EQ(host.status(), 2);

    host.send("all\nof you");
    host.send_to(2, "just b");
    host.send_to(7, "nobody");
    for (LineNetwork* joiner : {&a, &b}) {
        EXPECT_EQ(recv_from_next(*joiner), "0|all");
        EXPECT_EQ(recv_from_next(*joiner), "0|of you");
        EXPECT_EQ(joiner->events(), "");
        EXPECT_EQ(joiner->clients(), "");
        EXPECT_EQ(joiner->client_count(), 1u);
    }
    EXPECT_EQ(recv_from_next(b), "0|just b");

    host.close();
    EXPECT_EQ(host.status(), 0);
    EXPECT_EQ(host.recv(), "");
    EXPECT_TRUE(eventually([&] { return a.status() == 0 && b.status() == 0; }));
    EXPECT_EQ(a.client_count(), 0u);
    host.close();  // a second close does nothing
}

TEST(LineNetwork, ReceivedBytesBecomeLinesAndABadLineEndsTheClient) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        bool host_ends;  // the host ends the connection, not the client
    };
    const Case cases[] = {
        {"crlf", "hello\r\n", {"hello"}, false},
        {"two carriage returns", "a\r\r\n", {"a"}, false},
        {"inner carriage return", "x\ry\n", {"x\ry"}, false},
        {"unended line then close", "bye", {"bye"}, false},
        {"invalid utf-8", "ok\n\xff\xfe\nnever\n", {"ok"}, true},
        {"line over the limit", "ok\n" + std::string((1 << 20) + 1, 'z'), {"ok"}, true},
    };
    LineNetwork host;
    std::uint16_t port = start_host(host);
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        {
            Socket client = raw_client(port);
            ASSERT_EQ(events_until(host, 1), "connect:" + std::to_string(id));
            (void)client.send_all(c.bytes);
            if (!c.host_ends) client.shutdown_both();
            for (const std::string& line : c.lines)
                EXPECT_EQ(recv_from_next(host), std::to_string(id) + "|" + line);
            if (c.host_ends) {
                EXPECT_EQ(read_bytes(client, 1), "");  // the host closed it
            }
            EXPECT_EQ(events_until(host, 1), "disconnect:" + std::to_string(id));
        }
        EXPECT_EQ(host.recv(), "");
        EXPECT_EQ(host.status(), 1);  // the table is empty again
    }
}

TEST(LineNetwork, SixtyFourClientsAtMostAndTheListSkipsThoseGone) {
    LineNetwork host;
    std::uint16_t port = start_host(host);
    std::vector<Socket> clients;
    for (int i = 0; i < 64; ++i) clients.push_back(raw_client(port));
    ASSERT_TRUE(eventually([&] { return host.client_count() == 64; }));
    // The acceptor tells of a client just after it joins the table.
    std::string told;
    ASSERT_TRUE(eventually([&] {
        told += host.events();
        return told.find("connect:64") != std::string::npos;
    }));
    Socket extra = raw_client(port);
    EXPECT_EQ(read_bytes(extra, 1), "");  // closed at once
    EXPECT_EQ(host.events(), "");
    EXPECT_EQ(host.client_count(), 64u);

    clients[1].shutdown_both();
    for (std::size_t i = 3; i < clients.size(); ++i) clients[i].shutdown_both();
    ASSERT_TRUE(eventually([&] { return host.client_count() == 2; }));
    EXPECT_EQ(host.clients(), "1,3");
    // The refused connection used no id.
    Socket next = raw_client(port);
    ASSERT_TRUE(eventually([&] { return host.clients() == "1,3,65"; }));
}

TEST(LineNetwork, TheQuietestClientGivesItsSlotToANewcomerAfterTheIdleTime) {
    LineNetwork host;
    const std::uint16_t port = free_port();
    ASSERT_TRUE(host.host(port, NetLimits{.idle_time = 200ms}));
    ASSERT_TRUE(eventually([&] { return listening(port); }));
    std::vector<Socket> clients;
    for (int i = 0; i < 64; ++i) clients.push_back(raw_client(port));
    std::string told;
    ASSERT_TRUE(eventually([&] {
        told += host.events();
        return told.find("connect:64") != std::string::npos;
    }));
    std::this_thread::sleep_for(300ms);  // every client has been silent past the idle time
    ASSERT_TRUE(clients[0].send_all("still here\n"));
    ASSERT_EQ(recv_from_next(host), "1|still here");

    // Client 2 is now the quietest: it goes, client 1 stays.
    Socket newcomer = raw_client(port);
    EXPECT_EQ(events_until(host, 2), "disconnect:2\nconnect:65");
    EXPECT_EQ(read_bytes(clients[1], 1), "");
    EXPECT_EQ(host.client_count(), 64u);
    EXPECT_TRUE(host.clients().starts_with("1,3,4,")) << host.clients();
    ASSERT_TRUE(newcomer.send_all("hi\n"));
    EXPECT_EQ(recv_from_next(host), "65|hi");
    host.send_to(65, "welcome");
    EXPECT_EQ(read_bytes(newcomer, 8), "welcome\n");
    // The evicted client's own end is not told again.
    clients[2].shutdown_both();
    EXPECT_EQ(events_until(host, 1), "disconnect:3");
}

TEST(LineNetwork, FailedBindsAndConnectsSetStatusZero) {
    auto taken = platform::tcp_listen(0);
    ASSERT_TRUE(taken);
    const std::uint16_t port = *taken->local_port();
    LineNetwork host;
    // Known before the call returns.
    const auto hosted = host.host(port);
    ASSERT_FALSE(hosted);
    EXPECT_EQ(hosted.error(),
              fmt::format("cannot listen on port {}: Address already in use", port));
    EXPECT_EQ(host.status(), 0);
    taken->close();
    LineNetwork joiner;
    joiner.join("127.0.0.1", port);
    EXPECT_TRUE(eventually([&] { return joiner.status() == 0; }));
    EXPECT_EQ(joiner.events(), "");
    joiner.join("no-such-host.invalid", port);
    EXPECT_TRUE(eventually([&] { return joiner.status() == 0; }));
}

TEST(LineNetwork, ReplacingAStateClosesItsPortAndItsClients) {
    LineNetwork net;
    std::uint16_t first = start_host(net);
    Socket old_client = raw_client(first);
    ASSERT_TRUE(eventually([&] { return net.client_count() == 1; }));

    std::uint16_t second = start_host(net);
    EXPECT_EQ(read_bytes(old_client, 1), "");  // shut down with its state
    // The old acceptor stops and frees its port.
    EXPECT_TRUE(eventually([&] { return !listening(first); }));
    Socket client = raw_client(second);
    EXPECT_EQ(events_until(net, 1), "connect:1");
    // The old client's end touches nothing of the new state.
    EXPECT_EQ(net.clients(), "1");
    EXPECT_EQ(net.status(), 2);
}

// Closing returns with the port free, so hosting again on it at once works every time, with or
// without a client that the closed host held; so does a host that replaces a host.
TEST(LineNetwork, HostingAgainOnTheClosedPortWorksEveryTime) {
    LineNetwork net;
    const std::uint16_t port = free_port();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(net.host(port));
        EXPECT_EQ(net.status(), 1);
        EXPECT_TRUE(listening(port));
        Socket client;  // still open as its host closes
        if (round % 2 == 0) {
            client = raw_client(port);
            ASSERT_EQ(events_until(net, 1), "connect:1");
            ASSERT_TRUE(client.send_all("hi\n"));
            EXPECT_EQ(recv_from_next(net), "1|hi");
        }
        if (round % 3 == 2) continue;  // replaced by the next round's host
        net.close();
        EXPECT_FALSE(listening(port));
    }
    net.close();
}

// A raw peer that reads everything at full speed on its own thread.
class FastReader {
  public:
    explicit FastReader(Socket socket)
        : socket_(std::move(socket)), thread_([this] {
              std::array<char, 65536> buf{};
              for (auto n = socket_.recv(buf); n && *n > 0; n = socket_.recv(buf)) {
                  std::lock_guard guard(lock_);
                  got_.append(buf.data(), *n);
              }
          }) {}
    ~FastReader() {
        socket_.shutdown_both();
        thread_.join();
    }
    // What arrived, once `size` bytes have (or after twenty seconds).
    std::string until(std::size_t size) {
        for (auto end = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(5ms)) {
            std::lock_guard guard(lock_);
            if (got_.size() >= size) break;
        }
        std::lock_guard guard(lock_);
        return got_;
    }

  private:
    Socket socket_;
    std::mutex lock_;
    std::string got_;
    std::thread thread_;
};

// A burst far past the queue's bound reaches a peer that reads, host to client and join to
// server: 30,000 lines of 99 bytes go into the queue at once, faster than loopback takes them.
// With a small bound and a short stall time, a burst after a quiet spell longer than that time
// arrives as well: the writer's clock only runs while it has texts to write.
TEST(LineNetwork, ABurstOfLinesReachesAPeerThatReads) {
    struct Case {
        const char* name;
        bool host_sends;
        NetLimits limits;
        std::chrono::milliseconds quiet;
    };
    const NetLimits tight{.queue_bytes = 64 * 1024, .stall_time = 1s};
    const Case cases[] = {
        {"host", true, NetLimits{}, 0ms},
        {"join", false, NetLimits{}, 0ms},
        {"host, tight bound after a quiet spell", true, tight, 1200ms},
        {"join, tight bound after a quiet spell", false, tight, 1200ms},
    };
    std::string burst;
    std::vector<std::string> lines;
    for (int i = 0; i < 30'000; ++i) {
        lines.push_back(fmt::format("{:05} {}", i, std::string(93, 'a' + i % 26)));
        burst += lines.back() + "\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineNetwork net;
        std::optional<FastReader> reader;
        if (c.host_sends) {
            const std::uint16_t port = free_port();
            ASSERT_TRUE(net.host(port, c.limits));
            reader.emplace(raw_client(port));
            ASSERT_EQ(events_until(net, 1), "connect:1");
        } else {
            auto listener = platform::tcp_listen(0);
            ASSERT_TRUE(listener);
            net.join("127.0.0.1", *listener->local_port(), c.limits);
            auto accepted = platform::tcp_accept(*listener);
            ASSERT_TRUE(accepted && *accepted);
            reader.emplace(std::move(**accepted));
            ASSERT_TRUE(eventually([&] { return net.status() == 2; }));
        }
        std::this_thread::sleep_for(c.quiet);
        for (const std::string& line : lines) net.send(line);
        EXPECT_TRUE(reader->until(burst.size()) == burst);
        EXPECT_EQ(net.status(), 2);
        EXPECT_EQ(net.events(), "");
        EXPECT_EQ(net.client_count(), 1u);
    }
}

TEST(LineNetwork, AClientThatStopsReadingIsDroppedWhenItsQueueOverflows) {
    LineNetwork host;
    const std::uint16_t port = free_port();
    ASSERT_TRUE(host.host(port, NetLimits{.queue_bytes = 1 << 20, .stall_time = 200ms}));
    Socket silent = tight_client(port);
    ASSERT_EQ(events_until(host, 1), "connect:1");
    Socket reader = raw_client(port);
    ASSERT_EQ(events_until(host, 1), "connect:2");
    std::atomic<std::size_t> received{0};
    std::thread drain([&] {
        std::array<char, 65536> buf{};
        for (auto n = reader.recv(buf); n && *n > 0; n = reader.recv(buf)) received += *n;
    });

    // Sent at 16 MB/s, which the reader takes in at once: the silent client's kernel buffers
    // fill within a few megabytes, then its queue, and its connection takes nothing more.
    const std::string line(16 * 1024, 'x');
    std::string told;
    std::size_t sent = 0;
    for (; sent < 3000 && told.find("disconnect:1") == std::string::npos; ++sent) {
        host.send(line);
        std::this_thread::sleep_for(1ms);
        told += host.events();
    }
    EXPECT_EQ(told, "disconnect:1");
    // Within 16 MB: the kernel's buffers, the 1 MiB queue and what 200 ms of stall let in.
    EXPECT_LT(sent, 1000u);
    EXPECT_EQ(host.clients(), "2");
    EXPECT_EQ(host.status(), 2);
    host.send_to(1, "gone");  // nothing is queued for a dropped client
    host.send("last");
    EXPECT_TRUE(eventually([&] { return received == sent * (line.size() + 1) + 5; }));
    EXPECT_EQ(received, sent * (line.size() + 1) + 5);  // the reader missed nothing
    host.close();
    drain.join();
}

TEST(LineNetwork, AJoinWhoseServerStopsReadingIsClosedWhenItsQueueOverflows) {
    auto listener = platform::tcp_listen(0);  // never accepts: nothing reads what arrives
    ASSERT_TRUE(listener);
    LineNetwork joiner;
    joiner.join("127.0.0.1", *listener->local_port(),
                NetLimits{.queue_bytes = 1 << 20, .stall_time = 200ms});
    ASSERT_TRUE(eventually([&] { return joiner.status() == 2; }));
    const std::string line(16 * 1024, 'y');
    for (int sent = 0; sent < 3000 && joiner.status() == 2; ++sent) {
        joiner.send(line);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(joiner.status(), 0);
    EXPECT_EQ(joiner.client_count(), 0u);
}

// A client that cannot have both its threads is closed before anyone hears of it, and the host
// serves the next one; so does a host whose acceptor, or a join whose reader, cannot start.
TEST(LineNetwork, AThreadThatCannotStartEndsItsConnectionOnly) {
    for (const char* thread : {"zunt-net-write", "zunt-net-read"}) {
        SCOPED_TRACE(thread);
        LineNetwork host;
        const std::uint16_t port = start_host(host);
        fail_thread_starts_for_tests(thread, 1);
        Socket refused = raw_client(port);
        EXPECT_TRUE(closed_within(refused, 5s));
        EXPECT_EQ(host.client_count(), 0u);
        EXPECT_EQ(host.events(), "");
        EXPECT_EQ(host.status(), 1);

        Socket served = raw_client(port);
        ASSERT_EQ(events_until(host, 1), "connect:2");
        ASSERT_TRUE(served.send_all("hi\n"));
        EXPECT_EQ(recv_from_next(host), "2|hi");
        host.send("back");
        EXPECT_EQ(read_bytes(served, 5), "back\n");
        EXPECT_EQ(host.clients(), "2");
    }

    LineNetwork no_acceptor;
    fail_thread_starts_for_tests("zunt-net-accept", 1);
    (void)no_acceptor.host(free_port());
    EXPECT_EQ(no_acceptor.status(), 0);

    LineNetwork host, joiner;
    const std::uint16_t port = start_host(host);
    fail_thread_starts_for_tests("zunt-net-join-read", 1);
    joiner.join("127.0.0.1", port);
    EXPECT_EQ(events_until(host, 2), "connect:1\ndisconnect:1");
    EXPECT_TRUE(eventually([&] { return joiner.status() == 0; }));
    fail_thread_starts_for_tests("", 0);
}

}  // namespace
}  // namespace zunt::net
