// `fs_list` of a folder of 10,000 entries (9,000 files and 1,000 folders, mixed-case names), in
// wall time (its metadata reads go to the pool while the folder is read), beside `ls -1
// --group-directories-first` listing the same folder (a whole process, start included; `true` is
// timed as the start's share). Goal: at most 20 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/audio/fake_audio.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;

const std::string& big_folder() {
    static const std::string path = [] {
        const std::string p = (zunt::bench::temp_folder("zunt-fs-bench") / "many").string();
        std::filesystem::create_directory(p);
        for (int i = 0; i < 10000; ++i) {
            const std::string name = (i % 3 ? "Take " : "take ") + std::to_string(i * 7919 % 10000);
            if (i % 10 == 0)
                std::filesystem::create_directory(p + "/" + name);
            else
                std::ofstream(p + "/" + name + ".wav") << "x";
        }
        return p;
    }();
    return path;
}

void BM_FsList(benchmark::State& state) {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto daw = daw_state_new(audio_engine_open({}, std::nullopt, none));
    const std::vector<DawValue> args = {DawValue::str(big_folder())};
    for (auto _ : state) benchmark::DoNotOptimize(daw_call(*daw, "fs_list", args));
}
BENCHMARK(BM_FsList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsPeer(benchmark::State& state) {
    for (auto _ : state)
        zunt::bench::run_quietly({"ls", "-1", "--group-directories-first", big_folder()});
}
BENCHMARK(BM_LsPeer)->Unit(benchmark::kMillisecond);

void BM_ProcessStart(benchmark::State& state) {
    for (auto _ : state) zunt::bench::run_quietly({"true"});
}
BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
