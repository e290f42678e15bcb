// zunttp on loopback: a whole client exchange (connect, handshake, one request, one reply,
// close) and a request on an open connection, each with its median, beside OpenSSL's TLS 1.3
// (`openssl s_time -new` against `openssl s_server`) in the same run. A thread plays the script's
// dispatch loop, answering as soon as a request is queued (the loop is busy); the real loop's
// 10 ms sleep when idle comes on top for a lone request.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "program_heap_main.hpp"
#include "temp_folder.hpp"
#include "zunt/zunttp/client.hpp"
#include "zunt/zunttp/handshake.hpp"
#include "zunt/zunttp/records.hpp"
#include "zunt/zunttp/server.hpp"
#include "zunt/zunttp/socket_stream.hpp"

namespace {

using namespace zunt;
using Clock = std::chrono::steady_clock;

std::uint16_t server_port() {
    static const std::uint16_t port = [] {
        const auto dir = bench::temp_folder("zunt-zunttp-bench");
        zunttp::zunttp_config_store({0, (dir / "host").string()});
        if (!zunttp::zunttp_server_start()) std::abort();
        return zunttp::zunttp_current_server()->port;
    }();
    return port;
}

// Answers every request at once until told to stop.
class Responder {
  public:
    Responder()
        : thread_([this] {
              while (!stop_.load()) {
                  if (auto r = zunttp::zunttp_inbox_pop())
                      r->reply.send("ok " + r->text);
                  else
                      std::this_thread::yield();
              }
          }) {}
    ~Responder() {
        stop_.store(true);
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void report_median(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::nth_element(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
}

void BM_ZunttpExchange(benchmark::State& state) {
    const std::uint16_t port = server_port();
    const std::string trust = (bench::temp_folder("") / "known_hosts").string();
    Responder responder;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const zunttp::ClientResult r = zunttp::zunttp_client_request("127.0.0.1", port, "/x", trust);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (r.status != 1) state.SkipWithError("exchange failed");
    }
    report_median(state, ms);
    state.counters["exchanges_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZunttpExchange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_ZunttpRequestOnOpenConnection(benchmark::State& state) {
    const std::uint16_t port = server_port();
    Responder responder;
    auto socket = platform::tcp_connect("127.0.0.1", port);
    if (!socket) return state.SkipWithError("no connection");
    (void)socket->set_nodelay();
    zunttp::SocketStream stream(*socket);
    auto keys = zunttp::client_handshake(
        stream, [](std::span<const std::uint8_t>) -> Result<void> { return {}; });
    if (!keys) return state.SkipWithError("no handshake");
    zunttp::RecordLayer records(*keys, zunttp::Side::Client);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!zunttp::write_frame(stream, records.seal("/api\nx"))) return state.SkipWithError("send");
        auto reply = zunttp::read_frame(stream);
        if (!reply || !records.open(*reply)) return state.SkipWithError("reply");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    report_median(state, ms);
}
BENCHMARK(BM_ZunttpRequestOnOpenConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

long rss_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// Clients, each its own process, post 60 MB at once to a server with the default limits on the
// program's heap: the growth of the server's resident size from before the posts to its peak
// ("peak_growth_mb"; the request bytes are bounded at 256 MiB) and the posts served (the others
// found no room within the request wait).
void BM_ZunttpLargePosts(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    constexpr std::size_t kPost = 60'000'000;
    const std::uint16_t port = server_port();
    const std::string trust = (bench::temp_folder("") / "known_hosts").string();
    std::atomic<bool> stop{false};
    std::thread script([&] {
        while (!stop.load()) {
            if (auto r = zunttp::zunttp_inbox_pop())
                r->reply.send(std::to_string(r->text.size()));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The trust line is written once, here, not by twelve clients at once.
    const bool trusted = zunttp::zunttp_client_request("127.0.0.1", port, "/", trust).status == 1;
    double growth = 0;
    int served = 0;
    for (auto _ : state) {
        if (!trusted) {
            state.SkipWithError("no server");
            break;
        }
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long before = rss_kb("VmRSS:");
        std::vector<pid_t> children;
        for (int i = 0; i < clients; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                const std::string post = "/up\n" + std::string(kPost, 'x');
                const auto r = zunttp::zunttp_client_request("127.0.0.1", port, post, trust);
                ::_exit(r.status == 1 && r.text == std::to_string(post.size()) ? 0 : 1);
            }
            if (pid > 0) children.push_back(pid);
        }
        served = 0;
        for (pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++served;
        }
        growth = std::max(growth, double(rss_kb("VmHWM:") - before) / 1024.0);
    }
    stop.store(true);
    script.join();
    state.counters["peak_growth_mb"] = growth;
    state.counters["served"] = served;
}
BENCHMARK(BM_ZunttpLargePosts)
    ->Arg(1)
    ->Arg(12)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(2);

// OpenSSL's TLS 1.3 handshakes on loopback: s_time's new connections per real second.
void BM_OpenSslTls13Handshakes(benchmark::State& state) {
    if (std::system("command -v openssl >/dev/null") != 0)
        return state.SkipWithError("openssl is not installed");
    const auto dir = bench::temp_folder("");
    const std::string key = (dir / "tls.key").string(), cert = (dir / "tls.crt").string();
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                             "-subj /CN=bench -days 1 -keyout " + key + " -out " + cert +
                             " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return state.SkipWithError("no certificate");
    const std::uint16_t port = [] {
        auto probe = platform::tcp_listen(0);
        return probe ? *probe->local_port() : std::uint16_t{0};
    }();
    const std::string serve = "openssl s_server -quiet -tls1_3 -accept " + std::to_string(port) +
                              " -key " + key + " -cert " + cert +
                              " >/dev/null 2>&1 & echo $!";
    FILE* p = ::popen(serve.c_str(), "r");
    int pid = 0;
    if (!p || std::fscanf(p, "%d", &pid) != 1) return state.SkipWithError("no s_server");
    ::pclose(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double per_s = 0;
    for (auto _ : state) {
        const std::string run = "openssl s_time -connect 127.0.0.1:" + std::to_string(port) +
                                " -new -tls1_3 -time 3 2>&1";
        FILE* t = ::popen(run.c_str(), "r");
        std::string out;
        char buf[512];
        while (t && std::fgets(buf, sizeof buf, t)) out += buf;
        if (t) ::pclose(t);
        std::smatch m;
        static const std::regex line(R"((\d+) connections in (\d+) real seconds)");
        if (std::regex_search(out, m, line))
            per_s = std::stod(m[1]) / std::max(1.0, std::stod(m[2]));
    }
    std::system(("kill " + std::to_string(pid)).c_str());
    state.counters["handshakes_per_s"] = per_s;
    if (per_s > 0) state.counters["ms_per_handshake"] = 1000.0 / per_s;
}
BENCHMARK(BM_OpenSslTls13Handshakes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

ZUNT_BENCHMARK_MAIN_WITH_PROGRAM_HEAP()
