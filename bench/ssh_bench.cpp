// The SSH server on loopback: OpenSSH's client (through sshpass) connecting, logging in with a
// password, running a command and reading the reply, whole process to whole process, with its
// median; and 50 libssh clients at once each sending 1,000 lines (20 every 10 ms) while a reader
// drains the inbox, counting lines lost (none is expected while fewer than 4,096 wait unread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.hpp"
#include "zunt/ssh/server_state.hpp"
#include "zunt/ssh/ssh_server.hpp"
#include "zunt/ssh/test_client.hpp"

namespace {

using namespace zunt;
using Clock = std::chrono::steady_clock;

std::uint16_t start_server() {
    const std::uint16_t port = ssh::testing::free_port();
    const auto key = bench::temp_folder("zunt-ssh-bench") / "host_key";
    ssh::ssh_config_store(ssh::SshConfig{port, "demo", "secret", key.string()});
    if (!ssh::ssh_serve()) std::abort();
    return port;
}

// Answers every entry with "up 3 days" and exit status 0 until told to stop.
class Responder {
  public:
    Responder()
        : thread_([this] {
              while (!stop_.load()) {
                  const std::string line = ssh::ssh_serve_recv();
                  if (line.empty()) {
                      std::this_thread::sleep_for(std::chrono::microseconds(200));
                      continue;
                  }
                  const std::uint64_t id = std::stoull(line.substr(0, line.find('|')));
                  ssh::ssh_serve_send(id, "up 3 days");
                  ssh::ssh_serve_exit(id, 0);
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

void BM_OpenSshExec(benchmark::State& state) {
    if (std::system("command -v sshpass >/dev/null && command -v ssh >/dev/null") != 0) {
        state.SkipWithError("sshpass or ssh missing");
        return;
    }
    const std::uint16_t port = start_server();
    Responder responder;
    const std::string known = (bench::temp_folder("zunt-ssh-bench") / "known_hosts").string();
    const std::string cmd = "SSHPASS=secret sshpass -e ssh -p " + std::to_string(port) +
                            " -o StrictHostKeyChecking=no -o UserKnownHostsFile=" + known +
                            " -o PreferredAuthentications=password -o LogLevel=ERROR"
                            " demo@127.0.0.1 uptime > /dev/null";
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ssh failed");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    ssh::ssh_stop();
}
BENCHMARK(BM_OpenSshExec)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FiftySessionsThousandLines(benchmark::State& state) {
    constexpr int kClients = 50;
    constexpr int kLines = 1000;
    const std::uint16_t port = start_server();
    std::size_t lost = 0;
    for (auto _ : state) {
        constexpr std::size_t kTotal = std::size_t{kClients} * kLines;
        std::size_t received = 0;
        std::atomic<bool> sending_done{false};
        std::atomic<bool> reader_done{false};
        std::atomic<int> sent{0};
        // Drains the inbox until every line came, or two seconds pass without one after the
        // clients finished sending.
        std::thread reader([&] {
            auto last = Clock::now();
            while (received < kTotal) {
                if (!ssh::ssh_serve_recv().empty()) {
                    ++received;
                    last = Clock::now();
                    continue;
                }
                if (sending_done.load() && Clock::now() - last > std::chrono::seconds(2)) break;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            reader_done.store(true);
        });
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&] {
                ssh::testing::Client client;
                if (client.login(port, "demo", "secret") != SSH_AUTH_SUCCESS ||
                    !client.open_session())
                    std::abort();
                for (int i = 0; i < kLines; ++i) {
                    client.send("line " + std::to_string(i) + "\n");
                    // Paced: the unread lines of all clients stay far below the inbox's 4,096
                    // (a burst past it drops the oldest, as it should).
                    if (i % 20 == 19) {
                        client.flush();
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                }
                client.flush();
                if (sent.fetch_add(1) + 1 == kClients) sending_done.store(true);
                // Connected until the reader is done, so the server sees no disconnects while
                // it still receives.
                while (!reader_done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        reader.join();
        for (auto& t : clients) t.join();
        lost += kTotal - received;
        ssh::ssh_serve_events();
    }
    state.counters["lines_lost"] = static_cast<double>(lost);
    state.counters["lines_per_s"] = benchmark::Counter(
        static_cast<double>(kClients * kLines * state.iterations()), benchmark::Counter::kIsRate);
    ssh::ssh_stop();
}
BENCHMARK(BM_FiftySessionsThousandLines)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
