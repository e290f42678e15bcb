// The SSH client against OpenSSH's sshd on loopback (run unprivileged through nss_wrapper, as the
// tests run it): 100 MB of output read by `ssh_client_exec` beside OpenSSH's own client (through
// sshpass) reading the same in the same run, each its MB/s, the ratio in the client's counters;
// and the round trip of `ssh_client_exec("true")` on a logged-in connection, with its median,
// beside OpenSSH's client running "true" over a master connection it keeps open (its time
// includes starting the ssh process).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "temp_folder.hpp"
#include "zunt/ssh/ssh_client.hpp"
#include "zunt/ssh/test_sshd.hpp"

namespace {

using namespace zunt;
using Clock = std::chrono::steady_clock;

constexpr const char* kBulk = "head -c 100000000 /dev/zero";
constexpr double kBulkBytes = 100e6;

struct Server {
    std::string dir = (bench::temp_folder("zunt-ssh-client-bench")).string();
    std::unique_ptr<ssh::testing::TestSshd> sshd;
    std::string known_hosts = dir + "/known_hosts";

    Server() {
        if (!ssh::testing::sshd_available()) return;
        sshd = std::make_unique<ssh::testing::TestSshd>(dir);
        if (!sshd->start()) sshd.reset();
    }
    bool login() {
        return sshd && ssh::ssh_client_connect("127.0.0.1", sshd->port(), "zunt", "secret",
                                               known_hosts) == ssh::kConnected;
    }
};

Server& server() {
    static Server s;
    return s;
}

double openssh_mb_s = 0;  // the peer's speed, measured first in the same run

void BM_OpenSshBulk(benchmark::State& state) {
    Server& s = server();
    if (!s.sshd || std::system("command -v sshpass >/dev/null") != 0) {
        state.SkipWithError("sshd, nss_wrapper or sshpass missing");
        return;
    }
    const std::string cmd = "SSHPASS=secret sshpass -e ssh -p " + std::to_string(s.sshd->port()) +
                            " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
                            " -o PreferredAuthentications=password -o LogLevel=ERROR"
                            " zunt@127.0.0.1 '" + kBulk + "' > /dev/null";
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ssh failed");
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    openssh_mb_s = kBulkBytes * static_cast<double>(state.iterations()) / seconds / 1e6;
    state.counters["MB_s"] = openssh_mb_s;
}
BENCHMARK(BM_OpenSshBulk)->Unit(benchmark::kMillisecond)->Iterations(3);

// Login included, as the ssh command's time includes it.
void BM_ClientBulk(benchmark::State& state) {
    Server& s = server();
    if (!s.sshd) {
        state.SkipWithError("sshd or nss_wrapper missing");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!s.login()) state.SkipWithError("login failed");
        const std::string out = ssh::ssh_client_exec(kBulk);
        ssh::ssh_client_close();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        if (out.size() != 100000000) state.SkipWithError("short output");
    }
    const double mb_s = kBulkBytes * static_cast<double>(state.iterations()) / seconds / 1e6;
    state.counters["MB_s"] = mb_s;
    if (openssh_mb_s > 0) state.counters["openssh_over_ours"] = openssh_mb_s / mb_s;
}
BENCHMARK(BM_ClientBulk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClientExecTrue(benchmark::State& state) {
    Server& s = server();
    if (!s.login()) {
        state.SkipWithError("sshd, nss_wrapper or login missing");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ssh::ssh_client_exec("true");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    ssh::ssh_client_close();
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
}
BENCHMARK(BM_ClientExecTrue)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_OpenSshExecTrue(benchmark::State& state) {
    Server& s = server();
    if (!s.sshd) {
        state.SkipWithError("sshd or nss_wrapper missing");
        return;
    }
    const std::string base = "ssh -p " + std::to_string(s.sshd->port()) + " -S " + s.dir +
                             "/master -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
                             " -o LogLevel=ERROR";
    // The password through SSH_ASKPASS, not sshpass: the master goes on in the background, and
    // would end with the terminal sshpass gives it, which goes when sshpass does.
    const std::string askpass = s.dir + "/askpass";
    std::ofstream(askpass) << "#!/bin/sh\necho secret\n";
    std::filesystem::permissions(askpass, std::filesystem::perms::owner_all);
    const std::string master = "SSH_ASKPASS=" + askpass + " SSH_ASKPASS_REQUIRE=force " + base +
                               " -o PreferredAuthentications=password -M -f -N zunt@127.0.0.1"
                               " </dev/null";
    if (std::system(master.c_str()) != 0) {
        state.SkipWithError("no master connection");
        return;
    }
    const std::string run = base + " zunt@127.0.0.1 true";
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (std::system(run.c_str()) != 0) state.SkipWithError("ssh failed");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::system((base + " -O exit zunt@127.0.0.1 2>/dev/null").c_str());
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
}
BENCHMARK(BM_OpenSshExecTrue)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
