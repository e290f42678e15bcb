// The music library walk over a generated tree of 100,000 entries (folders five levels deep, a
// hidden folder beside each top folder, music files among other extensions), warm in the page
// cache, beside `find DIR -maxdepth 5 -iname '*.mid' -o -iname '*.midi' -o -iname '*.flp'` on
// the same tree (a whole process, its output discarded); goal: at most 1.5 times find's time.
// `true` run the same way shows what starting a process costs.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "theory/music_library.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kFanOut = 4;            // sub-folders of each folder down to the fourth level
constexpr int kFilesPerFolder = 166;  // files in every folder, the start included
constexpr const char* kExtensions[] = {".mid", ".wav", ".MID", ".txt", ".midi",
                                       ".png", ".flp", ".mp3", ".ogg", ".json"};

void fill_folder(const fs::path& folder) {
    fs::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
        const std::string name = folder / fmt::format("t{}{}", i, kExtensions[i % 10]);
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
}

// Levels 1 to 4 of kFanOut folders each, one fifth-level folder below every fourth-level one,
// and a ".cache" folder in each top folder: 601 folders of 166 files, about 100,000 entries.
void grow(const fs::path& folder, int level) {
    fill_folder(folder);
    if (level == 4) {
        fill_folder(folder / "deeper");
        return;
    }
    if (level == 1) fill_folder(folder / ".cache");
    for (int i = 0; i < kFanOut; ++i) grow(folder / fmt::format("d{}", i), level + 1);
}

const std::string& library_tree() {
    static const std::string root = [] {
        const fs::path dir = zunt::bench::temp_folder("zunt-library-bench") / "library";
        grow(dir, 0);
        return dir.string();
    }();
    return root;
}

void BM_CollectMusicFiles(benchmark::State& state) {
    const std::string& root = library_tree();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::string> files;
        zunt::daw::collect_music_files(root, files, 0);
        found = files.size();
        benchmark::DoNotOptimize(files.data());
    }
    state.counters["music_files"] = static_cast<double>(found);
}
BENCHMARK(BM_CollectMusicFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindMusicFiles(benchmark::State& state) {
    const std::string& root = library_tree();
    for (auto _ : state)
        if (!zunt::bench::run_quietly({"find", root, "-maxdepth", "5", "-iname", "*.mid", "-o",
                                       "-iname", "*.midi", "-o", "-iname", "*.flp"}))
            state.SkipWithError("find failed");
}
BENCHMARK(BM_FindMusicFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartTrue(benchmark::State& state) {
    for (auto _ : state)
        if (!zunt::bench::run_quietly({"true"})) state.SkipWithError("true failed");
}
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
