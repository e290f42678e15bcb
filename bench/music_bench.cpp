// Audio file decoding: 5-minute stereo files in the four common formats, made at start with the
// ffmpeg program (a tone with noise on each channel): MP3 (192 kb/s) and FLAC (16-bit) at 44.1 kHz,
// Ogg Vorbis (quality 5) and WAV (16-bit) at 48 kHz. Each is decoded to DecodedAudio by
// decode_audio_file and, in the same run, by the ffmpeg program to 32-bit floats
// (`ffmpeg -i FILE -f f32le -`, output discarded); FLAC also by sox (`sox FILE -t f32 -`). Goal: no
// slower than the ffmpeg program for each format. The peer figures are wall times of whole
// processes, so a baseline of starting `true` is measured beside them; `cpu_ms` is the CPU time
// (user and system, every thread) of our decode and of the program, steadier than wall time on a
// busy machine. BM_Versus compares whole processes, as a script that loads one file is: this
// program started again to decode the file once (`music_bench --decode-once FILE`: FFmpeg's
// libraries loaded, the file decoded, the lists freed at exit) and the ffmpeg program, taking
// turns seven times; it reports the median wall times and the ratios, ours over the program's, of
// the median wall times (`wall_ratio`), of the best (`best_ratio`) and of the median CPU times
// (`cpu_ratio`). A fresh process is what a script sees: its lists land in memory the kernel
// has to hand over and clear, which a decode repeated in one process (BM_Decode) mostly reuses.
//
// Measured once each in a fresh child process: the time the first decode spends loading FFmpeg's
// libraries (`library_load_ms`), and the peak memory of a decode above the process before it,
// against the size of the returned lists (`peak_over_lists`; goal at most 1.5).
//
// The files are made in a temporary folder and removed at exit.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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
    const bool lossy = ext == "mp3" || ext == "ogg";
    const std::string rate = ext == "ogg" || ext == "wav" ? "48000" : "44100";
    std::vector<std::string> argv = {
        "ffmpeg",
        "-nostdin",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "aevalsrc=0.3*sin(2*PI*440*t)+0.05*random(0)|0.3*sin(2*PI*554*t)+0.05*random(1)"
        ":s=" +
            rate + ":d=300",
        "-c:a"};
    if (ext == "mp3") argv.insert(argv.end(), {"libmp3lame", "-b:a", "192k"});
    if (ext == "ogg") argv.insert(argv.end(), {"libvorbis", "-q:a", "5"});
    if (!lossy)
        argv.insert(argv.end(), {ext == "wav" ? "pcm_s16le" : "flac", "-sample_fmt", "s16"});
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

// CPU time (user and system) of this process, or of its waited-for children, in ms.
double cpu_ms(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double wall_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// Wall and CPU time of one decode by decode_audio_file; false when it fails.
bool time_ours(const std::string& path, double& wall, double& cpu, std::string& error) {
    const double cpu0 = cpu_ms(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    auto audio = decode_audio_file(path);
    if (!audio) {
        error = audio.error();
        return false;
    }
    benchmark::DoNotOptimize(audio->mono.data());
    audio = {};  // freed inside the timing, as the program frees its memory at exit
    wall = wall_ms(t0);
    cpu = cpu_ms(RUSAGE_SELF) - cpu0;
    return true;
}

// Wall and CPU time of one run of a program on `path`; false when it fails.
bool time_program(std::vector<std::string> argv, double& wall, double& cpu) {
    const double cpu0 = cpu_ms(RUSAGE_CHILDREN);
    const auto t0 = std::chrono::steady_clock::now();
    if (!run_quietly(std::move(argv))) return false;
    wall = wall_ms(t0);
    cpu = cpu_ms(RUSAGE_CHILDREN) - cpu0;
    return true;
}

const std::vector<std::string> kFfmpeg = {"ffmpeg", "-nostdin", "-i"};
const std::vector<std::string> kFfmpegTail = {"-f", "f32le", "-"};

std::vector<std::string> command(const std::vector<std::string>& head, const std::string& path,
                                 const std::vector<std::string>& tail) {
    std::vector<std::string> argv = head;
    argv.push_back(path);
    argv.insert(argv.end(), tail.begin(), tail.end());
    return argv;
}

void BM_Decode(benchmark::State& state, const std::string& ext) {
    const std::string path = five_minutes(ext);
    if (path.empty()) return state.SkipWithError("ffmpeg could not make the file");
    double wall = 0, cpu = 0;
    std::string error;
    for (auto _ : state) {
        if (!time_ours(path, wall, cpu, error)) return state.SkipWithError(error.c_str());
        state.counters["cpu_ms"] = cpu;
    }
}

void BM_Program(benchmark::State& state, const std::vector<std::string>& head,
                const std::string& ext, const std::vector<std::string>& tail) {
    const std::string path = five_minutes(ext);
    if (path.empty()) return state.SkipWithError("ffmpeg could not make the file");
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        if (!time_program(command(head, path, tail), wall, cpu))
            return state.SkipWithError((head[0] + " failed").c_str());
        state.counters["cpu_ms"] = cpu;
    }
}

// This program's own path, to start it again as a one-decode process.
std::string self_path() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Ours and the ffmpeg program taking turns on the same file as whole processes, seven rounds:
// the medians, and the ratio of the best times beside the ratio of the medians.
void BM_Versus(benchmark::State& state, const std::string& ext) {
    const std::string path = five_minutes(ext);
    if (path.empty()) return state.SkipWithError("ffmpeg could not make the file");
    const std::vector<std::string> ours = {self_path(), "--decode-once", path};
    const std::vector<std::string> peer = command(kFfmpeg, path, kFfmpegTail);
    for (auto _ : state) {
        std::vector<double> ours_wall, ours_cpu, peer_wall, peer_cpu;
        for (int round = 0; round < 7; ++round) {
            double wall = 0, cpu = 0;
            if (!time_program(ours, wall, cpu)) return state.SkipWithError("our decode failed");
            ours_wall.push_back(wall);
            ours_cpu.push_back(cpu);
            if (!time_program(peer, wall, cpu)) return state.SkipWithError("ffmpeg failed");
            peer_wall.push_back(wall);
            peer_cpu.push_back(cpu);
        }
        state.counters["ours_ms"] = median(ours_wall);
        state.counters["ffmpeg_ms"] = median(peer_wall);
        state.counters["wall_ratio"] = median(ours_wall) / median(peer_wall);
        state.counters["best_ratio"] = *std::min_element(ours_wall.begin(), ours_wall.end()) /
                                       *std::min_element(peer_wall.begin(), peer_wall.end());
        state.counters["cpu_ratio"] = median(ours_cpu) / median(peer_cpu);
    }
}

void BM_StartTrue(benchmark::State& state) {
    for (auto _ : state) run_quietly({"true"});
}

#define ZUNT_FORMAT(ext)                                                                 \
    BENCHMARK_CAPTURE(BM_Decode, ext, std::string(#ext))                                 \
        ->Unit(benchmark::kMillisecond)                                                  \
        ->UseRealTime();                                                                 \
    BENCHMARK_CAPTURE(BM_Program, ffmpeg_##ext, kFfmpeg, std::string(#ext), kFfmpegTail) \
        ->Unit(benchmark::kMillisecond)                                                  \
        ->UseRealTime();                                                                 \
    BENCHMARK_CAPTURE(BM_Versus, ext, std::string(#ext))                                 \
        ->Unit(benchmark::kMillisecond)                                                  \
        ->UseRealTime()                                                                  \
        ->Iterations(1)
ZUNT_FORMAT(mp3);
ZUNT_FORMAT(flac);
ZUNT_FORMAT(ogg);
ZUNT_FORMAT(wav);
BENCHMARK_CAPTURE(BM_Program, sox_flac, std::vector<std::string>{"sox"}, std::string("flac"),
                  std::vector<std::string>{"-t", "f32", "-"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zunt::music

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--decode-once")
        return zunt::music::decode_audio_file(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
