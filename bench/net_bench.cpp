// The line network on 127.0.0.1. Ingest: 8 clients each write 25,000 lines into one host while
// the bench thread takes them out of the inbox as a script would (the host's readers split and
// check every line); the figures are lines sent and lines taken per second, from the first byte
// written to the last line taken (a full inbox drops its oldest lines: "lost"). Echo: a one-line
// round trip from a client through a host whose taker sends each line back to its sender, beside
// the same round trip through a plain blocking-socket echo server; each reports p50 and p99 in µs.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.hpp"
#include "zunt/net/line_network.hpp"

namespace {

using namespace std::chrono_literals;
using zunt::net::LineNetwork;
using zunt::platform::Socket;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 8;
constexpr int kLinesPerClient = 25000;

std::uint16_t free_port() {
    auto probe = zunt::platform::tcp_listen(0);
    return probe ? *probe->local_port() : 0;
}

// Connects to a host that may still be starting its acceptor.
Socket connect_soon(std::uint16_t port) {
    for (int i = 0; i < 1000; ++i) {
        if (auto s = zunt::platform::tcp_connect("127.0.0.1", port)) return std::move(*s);
        std::this_thread::sleep_for(2ms);
    }
    return Socket();
}

// Waits until the host has told of `count` connections.
void wait_connected(LineNetwork& host, std::size_t count) {
    for (int i = 0; i < 5000 && host.client_count() < count; ++i) std::this_thread::sleep_for(1ms);
}

void BM_LineIngest8Clients(benchmark::State& state) {
    LineNetwork host;
    const std::uint16_t port = free_port();
    host.host(port);
    std::vector<Socket> clients;
    for (int c = 0; c < kClients; ++c) clients.push_back(connect_soon(port));
    wait_connected(host, kClients);
    std::string batch;
    for (int i = 0; i < kLinesPerClient; ++i) batch += fmt::format("line {} of a client\n", i);
    std::int64_t lines = 0, taken = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::atomic<int> writing{kClients};
        std::vector<std::thread> writers;
        for (const Socket& s : clients)
            writers.emplace_back([&s, &batch, &writing] {
                (void)s.send_all(batch);
                --writing;
            });
        // A full inbox drops its oldest lines, so no line marks the end: the clients are done
        // once they have written everything and no line came for 100 ms.
        auto last_taken = start;
        for (;;) {
            if (!host.recv().empty()) {
                ++taken;
                last_taken = Clock::now();
            } else if (writing == 0 && Clock::now() - last_taken > 100ms) {
                break;
            } else {
                std::this_thread::yield();
            }
        }
        for (auto& w : writers) w.join();
        const double took = std::chrono::duration<double>(last_taken - start).count();
        state.SetIterationTime(took);
        seconds += took;
        lines += kClients * kLinesPerClient;
    }
    state.counters["lines/s"] = static_cast<double>(lines) / seconds;
    state.counters["taken/s"] = static_cast<double>(taken) / seconds;
    state.counters["lost"] = static_cast<double>(lines - taken);
    host.close();
}
BENCHMARK(BM_LineIngest8Clients)->Unit(benchmark::kMillisecond)->UseManualTime();

// Times `rounds` one-line round trips over a connected client; sets p50 and p99 (µs).
void time_round_trips(benchmark::State& state, const Socket& client) {
    std::vector<double> micros;
    std::array<char, 64> buffer{};
    for (auto _ : state) {
        const auto start = Clock::now();
        (void)client.send_all("ping\n");
        std::size_t got = 0;
        while (got < 5) {
            auto n = client.recv(std::span<char>(buffer).subspan(got));
            if (!n || *n == 0) {
                state.SkipWithError("the echo ended");
                return;
            }
            got += *n;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    if (micros.empty()) return;
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_EchoThroughHost(benchmark::State& state) {
    LineNetwork host;
    const std::uint16_t port = free_port();
    host.host(port);
    Socket client = connect_soon(port);
    (void)client.set_nodelay();
    wait_connected(host, 1);
    std::atomic<bool> stop{false};
    std::thread echo([&] {  // the script's loop: take a line, send it back to its sender
        while (!stop) {
            std::string entry = host.recv_from();
            if (entry.empty()) {
                std::this_thread::yield();
                continue;
            }
            const auto bar = entry.find('|');
            host.send_to(std::stoull(entry.substr(0, bar)), entry.substr(bar + 1));
        }
    });
    time_round_trips(state, client);
    stop = true;
    echo.join();
    host.close();
}
BENCHMARK(BM_EchoThroughHost)->Iterations(20000)->UseRealTime();

// The peer: one blocking thread that reads what arrives and writes it straight back.
void BM_EchoPlainSockets(benchmark::State& state) {
    auto listener = zunt::platform::tcp_listen(0);
    if (!listener) return state.SkipWithError("no listener");
    const std::uint16_t port = *listener->local_port();
    std::thread echo([&] {
        auto accepted = zunt::platform::tcp_accept(*listener);
        if (!accepted || !*accepted) return;
        Socket peer = std::move(**accepted);
        (void)peer.set_nodelay();
        std::array<char, 4096> buffer{};
        for (;;) {
            auto n = peer.recv(buffer);
            if (!n || *n == 0 || !peer.send_all(std::string_view(buffer.data(), *n))) return;
        }
    });
    Socket client = connect_soon(port);
    (void)client.set_nodelay();
    time_round_trips(state, client);
    client.shutdown_both();
    echo.join();
}
BENCHMARK(BM_EchoPlainSockets)->Iterations(20000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
