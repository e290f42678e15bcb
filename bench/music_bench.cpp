// Audio file decoding: a 5-minute MP3 (192 kb/s) and a 5-minute FLAC (16-bit), both 44.1 kHz
// stereo, decoded to DecodedAudio, next to the ffmpeg program decoding the same file to 32-bit
// floats (`ffmpeg -i FILE -f f32le -`, output discarded) and, for FLAC, sox (`sox FILE -t f32 -`).
// Goal: no slower than the ffmpeg program. The peer figures are wall times of whole processes, so
// a baseline of starting `true` is measured beside them.
//
// Measured once each in a fresh child process: the time the first decode spends loading FFmpeg's
// libraries (`library_load_ms`), and the peak memory of a decode above the process before it,
// against the size of the returned lists (`peak_over_lists`; goal at most 1.5).
//
// The files are made at start with the ffmpeg program (a tone with noise on each channel) in a
// temporary folder and removed at exit.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ffmpeg_api.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::music {
namespace {

using zunt::bench::run_quietly;

const std::filesystem::path& folder() {
    return zunt::bench::temp_folder("zunt-music-bench");
}

// The 5-minute test file of a format, made on first use; empty when ffmpeg is missing.
std::string five_minutes(const std::string& ext) {
    const std::string path = (folder() / ("five_minutes." + ext)).string();
    if (std::filesystem::exists(path)) return path;
    std::vector<std::string> argv = {
        "ffmpeg",
        "-nostdin",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "aevalsrc=0.3*sin(2*PI*440*t)+0.05*random(0)|0.3*sin(2*PI*554*t)+0.05*random(1)"
        ":s=44100:d=300"};
    if (ext == "mp3") argv.insert(argv.end(), {"-c:a", "libmp3lame", "-b:a", "192k"});
    if (ext == "flac") argv.insert(argv.end(), {"-c:a", "flac", "-sample_fmt", "s16"});
    argv.push_back(path);
    return run_quietly(argv) ? path : std::string();
}

// Resident bytes of this process now.
double resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// In a fresh child: the load of the libraries, then one decode of the file; the child reports
// the load time in ms and the peak resident growth over the returned lists.
void BM_FirstDecodeInAChild(benchmark::State& state, const std::string& ext) {
    const std::string path = five_minutes(ext);
    if (path.empty()) return state.SkipWithError("ffmpeg could not make the file");
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return state.SkipWithError("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            double report[2] = {-1, -1};
            const auto t0 = std::chrono::steady_clock::now();
            const bool loaded = ffmpeg_api(nullptr) != nullptr;
            report[0] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            const double before = resident_bytes();
            auto audio = decode_audio_file(path);
            if (loaded && audio) {
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
                const double lists =
                    static_cast<double>(audio->stereo.size() + audio->mono.size()) * 4;
                report[1] = (peak - before) / lists;
            }
            if (write(fds[1], report, sizeof report) != sizeof report) _exit(1);
            _exit(0);
        }
        close(fds[1]);
        double report[2] = {-1, -1};
        if (read(fds[0], report, sizeof report) != sizeof report)
            state.SkipWithError("child failed");
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        state.counters["library_load_ms"] = report[0];
        state.counters["peak_over_lists"] = report[1];
    }
}
// First, while this process has not loaded the libraries itself.
BENCHMARK_CAPTURE(BM_FirstDecodeInAChild, mp3, std::string("mp3"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FirstDecodeInAChild, flac, std::string("flac"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_Decode(benchmark::State& state, const std::string& ext) {
    const std::string path = five_minutes(ext);
    if (path.empty()) return state.SkipWithError("ffmpeg could not make the file");
    for (auto _ : state) {
        auto audio = decode_audio_file(path);
        if (!audio) return state.SkipWithError(audio.error().c_str());
        benchmark::DoNotOptimize(audio->mono.data());
        state.counters["seconds_of_sound"] = audio->duration;
    }
}

void BM_Program(benchmark::State& state, const std::vector<std::string>& head,
                const std::string& ext, const std::vector<std::string>& tail) {
    const std::string path = five_minutes(ext);
    if (path.empty()) return state.SkipWithError("ffmpeg could not make the file");
    std::vector<std::string> argv = head;
    argv.push_back(path);
    argv.insert(argv.end(), tail.begin(), tail.end());
    for (auto _ : state)
        if (!run_quietly(argv)) return state.SkipWithError((head[0] + " failed").c_str());
}

void BM_StartTrue(benchmark::State& state) {
    for (auto _ : state) run_quietly({"true"});
}

const std::vector<std::string> kFfmpeg = {"ffmpeg", "-nostdin", "-i"};
const std::vector<std::string> kFfmpegTail = {"-f", "f32le", "-"};

BENCHMARK_CAPTURE(BM_Decode, mp3, std::string("mp3"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Program, ffmpeg_mp3, kFfmpeg, std::string("mp3"), kFfmpegTail)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, flac, std::string("flac"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Program, ffmpeg_flac, kFfmpeg, std::string("flac"), kFfmpegTail)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Program, sox_flac, std::vector<std::string>{"sox"}, std::string("flac"),
                  std::vector<std::string>{"-t", "f32", "-"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zunt::music

BENCHMARK_MAIN();
