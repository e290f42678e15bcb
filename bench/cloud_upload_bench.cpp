// The cloud upload: packing a 100 MB project folder (8 audio files of 11 MB, 24 text files of
// 0.5 MB, warm in the page cache) into the upload's archive, beside `zip -6 -r -q` packing the same
// folder (a whole process); goal: at most 1.2 times zip's processor time ("cpu_s": this thread's,
// or the child's).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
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

}  // namespace

BENCHMARK_MAIN();
