// Sockets on loopback: listening and connecting, whole sends through short writes, shutdown
// through a duplicate handle, would-block accepts and receive time-outs, and UDP datagrams.
#include "platform/net/socket.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace zunt::platform {
namespace {

using namespace std::chrono_literals;

// The order of the fields matters: `connected_pair` fills them by position, the accepted end
// first.
struct Pair {
    Socket server;
    Socket client;
};

// A listener on a free port and a connected pair through it.
Pair connected_pair(const std::string& host = "127.0.0.1") {
    auto listener = tcp_listen(0);
    EXPECT_TRUE(listener) << listener.error();
    auto port = listener->local_port();
    EXPECT_TRUE(port && *port != 0);
    // This works on one thread because the kernel completes the connection in the listener's
    // backlog, before `tcp_accept` is called. The listener closes on return, and both ends outlive
    // it.
    auto client = tcp_connect(host, *port);
    EXPECT_TRUE(client) << client.error();
    auto server = tcp_accept(*listener);
    EXPECT_TRUE(server && *server);
    return {std::move(**server), std::move(*client)};
}

// Collects bytes until the end of the stream. An error ends the loop in the same way, so tests
// judge the bytes received and not the reason for stopping.
std::string read_all(const Socket& s) {
    std::string out;
    std::array<char, 8192> buf{};
    for (;;) {
        auto n = s.recv(buf);
        if (!n || *n == 0) return out;
        out.append(buf.data(), *n);
    }
}

// The flag belongs to the descriptor and not to the connection, so a duplicate has to be checked
// on its own.
bool close_on_exec(const Socket& s) { return (::fcntl(s.fd(), F_GETFD) & FD_CLOEXEC) != 0; }

TEST(Socket, ConnectsByAddressAndByNameAndMarksEveryHandleCloseOnExec) {
    // "localhost" may resolve to an IPv6 address first. The listener is IPv4 only, so
    // `tcp_connect` then has to move on to the next address.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        Pair p = connected_pair(host);
        ASSERT_TRUE(p.client.valid() && p.server.valid());
        auto copy = p.server.dup();
        ASSERT_TRUE(copy);
        for (const Socket* s : {&p.server, &p.client, &*copy}) EXPECT_TRUE(close_on_exec(*s));
        EXPECT_TRUE(p.client.set_nodelay());
        ASSERT_TRUE(p.client.send_all("ping\n"));
        std::array<char, 16> buf{};
        auto n = p.server.recv(buf);
        ASSERT_TRUE(n);
        EXPECT_EQ(std::string(buf.data(), *n), "ping\n");
    }
}

TEST(Socket, SendAllDeliversEveryByteOfALargeWrite) {
    Pair p = connected_pair();
    std::string big(6 << 20, '\0');
    // `i * 7` alone repeats every 256 bytes. The added `i / 251` shifts the pattern, so a lost or
    // displaced block shows: byte 0 is 0, while byte 256 is 1793, which wraps to 1.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    std::string got;
    // The reader needs its own thread: `send_all` blocks once the socket buffers are full and goes
    // on only as the other end drains them.
    std::thread reader([&] { got = read_all(p.server); });
    ASSERT_TRUE(p.client.send_all(big));
    // `read_all` returns only at the end of the stream, so without this the join would wait
    // forever.
    p.client.shutdown_both();
    reader.join();
    // Comparing inside EXPECT_TRUE makes a failure print the two sizes instead of megabytes of
    // text.
    EXPECT_TRUE(got == big) << "received " << got.size() << " of " << big.size();
}

TEST(Socket, ShutdownThroughADuplicateEndsAReadBlockedOnAnotherHandle) {
    Pair p = connected_pair();
    auto handle = p.server.dup();
    ASSERT_TRUE(handle);
    std::string got = "unset";
    std::thread reader([&] { got = read_all(p.server); });
    // The pause gives the reader time to block. If the shutdown still came first, the read would
    // find the end of the stream and the result would be the same.
    std::this_thread::sleep_for(20ms);
    handle->shutdown_both();
    reader.join();
    EXPECT_EQ(got, "");
}

TEST(Socket, SendToAClosedPeerFailsWithoutKillingTheProcess) {
    Pair p = connected_pair();
    p.server.close();
    // A default `NetResult<void>` counts as success, which lets the loop below start.
    NetResult<void> sent;
    // The first sends may still be accepted by the kernel; a reset follows.
    for (int i = 0; i < 100 && sent; ++i) {
        sent = p.client.send_all(std::string(4096, 'x'));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(sent);
}

TEST(Socket, NonBlockingAcceptIsEmptyUntilAConnectionWaits) {
    auto listener = tcp_listen(0);
    ASSERT_TRUE(listener);
    ASSERT_TRUE(listener->set_nonblocking(true));
    auto none = tcp_accept(*listener);
    ASSERT_TRUE(none);
    // The outer result is a success and the optional within it is empty.
    EXPECT_FALSE(*none);
    auto client = tcp_connect("127.0.0.1", *listener->local_port());
    ASSERT_TRUE(client);
    NetResult<std::optional<Socket>> got;
    for (int i = 0; i < 200; ++i) {
        got = tcp_accept(*listener);
        // Stops at an error or a connection. An empty optional means trying again, up to 200 times
        // with 1 ms between.
        if (!got || *got) break;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(got && *got);
    // An accepted socket is made blocking again for its reader and writer.
    EXPECT_TRUE((*got)->set_nonblocking(false));
    EXPECT_EQ(::fcntl((*got)->fd(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(Socket, FailuresAreReportedAsText) {
    auto listener = tcp_listen(0);
    ASSERT_TRUE(listener);
    const std::uint16_t port = *listener->local_port();
    // A second listener on a port in use fails; a connection to a closed port is refused.
    auto again = tcp_listen(port);
    ASSERT_FALSE(again);
    // `tcp_listen` sets address reuse, but on Linux that does not let two sockets listen on the
    // same port.
    EXPECT_EQ(again.error(), "Address already in use");
    listener->close();
    auto refused = tcp_connect("127.0.0.1", port);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Connection refused");
    // The top-level name "invalid" is reserved and never resolves, so this fails in name
    // resolution.
    EXPECT_FALSE(tcp_connect("no-such-host.invalid", port));
    EXPECT_FALSE(udp_connect("not an address", port));
}

TEST(Socket, UdpDatagramsCarryTheirSenderAndTimeOutWhenNoneArrive) {
    auto receiver = udp_bind(0);
    ASSERT_TRUE(receiver);
    auto sender = udp_bind(0);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->set_broadcast());
    ASSERT_TRUE(receiver->set_recv_timeout(50ms));
    std::array<char, 8> buf{};

    auto nothing = udp_recv_from(*receiver, buf);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), kWouldBlock);

    // The text is 13 bytes and the buffer holds 8, so the last 5 are discarded.
    ASSERT_TRUE(udp_send_to(*sender, "127.0.0.1", *receiver->local_port(), "room-1|longer"));
    auto got = udp_recv_from(*receiver, buf);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->sender, "127.0.0.1");
    EXPECT_EQ(std::string(buf.data(), got->size), "room-1|l");  // cut to the buffer
}

TEST(Socket, UdpConnectNamesTheLocalAddressOfTheRoute) {
    // Nothing has to listen on this port, since connecting a UDP socket sends no packet.
    auto probe = udp_connect("127.0.0.1", 9);
    ASSERT_TRUE(probe) << probe.error();
    auto address = probe->local_address();
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, "127.0.0.1");
}

TEST(Socket, MovedSocketsCloseExactlyOnce) {
    auto s = udp_bind(0);
    ASSERT_TRUE(s);
    const int fd = s->fd();
    Socket a(std::move(*s));
    EXPECT_FALSE(s->valid());
    Socket b;
    b = std::move(a);
    EXPECT_EQ(b.fd(), fd);
    b.close();
    // `fcntl` fails on a closed descriptor. This holds as long as nothing else has opened one and
    // been given the same number.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
}  // namespace zunt::platform
