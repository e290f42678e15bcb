// The cloud upload: packing a 100 MB project folder (8 audio files of 11 MB, 24 text files of
// 0.5 MB, warm in the page cache) into the upload's archive, beside `zip -6 -r -q` packing the same
// folder (a whole process); goal: at most 1.2 times zip's processor time ("cpu_s": this thread's,
// or the child's). The growth of the resident size over a whole upload of that folder (goal: 4 MB)
// and the sending speed of a 200 MB archive (goal: 200 MB/s), both to a loopback service that
// reads and drops the body.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cloud_pack.hpp"
#include "cpu_time.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zunt::daw;

// A song folder: tones with a little noise as 16-bit audio, and project-like text.
const fs::path& song_folder() {
    static const fs::path folder = [] {
        const fs::path dir = zunt::bench::temp_folder("zunt-cloud-bench") / "song";
        fs::create_directories(dir / "audio");
        std::uint32_t seed = 7;
        for (int f = 0; f < 8; ++f) {
            std::vector<std::int16_t> samples(11'000'000 / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                const double tone = std::sin(double(i) * (0.01 + 0.003 * f)) * 12000.0;
                samples[i] = std::int16_t(tone + double(int(seed >> 24) - 128));
            }
            std::ofstream(dir / "audio" / fmt::format("take {}.wav", f), std::ios::binary)
                .write(reinterpret_cast<const char*>(samples.data()),
                       std::streamsize(samples.size() * 2));
        }
        for (int f = 0; f < 24; ++f) {
            std::string text;
            for (int i = 0; text.size() < 500'000; ++i)
                text += fmt::format("{{\"clip\": {}, \"start\": {}, \"gain\": {:.3f}}},\n", i,
                                    i * 480 + f, 0.5 + (i % 17) / 40.0);
            std::ofstream(dir / fmt::format("part {}.json", f)) << text;
        }
        return dir;
    }();
    return folder;
}

void BM_CloudPack100MB(benchmark::State& state) {
    const std::string folder = song_folder().string();
    double cpu = 0;
    for (auto _ : state) {
        const double start = zunt::bench::thread_cpu_seconds();
        auto files = cloud_walk(folder);
        auto archive = CloudArchive::create();
        if (!files || !archive) {
            state.SkipWithError("no walk or no archive");
            break;
        }
        if (auto r = cloud_pack(*files, archive->fd(), [](std::uint32_t) {}); !r)
            state.SkipWithError(r.error().c_str());
        cpu += zunt::bench::thread_cpu_seconds() - start;
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
}
BENCHMARK(BM_CloudPack100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ZipSixSameFolder(benchmark::State& state) {
    const fs::path& folder = song_folder();
    const std::string out = (folder.parent_path() / "peer.zip").string();
    const std::vector<std::string> argv = {
        "sh", "-c",
        fmt::format("cd '{}' && rm -f '{}' && zip -6 -r -q '{}' .", folder.string(), out, out)};
    double cpu = 0;
    for (auto _ : state) {
        const double start = zunt::bench::children_cpu_seconds();
        if (!zunt::bench::run_quietly(argv)) state.SkipWithError("zip failed (is zip installed?)");
        cpu += zunt::bench::children_cpu_seconds() - start;
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
}
BENCHMARK(BM_ZipSixSameFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A loopback service that reads each request's body to its Content-Length, keeps none of it and
// answers 200: the upload's own costs, without a parser's.
class SinkService {
  public:
    SinkService() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), len) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len) != 0)
            std::abort();
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SinkService() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string base() const { return fmt::format("http://127.0.0.1:{}", port_); }

  private:
    void serve() {
        for (;;) {
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::string head;
            std::vector<char> buf(1 << 16);
            std::uint64_t body = 0;
            bool have_head = false;
            std::uint64_t want = 0;
            for (;;) {
                const ssize_t n = ::read(c, buf.data(), buf.size());
                if (n <= 0) break;
                if (!have_head) {
                    head.append(buf.data(), std::size_t(n));
                    const auto end = head.find("\r\n\r\n");
                    if (end == std::string::npos) continue;
                    have_head = true;
                    const auto at = head.find("Content-Length: ");
                    want = at == std::string::npos ? 0 : std::stoull(head.substr(at + 16));
                    body = head.size() - end - 4;
                } else {
                    body += std::uint64_t(n);
                }
                if (body >= want) break;
            }
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!::write(c, reply.data(), reply.size());
            ::close(c);
        }
    }
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

long rss_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// The whole upload of the 100 MB folder to the loopback service: the growth of the resident size
// over the upload ("growth_mb": the peak during it less the size before; goal: 4 MB).
void BM_CloudUploadMemory(benchmark::State& state) {
    const std::string song = (song_folder() / "part 0.json").string();
    SinkService sink;
    double growth = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long before = rss_kb("VmRSS:");
        auto r = cloud_upload(sink.base(), "token", song, {{"title", "Song"}}, nullptr);
        if (!r) state.SkipWithError(r.error().c_str());
        growth = std::max(growth, double(rss_kb("VmHWM:") - before) / 1024.0);
    }
    state.counters["growth_mb"] = growth;
}
BENCHMARK(BM_CloudUploadMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Sending a 200 MB archive to the loopback service ("mb_per_s" over the wall time; goal: 200).
void BM_CloudSend200MB(benchmark::State& state) {
    const fs::path path = zunt::bench::temp_folder("zunt-cloud-bench") / "sent.zip";
    constexpr std::uint64_t kSize = 200'000'000;
    {
        std::vector<char> piece(1 << 20, 'z');
        std::ofstream out(path, std::ios::binary);
        for (std::uint64_t done = 0; done < kSize; done += piece.size())
            out.write(piece.data(),
                      std::streamsize(std::min<std::uint64_t>(piece.size(), kSize - done)));
    }
    SinkService sink;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    double seconds = 0;
    for (auto _ : state) {
        const std::string boundary = cloud_boundary();
        auto text = cloud_body_text({{"title", "Song"}}, "song.zip", boundary);
        CloudHttpRequest request;
        request.method = "POST";
        request.url = sink.base() + "/api/upload";
        request.stream = cloud_body_stream(std::move(*text), fd, kSize, [](auto, auto) {});
        request.headers = {{"Content-Length", std::to_string(request.stream.length)}};
        const auto start = std::chrono::steady_clock::now();
        const CloudReply reply = cloud_http_send(request);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!cloud_reply_text(reply)) state.SkipWithError("the send failed");
    }
    ::close(fd);
    state.counters["mb_per_s"] = double(kSize) * double(state.iterations()) / 1e6 / seconds;
}
BENCHMARK(BM_CloudSend200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
