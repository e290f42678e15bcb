// The music library survey in CPU seconds: a warm survey of 2,000 files whose cache files exist
// (goal: at most 0.5 s) beside `find DIR -name '*.mid' -exec cat {} +` over the same folder, its
// output discarded (the CPU of find and its cat processes); and a cold survey of 100 MIDI files of
// about 50 KB each, every one imported, described and cached (goal: at least 100 files a second).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpu_time.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "theory/library_scan.hpp"

namespace {

namespace fs = std::filesystem;

void put_vlq(std::vector<std::uint8_t>& out, std::uint32_t n) {
    std::uint8_t bytes[5];
    int count = 0;
    do {
        bytes[count++] = static_cast<std::uint8_t>(n & 0x7f);
        n >>= 7;
    } while (n > 0);
    while (count-- > 0) out.push_back(static_cast<std::uint8_t>(bytes[count] | (count ? 0x80 : 0)));
}

void put_be(std::vector<std::uint8_t>& out, std::uint32_t n, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

// A format-0 file of `notes` melody notes over a chord every bar, in the key `shift` semitones
// above C major: about 15 bytes a note.
std::vector<std::uint8_t> song_bytes(std::size_t notes, int shift) {
    static constexpr int kScale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    std::vector<std::uint8_t> track;
    std::uint32_t seed = static_cast<std::uint32_t>(shift) * 2654435761u + 1;
    for (std::size_t i = 0; i < notes; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const auto key = static_cast<std::uint8_t>(60 + shift + kScale[(seed >> 24) % 8]);
        if (i % 4 == 0)
            for (int t : {0, 4, 7}) {
                put_vlq(track, 0);
                track.insert(track.end(), {0x91, static_cast<std::uint8_t>(48 + shift + t), 80});
            }
        put_vlq(track, 0);
        track.insert(track.end(), {0x90, key, 100});
        put_vlq(track, 240);
        track.insert(track.end(), {0x80, key, 0});
        if (i % 4 == 3)
            for (int t : {0, 4, 7}) {
                put_vlq(track, 0);
                track.insert(track.end(), {0x81, static_cast<std::uint8_t>(48 + shift + t), 0});
            }
    }
    put_vlq(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0});
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
    put_be(out, 6, 4);
    put_be(out, 0, 2);
    put_be(out, 1, 2);
    put_be(out, 480, 2);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put_be(out, static_cast<std::uint32_t>(track.size()), 4);
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

// `count` music files of `notes` notes, ten to a sub-folder.
std::string library(const char* name, std::size_t count, std::size_t notes) {
    const fs::path dir = zunt::bench::temp_folder("zunt-library-scan-bench") / name;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path file = dir / fmt::format("d{:03}/song{:05}.mid", i / 10, i);
        fs::create_directories(file.parent_path());
        const auto bytes = song_bytes(notes, static_cast<int>(i % 12));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    return dir.string();
}

// 2,000 files of about 6 KB.
const std::string& warm_library() {
    static const std::string dir = library("warm", 2000, 400);
    return dir;
}

void BM_WarmScan2000(benchmark::State& state) {
    const std::string& dir = warm_library();
    zunt::daw::library_scan(dir);  // writes the cache files
    for (auto _ : state) {
        const double cpu = zunt::bench::thread_cpu_seconds();
        const auto scan = zunt::daw::library_scan(dir);
        state.counters["cpu_seconds"] = zunt::bench::thread_cpu_seconds() - cpu;
        state.counters["records"] = static_cast<double>(scan.records.size());
        state.counters["described"] = static_cast<double>(scan.described);
    }
}
BENCHMARK(BM_WarmScan2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindCatSameFolder(benchmark::State& state) {
    const std::string& dir = warm_library();
    for (auto _ : state) {
        const double cpu = zunt::bench::children_cpu_seconds();
        if (!zunt::bench::run_quietly({"find", dir, "-name", "*.mid", "-exec", "cat", "{}", "+"}))
            state.SkipWithError("find failed");
        state.counters["cpu_seconds"] = zunt::bench::children_cpu_seconds() - cpu;
    }
}
BENCHMARK(BM_FindCatSameFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColdScan50KB(benchmark::State& state) {
    static const std::string dir = library("cold", 100, 3400);
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) bytes += e.file_size();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(fs::path(dir) / ".theory");
        state.ResumeTiming();
        const double cpu = zunt::bench::thread_cpu_seconds();
        const auto scan = zunt::daw::library_scan(dir);
        const double spent = zunt::bench::thread_cpu_seconds() - cpu;
        state.counters["cpu_seconds"] = spent;
        state.counters["files_per_cpu_second"] = static_cast<double>(scan.described) / spent;
    }
    state.counters["kb_per_file"] = static_cast<double>(bytes) / 100 / 1000;
}
BENCHMARK(BM_ColdScan50KB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
