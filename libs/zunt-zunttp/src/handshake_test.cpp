// The handshake driven from both ends without a script: the two halves against each other over a
// socket pair, the server against raw frames (each failing step by name), the client against
// crafted ServerHellos, tampering in flight, and the ServerHello of a seeded run frozen as a
// regression vector.
#include "zunt/zunttp/handshake.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/keccak.hpp"
#include "zunt/crypto/random_source.hpp"
#include "zunt/zunttp/records.hpp"
#include "zunt/zunttp/socket_stream.hpp"

namespace zunt::zunttp {
namespace {

using platform::Socket;

std::pair<Socket, Socket> socket_pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {Socket(fds[0]), Socket(fds[1])};
}

const crypto::MlDsaKeyPair& host_key() {
    static const crypto::MlDsaKeyPair key = crypto::mldsa_keypair_from_seed(
        crypto::MlDsaLevel::k87, std::array<std::uint8_t, 32>{7, 7, 7});
    return key;
}

const TrustCheck kTrustAll = [](std::span<const std::uint8_t>) -> Result<void> { return {}; };

// Flips one bit of byte `at` of the `nth` write (counted from 0) on its way out.
class FlipStream final : public ByteStream {
  public:
    FlipStream(ByteStream& inner, int nth, std::size_t at) : inner_(inner), nth_(nth), at_(at) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
        return inner_.read_some(out);
    }
    Result<void> write_all(std::span<const std::uint8_t> bytes) override {
        if (writes_++ != nth_) return inner_.write_all(bytes);
        std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
        copy.at(at_) ^= 0x01;
        return inner_.write_all(copy);
    }

  private:
    ByteStream& inner_;
    int nth_;
    std::size_t at_;
    int writes_ = 0;
};

// The server's half on a thread over one end of a socket pair; the test holds the other end.
class ServerEnd {
  public:
    ServerEnd() {
        auto [a, b] = socket_pair();
        peer = std::move(a);
        server_ = std::move(b);
        thread_ = std::thread([this] {
            SocketStream stream(server_);
            result_ = server_handshake(stream, host_key());
            if (result_) {
                // One request answered, so the test can see the records work.
                RecordLayer records(*result_, Side::Server);
                if (auto frame = read_frame(stream))
                    if (auto text = records.open(*frame))
                        (void)write_frame(stream, records.seal("re: " + *text));
            }
            server_.shutdown_both();
        });
    }
    ~ServerEnd() {
        if (thread_.joinable()) thread_.join();
    }
    // The failed step's name, or "" for an established connection.
    std::string outcome() {
        thread_.join();
        return result_ ? "" : result_.error();
    }
    Socket peer;

  private:
    Socket server_;
    std::thread thread_;
    Result<ZunttpKeys> result_ = std::unexpected(std::string("not run"));
};

void send_frame(const Socket& s, std::vector<std::uint8_t> payload) {
    SocketStream stream(s);
    ASSERT_TRUE(write_frame(stream, payload));
}

TEST(ZunttpHandshake, BothEndsAgreeAndExchangeRecords) {
    ServerEnd server;
    SocketStream stream(server.peer);
    auto keys = client_handshake(stream, kTrustAll);
    ASSERT_TRUE(keys) << keys.error();
    RecordLayer records(*keys, Side::Client);
    ASSERT_TRUE(write_frame(stream, records.seal("/api\nx")));
    auto reply = read_frame(stream);
    ASSERT_TRUE(reply) << reply.error();
    auto text = records.open(*reply);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "re: /api\nx");
    EXPECT_EQ(server.outcome(), "");
    // The six keys are distinct.
    const std::vector<crypto::MobiusKey> all = {keys->client_finished, keys->server_finished,
                                                keys->client_to_server, keys->server_to_client,
                                                keys->outer_client_to_server,
                                                keys->outer_server_to_client};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]) << i << j;
}

std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t v = 0x11) {
    return std::vector<std::uint8_t>(n, v);
}

TEST(ZunttpHandshake, ServerNamesTheStepThatFailed) {
    const struct {
        const char* what;
        std::vector<std::vector<std::uint8_t>> frames;  // sent in order, then the end closes
        const char* step;
    } cases[] = {
        {"nothing", {}, "read_client_hello"},
        {"empty hello", {bytes(0)}, "bad_client_hello_len"},
        {"31-byte hello", {bytes(31)}, "bad_client_hello_len"},
        {"33-byte hello", {bytes(33)}, "bad_client_hello_len"},
        {"no exchange", {bytes(32)}, "read_client_key_exchange"},
        {"1,151-byte exchange", {bytes(32), bytes(1151)}, "bad_client_key_exchange_len"},
        {"1,153-byte exchange", {bytes(32), bytes(1153)}, "bad_client_key_exchange_len"},
        {"random exchange", {bytes(32), bytes(1152)}, "client_finished_mismatch"},
    };
    for (const auto& c : cases) {
        ServerEnd server;
        for (const auto& f : c.frames) send_frame(server.peer, f);
        ::shutdown(server.peer.fd(), SHUT_WR);
        EXPECT_EQ(server.outcome(), c.step) << c.what;
    }
}

TEST(ZunttpHandshake, ServerRefusesAnAnnouncedLengthWithoutWaitingForIt) {
    // 67,108,865 announced and nothing sent: the step fails at once, the connection stays open.
    ServerEnd server;
    SocketStream stream(server.peer);
    const std::uint8_t head[4] = {0x04, 0x00, 0x00, 0x01};
    ASSERT_TRUE(stream.write_all(head));
    EXPECT_EQ(server.outcome(), "bad_client_hello_len");
}

TEST(ZunttpHandshake, ChangedCiphertextIsAClientFinishedMismatch) {
    ServerEnd server;
    SocketStream inner(server.peer);
    FlipStream stream(inner, 1, 4 + 100);  // the ClientKeyExchange, inside the ciphertext
    auto keys = client_handshake(stream, kTrustAll);
    ASSERT_FALSE(keys);
    EXPECT_EQ(keys.error(), kUnexpectedEnd);  // the server closed instead of finishing
    EXPECT_EQ(server.outcome(), "client_finished_mismatch");
}

// A client over a stream whose input is the given frames; its reason.
std::string client_against(const std::vector<std::vector<std::uint8_t>>& frames) {
    MemoryStream out({});
    for (const auto& f : frames) EXPECT_TRUE(write_frame(out, f));
    MemoryStream in(out.output);
    auto keys = client_handshake(in, kTrustAll);
    return keys ? "" : keys.error();
}

// A genuine ServerHello for the client random that `client_against` draws is not known
// beforehand, so these are built around the fixed part.
TEST(ZunttpHandshake, ClientReadsTheServerHelloFieldByField) {
    std::vector<std::uint8_t> key_past_end = bytes(1248);
    key_past_end.insert(key_past_end.end(), {0x0a, 0x20, 1, 2, 3});
    const struct {
        std::vector<std::uint8_t> hello;
        const char* reason;
    } cases[] = {
        {bytes(0), "truncated field"},
        {bytes(1247), "truncated field"},
        {bytes(1248), "truncated length prefix"},
        {bytes(1249), "truncated length prefix"},
        {key_past_end, "truncated field"},
        {[] {
             auto h = bytes(1248);
             h.insert(h.end(), {0, 0, 0, 0});  // empty key and signature
             return h;
         }(),
         "SIGNATURE_INVALID"},
    };
    for (const auto& c : cases) EXPECT_EQ(client_against({c.hello}), c.reason) << c.hello.size();
    EXPECT_EQ(client_against({bytes(kServerHelloLimit + 1)}), kFrameTooLong);
}

TEST(ZunttpHandshake, AnyChangedSignedByteFailsTheSignature) {
    // Offsets inside the frame: the server random, the hybrid public form, the host key.
    for (std::size_t at : {std::size_t{4}, std::size_t{4 + 40}, std::size_t{4 + 1248 + 2 + 9}}) {
        ServerEnd server;
        SocketStream client(server.peer);
        // The server's first write is the ServerHello frame: flip it by reading through a pipe.
        auto [near, far] = socket_pair();
        std::thread relay([&, at] {
            SocketStream from(server.peer), to(near);
            auto hello = read_frame(from);
            if (!hello) return;
            MemoryStream framed({});
            (void)write_frame(framed, *hello);
            framed.output.at(at) ^= 0x80;
            (void)to.write_all(framed.output);
            near.shutdown_both();
        });
        // The client writes its hello straight to the server and reads the relayed reply.
        struct Split final : ByteStream {
            ByteStream& w;
            ByteStream& r;
            Split(ByteStream& w_, ByteStream& r_) : w(w_), r(r_) {}
            Result<std::size_t> read_some(std::span<std::uint8_t> o) override {
                return r.read_some(o);
            }
            Result<void> write_all(std::span<const std::uint8_t> b) override {
                return w.write_all(b);
            }
        };
        SocketStream relayed(far);
        Split split(client, relayed);
        auto keys = client_handshake(split, kTrustAll);
        relay.join();
        ASSERT_FALSE(keys);
        EXPECT_EQ(keys.error(), "SIGNATURE_INVALID") << at;
        server.peer.shutdown_both();
        EXPECT_EQ(server.outcome(), "read_client_key_exchange");
    }
}

TEST(ZunttpHandshake, RefusedTrustEndsTheClientWithItsReason) {
    ServerEnd server;
    SocketStream stream(server.peer);
    std::vector<std::uint8_t> seen;
    auto keys = client_handshake(stream, [&](std::span<const std::uint8_t> key) -> Result<void> {
        seen.assign(key.begin(), key.end());
        return std::unexpected(std::string("HOST_KEY_CHANGED"));
    });
    ASSERT_FALSE(keys);
    EXPECT_EQ(keys.error(), "HOST_KEY_CHANGED");
    EXPECT_EQ(std::vector(seen), std::vector(host_key().public_key().begin(),
                                              host_key().public_key().end()));
    server.peer.shutdown_both();
    EXPECT_EQ(server.outcome(), "read_client_key_exchange");
}

TEST(ZunttpHandshake, ReplayedOrChangedRecordFailsToOpen) {
    ServerEnd server;
    SocketStream stream(server.peer);
    auto keys = client_handshake(stream, kTrustAll);
    ASSERT_TRUE(keys);
    RecordLayer client(*keys, Side::Client);
    const auto record = client.seal("once");
    const std::vector<std::uint8_t> kept(record.begin(), record.end());
    // The server side of the same keys opens it once, and the copy fails.
    RecordLayer server_side(*keys, Side::Server);
    ASSERT_EQ(server_side.open(kept).value_or("?"), "once");
    EXPECT_EQ(server_side.open(kept).error(), kRepeatedNonce);
    // A changed record fails to open, and opens nothing.
    std::vector<std::uint8_t> changed = kept;
    changed[30] ^= 1;
    EXPECT_FALSE(server_side.open(changed));
    server.peer.shutdown_both();
    EXPECT_EQ(server.outcome(), "");
}

TEST(ZunttpHandshake, PeerClosingMidFrameIsAnIoError) {
    auto [a, b] = socket_pair();
    SocketStream writer(a);
    const std::uint8_t part[] = {0, 0, 0, 32, 1, 2, 3, 4, 5};
    ASSERT_TRUE(writer.write_all(part));
    a.close();
    SocketStream reader(b);
    auto r = read_frame(reader);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kUnexpectedEnd);
}

TEST(ZunttpHandshake, StalledHandshakeEndsAtItsDeadline) {
    auto [a, b] = socket_pair();
    SocketStream stream(b);
    stream.set_deadline(SocketStream::Clock::now() + std::chrono::milliseconds(150));
    const auto start = std::chrono::steady_clock::now();
    auto keys = server_handshake(stream, host_key());
    ASSERT_FALSE(keys);
    EXPECT_EQ(keys.error(), "read_client_hello");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(read_frame(stream).error(), kTimedOut);
}

// The ServerHello a seeded server sends for the client random 11 11 .. 11.
std::vector<std::uint8_t> seeded_server_hello() {
    crypto::SeededRandom seeded("zunttp server hello vector");
    crypto::RandomSeedScope scope(seeded);
    MemoryStream out({});
    EXPECT_TRUE(write_frame(out, bytes(32)));
    MemoryStream in(out.output);
    EXPECT_EQ(server_handshake(in, host_key()).error(), "read_client_key_exchange");
    return in.output;
}

TEST(ZunttpHandshake, SeededServerHelloIsAFrozenVector) {
    const std::vector<std::uint8_t> first = seeded_server_hello();
    ASSERT_EQ(first.size(), 4u + 8471u);
    EXPECT_EQ(first, seeded_server_hello());
    EXPECT_EQ(crypto::hex_encode_bytes(crypto::sha3_256(first)),
              "b37b827a18490f0b10edcfa6f074890e46b388e0e4bd7e9e87541f092745a012");
    auto view = parse_server_hello(std::span(first).subspan(4));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->host_key.size(), 2592u);
    EXPECT_EQ(view->signature.size(), 4627u);
    const Bytes32 h1 = transcript_h1(bytes(32), view->server_random, view->hybrid_public,
                                     view->host_key);
    EXPECT_TRUE(crypto::mldsa_verify(crypto::MlDsaLevel::k87, view->host_key, h1,
                                     view->signature));
}

}  // namespace
}  // namespace zunt::zunttp
