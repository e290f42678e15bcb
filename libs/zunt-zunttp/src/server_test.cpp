// The server and the client driven from both ends without a script: a test thread plays the
// script's dispatch loop. The slots are process-wide: every test leaves no server and no
// configuration behind, so the cases also pass in one process. Each works in its own folder.
#include "zunt/zunttp/server.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <span>
#include <thread>

#include "zunt/common/test_dir.hpp"
#include "zunt/common/thread_start.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/mobius_helix.hpp"
#include "zunt/zunttp/client.hpp"
#include "zunt/zunttp/handshake.hpp"
#include "zunt/zunttp/host_key_seed.hpp"
#include "zunt/zunttp/records.hpp"
#include "zunt/zunttp/socket_stream.hpp"

namespace zunt::zunttp {
namespace {

using namespace std::chrono_literals;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Waits up to 5 s for a condition that threads make true.
bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The script's side: pops requests and replies with `answer` until stopped.
class Dispatcher {
  public:
    explicit Dispatcher(std::function<std::string(const std::string&)> answer)
        : thread_([this, answer] {
              while (!quit_) {
                  if (auto r = zunttp_inbox_pop())
                      r->reply.send(answer(r->text));
                  else
                      std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~Dispatcher() {
        quit_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

class ZunttpServerTest : public TempDirTest {
  protected:
    // Starts on a free port with the key file in the test folder.
    std::uint16_t start(ZunttpLimits limits = {}) {
        zunttp_config_store({0, path("keys/host"), limits});
        EXPECT_TRUE(zunttp_server_start());
        auto server = zunttp_current_server();
        return server ? server->port : 0;
    }
    void TearDown() override {
        zunttp_stop();
        zunttp_config_clear();
        TempDirTest::TearDown();
    }
    ClientResult ask(std::uint16_t port, std::string_view text, std::string host = "127.0.0.1") {
        return zunttp_client_request(host, port, text, path("trust/known_hosts"));
    }
};

TEST_F(ZunttpServerTest, StartNeedsAConfiguration) {
    EXPECT_FALSE(zunttp_server_start());
    EXPECT_EQ(zunttp_current_server(), nullptr);
    EXPECT_EQ(zunttp_status(), 0);
}

TEST_F(ZunttpServerTest, SeedFileIsMadePrivatelyAndReused) {
    const std::string key = path("a/b/host");
    auto first = load_or_create_seed(key);
    ASSERT_TRUE(first) << first.error();
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path("a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read_text(key), crypto::hex_encode_bytes(*first));
    EXPECT_EQ(load_or_create_seed(key).value(), *first);
    EXPECT_EQ(std::filesystem::directory_iterator(path("a/b"))->path().filename(), "host");
}

TEST_F(ZunttpServerTest, SeedFileThatDoesNotReadStaysUntouched) {
    const std::string hex64(64, 'A');
    const struct {
        const char* text;
        bool loads;
    } cases[] = {
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n", true},
        {"  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n", true},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},      // 62
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},  // 66
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAzz", false},
        {"", false},
    };
    for (const auto& c : cases) {
        write_text(path("host"), c.text);
        auto seed = load_or_create_seed(path("host"));
        EXPECT_EQ(seed.has_value(), c.loads) << c.text;
        if (seed) {
            EXPECT_EQ((*seed)[0], 0xaa);
        }
        EXPECT_EQ(read_text(path("host")), c.text);
    }
    std::filesystem::create_directory(path("folder"));
    for (const std::string& p :
         {path("folder"), std::string("/dev/zero"), std::string("/dev/null")})
        EXPECT_FALSE(load_or_create_seed(p)) << p;
    write_text(path("notes"), "x");
    EXPECT_FALSE(load_or_create_seed(path("notes/host")));  // a file as a folder
    // Starting with such a file fails and keeps it.
    write_text(path("bad"), "not a key");
    zunttp_config_store({0, path("bad")});
    EXPECT_FALSE(zunttp_server_start());
    EXPECT_EQ(read_text(path("bad")), "not a key");
}

TEST_F(ZunttpServerTest, RequestsReachTheScriptSideAndTrustIsRecorded) {
    const std::uint16_t port = start();
    ASSERT_NE(port, 0);
    EXPECT_EQ(zunttp_status(), 1);
    Dispatcher script([](const std::string& text) { return "hi " + text; });
    const ClientResult first = ask(port, "/x");
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.text, "hi /x");
    const ClientResult post = ask(port, "/api\nx");
    EXPECT_EQ(post.text, "hi /api\nx");
    // One trust line of 5,184 hex digits, written once.
    const std::string trust = read_text(path("trust/known_hosts"));
    const std::string id = "127.0.0.1:" + std::to_string(port) + " ";
    ASSERT_EQ(trust.size(), id.size() + 5184 + 1);
    EXPECT_EQ(trust.substr(0, id.size()), id);
    EXPECT_EQ(trust.find_first_not_of("0123456789abcdef", id.size()), trust.size() - 1);
    // Another host text is another id.
    EXPECT_EQ(ask(port, "/y", "localhost").status, 1);
    EXPECT_EQ(read_text(path("trust/known_hosts")).size(), 2 * trust.size());  // same length
    EXPECT_TRUE(eventually([] { return zunttp_status() == 1; }));
    // The server sees the last client go after the client has its answer: the events are
    // gathered until that one came.
    std::string events;
    EXPECT_TRUE(eventually([&] {
        const std::string more = zunttp_events();
        if (!more.empty()) events += (events.empty() ? "" : "\n") + more;
        return events.ends_with("disconnect:3");
    }));
    EXPECT_EQ(events, "connect:1\ndisconnect:1\nconnect:2\ndisconnect:2\nconnect:3\ndisconnect:3");
    EXPECT_EQ(zunttp_events(), "");
    zunttp_stop();
    EXPECT_EQ(zunttp_status(), 0);
    EXPECT_EQ(zunttp_client_count(), 0u);
}

TEST_F(ZunttpServerTest, ChangedHostKeyIsRefusedAndLeavesTheTrustFile) {
    const std::uint16_t port = start();
    Dispatcher script([](const std::string&) { return "ok"; });
    ASSERT_EQ(ask(port, "/").status, 1);
    const std::string trust = read_text(path("trust/known_hosts"));
    zunttp_stop();
    std::filesystem::remove(path("keys/host"));
    zunttp_config_store({port, path("keys/host")});
    ASSERT_TRUE(zunttp_server_start());  // the same port, right after a stop
    const ClientResult changed = ask(port, "/");
    EXPECT_EQ(changed.status, -2);
    EXPECT_EQ(changed.text, "");
    EXPECT_EQ(read_text(path("trust/known_hosts")), trust);
    EXPECT_TRUE(eventually(
        [] { return zunttp_events() == "handshake_failed:1:read_client_key_exchange"; }));
}

TEST_F(ZunttpServerTest, TrustFileLinesDecideByTheFirstMatch) {
    const std::string fp = "ab01";
    const struct {
        const char* text;
        int want;
    } cases[] = {
        {"", 0},
        {"h:1 ab01", 1},
        {"h:1 ab01\r\n", 1},
        {"h:1 ab01 \n", 2},
        {"h:1 ffff\nh:1 ab01\n", 2},
        {"h:1 ab01\nh:1 ffff\n", 1},
        {"h:1\nh:10 ab01\nx h:1 ab01\n", 0},
        {"h:1ab01\n h:1 ab01\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(known_hosts_lookup(c.text, "h:1", fp), c.want) << c.text;
    write_text(path("kh"), std::string("h:1 ab01\n\xff\xfe\n"));  // not UTF-8: as if absent
    EXPECT_EQ(known_hosts_check(path("kh"), "h:1", fp), 0);
    EXPECT_EQ(known_hosts_check(path("missing"), "h:1", fp), 0);
    EXPECT_EQ(known_hosts_check("/dev/zero", "h:1", fp), 0);
    known_hosts_append(path("new/kh"), "h:1\nh:2", fp);  // never written
    EXPECT_FALSE(std::filesystem::exists(path("new/kh")));
    known_hosts_append(path("new/kh"), "h:2", fp);
    EXPECT_EQ(read_text(path("new/kh")), "h:2 ab01\n");
}

TEST_F(ZunttpServerTest, FailuresHaveTheirStatus) {
    // Nothing listens on the port a closed listener had.
    std::uint16_t free_port = 0;
    {
        auto l = platform::tcp_listen(0);
        ASSERT_TRUE(l);
        free_port = l->local_port().value();
    }
    EXPECT_EQ(ask(free_port, "/").status, 0);
    EXPECT_EQ(ask(0, "/").status, 0);
    EXPECT_EQ(ask(7780, "/", "no such host.invalid").status, 0);
    EXPECT_EQ(status_from_reason("SIGNATURE_INVALID"), -1);
    EXPECT_EQ(status_from_reason("HOST_KEY_CHANGED"), -2);
    EXPECT_EQ(status_from_reason("SERVER_FINISHED_MISMATCH"), 0);
}

TEST_F(ZunttpServerTest, BusyPortFailsWithAStoppedStateInTheSlot) {
    auto holder = platform::tcp_listen(0);
    ASSERT_TRUE(holder);
    zunttp_config_store({holder->local_port().value(), path("host")});
    EXPECT_FALSE(zunttp_server_start());
    ASSERT_NE(zunttp_current_server(), nullptr);
    EXPECT_EQ(zunttp_status(), 0);
}

TEST_F(ZunttpServerTest, FullInboxPushesTheOldestOutAnsweredEmpty) {
    const std::uint16_t port = start();
    auto server = zunttp_current_server();
    ClientResult oldest;
    std::thread client([&] { oldest = ask(port, "/first"); });
    ASSERT_TRUE(eventually([&] {
        const std::lock_guard hold(server->inbox_lock);
        return server->inbox.size() == 1;
    }));
    std::vector<ReplyReceiver> later;
    for (int i = 0; i < 4096; ++i) {
        auto [sender, receiver] = reply_channel();
        zunttp_inbox_push(*server, ZunttpRequest{0, std::move(sender), "/more", {}});
        later.push_back(std::move(receiver));
    }
    client.join();
    EXPECT_EQ(oldest.status, 1);
    EXPECT_EQ(oldest.text, "");
    {
        const std::lock_guard hold(server->inbox_lock);
        EXPECT_EQ(server->inbox.size(), 4096u);
    }
    // The next is answered by the script side; stopping answers the rest empty.
    zunttp_inbox_pop()->reply.send("second");
    EXPECT_EQ(later[0].wait(), "second");
    zunttp_stop();
    EXPECT_EQ(later[4095].wait(), "");
}

TEST_F(ZunttpServerTest, StopAnswersQueuedRequestsAndEndsConnections) {
    const std::uint16_t port = start();
    auto server = zunttp_current_server();
    ClientResult queued;
    std::thread client([&] { queued = ask(port, "/wait"); });
    ASSERT_TRUE(eventually([] { return zunttp_client_count() == 1; }));
    EXPECT_EQ(zunttp_status(), 2);
    ASSERT_TRUE(eventually([&] {
        const std::lock_guard hold(server->inbox_lock);
        return !server->inbox.empty();
    }));
    zunttp_stop();
    client.join();
    EXPECT_EQ(queued.status, 1);
    EXPECT_EQ(queued.text, "");
    EXPECT_EQ(zunttp_status(), 0);
    EXPECT_EQ(server->status.load(), 0);  // a connection ending later leaves it stopped
    EXPECT_TRUE(eventually([&] {
        const std::lock_guard hold(server->connections_lock);
        return server->live.empty();
    }));
    EXPECT_EQ(server->status.load(), 0);
    EXPECT_EQ(ask(port, "/").status, 0);  // the port is closed
}

// Whether the server has closed a connection that sent nothing, within `wait`.
bool closed_within(const platform::Socket& s, std::chrono::milliseconds wait) {
    char byte = 0;
    (void)s.set_recv_timeout(wait);
    auto n = s.recv(std::span(&byte, 1));
    return n && *n == 0;
}

std::vector<platform::Socket> connect_silently(std::uint16_t port, std::size_t count) {
    std::vector<platform::Socket> held;
    for (std::size_t i = 0; i < count; ++i) {
        auto s = platform::tcp_connect("127.0.0.1", port);
        EXPECT_TRUE(s);
        if (s) held.push_back(std::move(*s));
    }
    return held;
}

TEST_F(ZunttpServerTest, SilentConnectionsGiveWayToAClient) {
    const std::uint16_t port = start();
    auto server = zunttp_current_server();
    // More silent connections than there are slots: the newest take the places of the oldest.
    std::vector<platform::Socket> silent = connect_silently(port, 300);
    ASSERT_TRUE(eventually([&] { return server->next_id.load() == 301; }));
    {
        const std::lock_guard hold(server->connections_lock);
        EXPECT_EQ(server->live.size(), kMaxConnections);
    }
    EXPECT_TRUE(closed_within(silent.front(), 5s));
    EXPECT_FALSE(closed_within(silent.back(), 50ms));
    Dispatcher script([](const std::string&) { return "in"; });
    const ClientResult served = ask(port, "/");
    EXPECT_EQ(served.status, 1);
    EXPECT_EQ(served.text, "in");
    const std::string events = zunttp_events();
    EXPECT_NE(events.find("handshake_failed:1:read_client_hello\n"), std::string::npos) << events;
    EXPECT_NE(events.find("connect:301"), std::string::npos) << events;
}

TEST_F(ZunttpServerTest, HandshakesBeyondTheShareHaveTheShortTime) {
    ZunttpLimits limits;
    limits.patient_connections = 2;
    limits.crowded_handshake_time = 300ms;
    const std::uint16_t port = start(limits);
    std::vector<platform::Socket> silent = connect_silently(port, 4);
    EXPECT_TRUE(closed_within(silent[3], 5s));
    EXPECT_TRUE(closed_within(silent[2], 1s));
    EXPECT_FALSE(closed_within(silent[0], 500ms));  // 30 s for the first two
    EXPECT_FALSE(closed_within(silent[1], 10ms));
    const std::string events = zunttp_events();  // the two threads end in either order
    EXPECT_TRUE(
        events == "handshake_failed:3:read_client_hello\nhandshake_failed:4:read_client_hello" ||
        events == "handshake_failed:4:read_client_hello\nhandshake_failed:3:read_client_hello")
        << events;
}

// Completes the handshake on each connection and sends nothing more.
void handshake_all(std::span<const platform::Socket> held) {
    for (const platform::Socket& s : held) {
        SocketStream stream(s);
        ASSERT_TRUE(client_handshake(
            stream, [](std::span<const std::uint8_t>) -> Result<void> { return {}; }));
    }
}

std::size_t queued_requests(ZunttpServer& server) {
    const std::lock_guard hold(server.inbox_lock);
    return server.inbox.size();
}

std::size_t open_connections(ZunttpServer& server) {
    const std::lock_guard hold(server.connections_lock);
    return server.live.size();
}

TEST_F(ZunttpServerTest, ANewConnectionTakesThePlaceOfTheLongestIdleOneOrIsClosedAtAccept) {
    ZunttpLimits limits;
    limits.max_connections = 4;
    const std::uint16_t port = start(limits);
    auto server = zunttp_current_server();
    // The host is trusted first, by one request: the four below then depend on the server alone,
    // not on four first contacts writing the known hosts at once.
    {
        Dispatcher script([](const std::string& text) { return "ok " + text; });
        ASSERT_EQ(ask(port, "/first").text, "ok /first");
    }
    ASSERT_TRUE(eventually([&] { return open_connections(*server) == 0; }));
    // Every slot holds a request waiting for its reply: nothing can give way.
    std::vector<std::thread> waiting;
    std::vector<ClientResult> answers(4);
    for (std::size_t i = 0; i < 4; ++i)
        waiting.emplace_back([&, i] { answers[i] = ask(port, "/" + std::to_string(i)); });
    ASSERT_TRUE(eventually([&] { return queued_requests(*server) == 4; }));
    auto extra = platform::tcp_connect("127.0.0.1", port);
    ASSERT_TRUE(extra);
    EXPECT_TRUE(closed_within(*extra, 5s));  // closed, not kept waiting
    EXPECT_EQ(queued_requests(*server), 4u);
    {
        Dispatcher script([](const std::string& text) { return "ok " + text; });
        for (std::thread& t : waiting) t.join();
    }
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(answers[i].text, "ok /" + std::to_string(i));
    ASSERT_TRUE(eventually([&] { return open_connections(*server) == 0; }));

    // Every slot holds an established connection that sends no request: the one that has waited
    // longest gives way to the new one, which is served.
    // Each handshake is counted by the server before the next starts: a client's handshake ends
    // before the server has read its last message, so on a busy machine the server could finish
    // them in another order.
    std::vector<platform::Socket> held = connect_silently(port, 4);
    for (std::size_t i = 0; i < held.size(); ++i) {
        handshake_all(std::span(held).subspan(i, 1));
        ASSERT_TRUE(eventually([i] { return zunttp_client_count() == i + 1; }));
    }
    Dispatcher script([](const std::string&) { return "in"; });
    EXPECT_EQ(ask(port, "/").text, "in");
    EXPECT_TRUE(closed_within(held[0], 5s));
    for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(closed_within(held[i], 10ms)) << i;
}

// A connection whose thread cannot start is closed and leaves no place taken: with room for one
// connection, the next is served. A server whose listener cannot start is stopped.
TEST_F(ZunttpServerTest, AConnectionWithoutAThreadIsClosedAndTheServerGoesOn) {
    ZunttpLimits limits;
    limits.max_connections = 1;
    const std::uint16_t port = start(limits);
    auto server = zunttp_current_server();
    fail_thread_starts_for_tests("zunt-zunttp-conn", 2);
    for (int i = 0; i < 2; ++i) {
        auto refused = platform::tcp_connect("127.0.0.1", port);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(closed_within(*refused, 5s)) << i;
    }
    EXPECT_EQ(open_connections(*server), 0u);
    Dispatcher script([](const std::string& text) { return "ok " + text; });
    EXPECT_EQ(ask(port, "/next").text, "ok /next");
    zunttp_stop();

    fail_thread_starts_for_tests("zunt-zunttp-listen", 1);
    zunttp_config_store({0, path("keys/host"), {}});
    EXPECT_FALSE(zunttp_server_start());
    EXPECT_EQ(zunttp_status(), 0);
    fail_thread_starts_for_tests("", 0);
}

// The address space this process has mapped.
std::size_t mapped_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// When no thread can be had, a newcomer takes the place of the connection that has waited longest
// for a request, as in a full set: a direct request is served instead of refused.
TEST_F(ZunttpServerTest, WithoutAThreadANewcomerTakesThePlaceOfAnIdleConnection) {
    const std::uint16_t port = start();
    Dispatcher script([](const std::string&) { return "in"; });
    ASSERT_EQ(ask(port, "/first").text, "in");  // the host is trusted before the held ones
    auto server = zunttp_current_server();
    ASSERT_TRUE(eventually([&] { return open_connections(*server) == 0; }));
    std::vector<platform::Socket> held = connect_silently(port, 2);
    for (std::size_t i = 0; i < held.size(); ++i) {
        handshake_all(std::span(held).subspan(i, 1));
        ASSERT_TRUE(eventually([i] { return zunttp_client_count() == i + 1; }));
    }
    fail_thread_starts_for_tests("zunt-zunttp-conn", 1);
    EXPECT_EQ(ask(port, "/").text, "in");
    EXPECT_TRUE(closed_within(held[0], 5s));
    EXPECT_FALSE(closed_within(held[1], 10ms));
    fail_thread_starts_for_tests("", 0);
}

// A connection thread costs the stack it uses. In a child process, under an address-space limit of
// 512 MiB above what is mapped already and with malloc bounded to four arenas (the program bounds
// them at start-up), 64 finished handshakes that send nothing are held and a direct request is
// served. With 8 MiB stacks the limit ran out after some forty connections, and the later
// handshakes found their connection closed.
TEST_F(ZunttpServerTest, HandshakesAreHeldUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers map terabytes of shadow memory and take larger stacks";
#endif
    // 0 when all went well, else the step that failed.
    const auto in_child = [&]() -> int {
        mallopt(M_ARENA_MAX, 4);
        const rlimit limit{mapped_bytes() + (std::size_t{512} << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 1;
        const std::uint16_t port = start();
        if (port == 0) return 1;
        std::vector<platform::Socket> held = connect_silently(port, 64);
        handshake_all(held);
        if (!eventually([] { return zunttp_client_count() == 64; })) return 2;
        Dispatcher script([](const std::string&) { return "in"; });
        return ask(port, "/").text == "in" ? 0 : 3;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(in_child());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 start, 2 handshakes held, 3 direct request";
}

TEST_F(ZunttpServerTest, AConnectionThatMovesNoByteForTheIdleTimeIsEnded) {
    ZunttpLimits limits;
    limits.max_connections = 4;
    limits.idle_time = 300ms;
    const std::uint16_t port = start(limits);
    auto server = zunttp_current_server();
    // A request that the script takes longer than the idle time to answer is still answered.
    ClientResult slow;
    std::thread client([&] { slow = ask(port, "/slow"); });
    ASSERT_TRUE(eventually([&] { return queued_requests(*server) == 1; }));
    std::this_thread::sleep_for(600ms);
    zunttp_inbox_pop()->reply.send("late");
    client.join();
    EXPECT_EQ(slow.text, "late");
    ASSERT_TRUE(eventually([&] { return open_connections(*server) == 0; }));

    // Connections that complete their handshake and then send nothing are ended.
    std::vector<platform::Socket> held = connect_silently(port, 4);
    handshake_all(held);
    for (const platform::Socket& s : held) EXPECT_TRUE(closed_within(s, 5s));
    // So is one that stops in the middle of its request.
    auto partway = platform::tcp_connect("127.0.0.1", port);
    ASSERT_TRUE(partway);
    SocketStream stream(*partway);
    ASSERT_TRUE(
        client_handshake(stream, [](std::span<const std::uint8_t>) -> Result<void> { return {}; }));
    const std::array<std::uint8_t, 6> start_of_frame{0, 0, 1, 0, 'x', 'y'};
    ASSERT_TRUE(stream.write_all(start_of_frame));
    EXPECT_TRUE(closed_within(*partway, 5s));
    EXPECT_TRUE(eventually([] { return zunttp_client_count() == 0; }));
    Dispatcher script([](const std::string&) { return "in"; });
    EXPECT_EQ(ask(port, "/").text, "in");
}

TEST_F(ZunttpServerTest, RequestBytesHeldAtOnceAreBounded) {
    ZunttpLimits limits;
    limits.request_bytes = 1 << 20;
    limits.request_wait = 1s;
    const std::uint16_t port = start(limits);
    auto server = zunttp_current_server();
    const auto held = [&] {
        const std::lock_guard hold(server->budget.lock);
        return server->budget.held;
    };
    const auto queued = [&] { return queued_requests(*server); };
    const auto frame = [](std::size_t text) { return text + crypto::kMobiusOverhead; };
    // A queued request holds its frame and its text at once: one whose two copies pass the bound is
    // refused at once (the connection ends), and so is one whose invalid UTF-8 would make its
    // text pass it.
    const std::string cases[] = {std::string(600 << 10, 'h'), std::string(300 << 10, '\xff')};
    for (const std::string& over : cases) {
        EXPECT_EQ(ask(port, over).status, 0);
        EXPECT_EQ(held(), 0u);
    }
    ClientResult lengthened;
    std::thread l([&] { lengthened = ask(port, std::string(100 << 10, '\xff')); });
    ASSERT_TRUE(eventually([&] { return queued() == 1; }));
    EXPECT_EQ(held(), frame(100 << 10) + (300 << 10));  // the text will be three times as long
    {
        auto taken = zunttp_inbox_pop();
        EXPECT_EQ(taken->text.size(), 300u << 10);
        EXPECT_EQ(held(), 300u << 10);  // the frame has gone; the text is held while taken
        taken->reply.send("l");
    }
    l.join();
    EXPECT_EQ(lengthened.text, "l");
    EXPECT_EQ(held(), 0u);

    // One that finds no room within the wait is refused, one that finds room in time goes on.
    // A request waiting for room holds nothing.
    const std::string big(400 << 10, 'b'), other(400 << 10, 'o');
    ClientResult first, refused, waited;
    std::thread a([&] { first = ask(port, big); });
    ASSERT_TRUE(eventually([&] { return queued() == 1; }));
    EXPECT_EQ(held(), 2 * frame(big.size()));
    std::thread b([&] { refused = ask(port, other); });
    b.join();
    EXPECT_EQ(refused.status, 0);
    std::thread c([&] { waited = ask(port, other); });
    ASSERT_TRUE(eventually([] { return zunttp_client_count() == 2; }));
    std::this_thread::sleep_for(200ms);  // c has sent its request and waits for room
    EXPECT_EQ(held(), 2 * frame(big.size()));
    EXPECT_EQ(queued(), 1u);
    zunttp_inbox_pop()->reply.send("a");
    a.join();
    ASSERT_TRUE(eventually([&] { return queued() == 1; }));
    EXPECT_EQ(held(), 2 * frame(other.size()));
    zunttp_inbox_pop()->reply.send("c");
    c.join();
    EXPECT_EQ(first.text, "a");
    EXPECT_EQ(waited.text, "c");
    EXPECT_TRUE(eventually([&] { return held() == 0; }));
}

TEST_F(ZunttpServerTest, RepeatedRecordEndsTheConnection) {
    const std::uint16_t port = start();
    Dispatcher script([](const std::string& text) { return "ran " + text; });
    auto socket = platform::tcp_connect("127.0.0.1", port);
    ASSERT_TRUE(socket);
    SocketStream stream(*socket);
    auto keys =
        client_handshake(stream, [](std::span<const std::uint8_t>) -> Result<void> { return {}; });
    ASSERT_TRUE(keys);
    RecordLayer records(*keys, Side::Client);
    const auto sealed = records.seal("/pay");
    const std::vector<std::uint8_t> record(sealed.begin(), sealed.end());
    ASSERT_TRUE(write_frame(stream, record));
    EXPECT_EQ(records.open(read_frame(stream).value()).value(), "ran /pay");
    ASSERT_TRUE(write_frame(stream, record));
    auto second = read_frame(stream);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), kUnexpectedEnd);
    EXPECT_TRUE(eventually([] { return zunttp_events() == "connect:1\ndisconnect:1"; }));
}

}  // namespace
}  // namespace zunt::zunttp
