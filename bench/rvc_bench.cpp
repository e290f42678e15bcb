// Voice skin: one daw_rvc_poll while a fake converter runs with a 1 MB log (goal: at most 5 ms).
// The poll reads the whole log again, decodes it and finds its last progress line; beside it, the
// bare read of the same file (`read_whole_file`) shows what the file system alone costs.
//
// The converter is a shell script that writes 1 MB of warning lines (14,400 of 73 bytes) and one
// progress line, then sleeps until the benchmark cancels it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/audio/fake_audio.hpp"
#include "temp_folder.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLongLogScript =
    "yes 'UserWarning: a library printed this line while loading the model weights' | "
    "head -n 14400\n"
    "echo 'PROGRESS 40 converting'\n"
    "exec sleep 600\n";

struct RunningJob {
    std::unique_ptr<DawState> state;
    std::string log;
    RunningJob() {
        platform::FakeAudio none;
        none.ranges.reset();
        state = daw_state_new(audio_engine_open({}, std::nullopt, none));
        const fs::path dir = bench::temp_folder("zunt-rvc-bench");
        fs::create_directories(dir / "rvc/venv/bin");
        fs::create_symlink("/bin/sh", dir / "rvc/venv/bin/python");
        std::ofstream(dir / "rvc/convert.sh") << kLongLogScript;
        std::ofstream(dir / "voice.pth") << "w";
        state->project_path = (dir / "song.zunt").string();
        Track t = track_new("Lead", TrackKind::Instrument, 0, nullptr);
        t.clips.push_back(clip_new("line", 0, 1));
        state->output->engine->project.tracks.push_back(std::move(t));
        const std::vector<DawValue> args = {DawValue::num(0), DawValue::num(0),
                                            DawValue::str((dir / "rvc").string()),
                                            DawValue::str((dir / "rvc/convert.sh").string()),
                                            DawValue::str((dir / "voice.pth").string())};
        if (!daw_call(*state, "daw_rvc_start", args).value.as_num()) std::abort();
        // Until the whole log is written.
        for (int i = 0; i < 2000; ++i) {
            DawResult r = daw_call(*state, "daw_rvc_poll", {});
            if (*(*r.value.as_list())[3].as_num() == 40) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const auto& e : fs::directory_iterator(dir / "audio/rvc"))
            if (e.path().extension() == ".log") log = e.path().string();
    }
    ~RunningJob() { daw_call(*state, "daw_rvc_cancel", {}); }
};

RunningJob& running_job() {
    static RunningJob job;
    return job;
}

void BM_PollWithLongLog(benchmark::State& st) {
    RunningJob& job = running_job();
    for (auto _ : st) {
        DawResult r = daw_call(*job.state, "daw_rvc_poll", {});
        if (*(*r.value.as_list())[3].as_num() != 40) st.SkipWithError("no progress");
        benchmark::DoNotOptimize(r);
    }
    st.counters["log_bytes"] = static_cast<double>(fs::file_size(job.log));
}
BENCHMARK(BM_PollWithLongLog)->Unit(benchmark::kMillisecond);

void BM_ReadLongLogOnly(benchmark::State& st) {
    RunningJob& job = running_job();
    for (auto _ : st) benchmark::DoNotOptimize(read_whole_file(job.log));
}
BENCHMARK(BM_ReadLongLogOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zunt::daw

BENCHMARK_MAIN();
