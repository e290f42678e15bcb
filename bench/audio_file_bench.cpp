// Writing rendered audio: FLAC and Ogg Vorbis encoding of a 2-minute 48 kHz stereo buffer beside
// the encoders' own programs on the same audio (`flac -5` and `oggenc -q 5` reading it as a 16-bit
// WAV), and a 16-bit WAV for scale. Goal: FLAC and Vorbis within 1.5 times the programs' times.
// The programs' figures are wall times of whole processes (their start is a few milliseconds).
//
// Memory: a streamed encode of 1 and of 10 minutes, each in a child process started before the
// buffer above exists, reports the child's peak resident size (`peak_mib`). Goal: the peak does
// not grow with the length, since the encoder pulls the audio piece by piece from its source.
//
// Reading a hostile file: a 58 KB FLAC that states no length and whose blocks are 65535 frames of
// one constant each, so that it decodes to past the decoder's bound of 2^28 frames. Its decode
// fails; the figures are the wall time until it does and the peak resident size of the child that
// tried (`peak_mib`, beside `warm_mib` before the decode). Goal: the failure comes within a fifth
// of a second and adds less than 32 MiB. (Before the decoder judged how tightly a stream packs, it
// failed only at the bound: 47 to 56 s and 3.1 GiB here.)
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/music/decoded_audio.hpp"
#include "zunt/music/flac_builder.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;

// A chord with a slow tremolo and a little noise: `frames` frames from `first` on.
void music(std::span<float> out, std::uint64_t first) {
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const double t = double(first + i) / kRate;
        const std::uint32_t noise = std::uint32_t((first + i) * 2654435761u) >> 8;
        const float n = float(noise) / 16777216.0f - 0.5f;
        const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
        const double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) +
                             0.4 * std::sin(2 * M_PI * 329.6 * t);
        out[2 * i] = float(0.3 * env * chord) + 0.02f * n;
        out[2 * i + 1] = float(0.3 * env * std::sin(2 * M_PI * 330 * t + chord)) - 0.02f * n;
    }
}

// Computes the music as the encoder asks for it.
class MusicSource final : public AudioSource {
  public:
    explicit MusicSource(std::uint64_t frames) : left_(frames) {}
    zunt::Result<std::size_t> read(std::span<float> out) override {
        std::size_t frames = std::min<std::uint64_t>(out.size() / 2, left_);
        music(out.first(frames * 2), at_);
        at_ += frames;
        left_ -= frames;
        return frames * 2;
    }

  private:
    std::uint64_t at_ = 0;
    std::uint64_t left_;
};

constexpr double kBufferSeconds = 120;

const std::vector<float>& buffer() {
    static const std::vector<float> samples = [] {
        std::vector<float> s(std::size_t(kBufferSeconds * kRate) * 2);
        music(s, 0);
        return s;
    }();
    return samples;
}

std::string folder_path(const std::string& name) {
    return (zunt::bench::temp_folder("zunt-audio-file-bench") / name).string();
}

// The buffer as a 16-bit WAV, the programs' input.
const std::string& buffer_wav() {
    static const std::string path = [] {
        std::string p = folder_path("in.wav");
        if (!write_audio_file({kRate, "wav", 16, 0.5f}, buffer(), p)) std::abort();
        return p;
    }();
    return path;
}

void report(benchmark::State& state, double wall) {
    state.counters["times_real_time"] = kBufferSeconds / wall;
}

void BM_Encode(benchmark::State& state, const char* format, const char* name) {
    const auto& samples = buffer();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto written = write_audio_file({kRate, format, 16, 0.5f}, samples, folder_path(name));
        if (!written) return state.SkipWithError(written.error().c_str());
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        report(state, spent.count());
    }
}

void BM_Program(benchmark::State& state, std::vector<std::string> argv) {
    argv.push_back(buffer_wav());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!zunt::bench::run_quietly(argv)) return state.SkipWithError("the program failed");
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        report(state, spent.count());
    }
}

// A streamed encode in a child process; its peak resident size.
void BM_StreamedPeak(benchmark::State& state, const char* format, const char* name) {
    const std::uint64_t frames = std::uint64_t(state.range(0)) * 60 * std::uint64_t(kRate);
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            MusicSource source(frames);
            _exit(write_audio_file({kRate, format, 16, 0.5f}, source, folder_path(name)) ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return state.SkipWithError("the streamed encode failed");
        state.counters["peak_mib"] = double(usage.ru_maxrss) / 1024.0;
    }
}

// The hostile FLAC's decode in a child process, after a small decode there has loaded the
// decoder's libraries: the wall time of the failing decode alone and the child's peak resident
// size before it (`warm_mib`) and after (`peak_mib`).
void BM_HostileFlacDecode(benchmark::State& state) {
    const std::string path = folder_path("hostile.flac");
    {
        const auto bytes = zunt::music::testing::flac_constant_blocks(4200);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f))
            return state.SkipWithError("cannot write the file");
        state.counters["file_kib"] = double(bytes.size()) / 1024.0;
    }
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return state.SkipWithError("no pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            const auto small = zunt::music::testing::flac_constant_blocks(1, 4096);
            double out[3] = {0, 0, 0};
            if (!zunt::music::decode_audio_bytes(small)) _exit(1);
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            out[1] = double(usage.ru_maxrss) / 1024.0;
            const auto start = std::chrono::steady_clock::now();
            const bool decoded = bool(zunt::music::decode_audio_file(path));
            out[0] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            getrusage(RUSAGE_SELF, &usage);
            out[2] = double(usage.ru_maxrss) / 1024.0;
            _exit(!decoded && write(fds[1], out, sizeof out) == sizeof out ? 0 : 1);
        }
        close(fds[1]);
        double got[3] = {0, 0, 0};
        const bool read_all = read(fds[0], got, sizeof got) == sizeof got;
        close(fds[0]);
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0 || !read_all)
            return state.SkipWithError("the hostile file decoded, or the child failed");
        state.SetIterationTime(got[0]);
        state.counters["warm_mib"] = got[1];
        state.counters["peak_mib"] = got[2];
    }
}
BENCHMARK(BM_HostileFlacDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

#define ZUNT_PEAK(label, format, name)                      \
    BENCHMARK_CAPTURE(BM_StreamedPeak, label, format, name) \
        ->Arg(1)                                            \
        ->Arg(10)                                           \
        ->Unit(benchmark::kMillisecond)                     \
        ->UseRealTime()                                     \
        ->Iterations(1)
ZUNT_PEAK(wav_minutes, "wav", "streamed.wav");
ZUNT_PEAK(flac_minutes, "flac", "streamed.flac");
ZUNT_PEAK(ogg_minutes, "ogg", "streamed.ogg");

#define ZUNT_ENCODE(label, format, name)              \
    BENCHMARK_CAPTURE(BM_Encode, label, format, name) \
        ->Unit(benchmark::kMillisecond)               \
        ->UseRealTime()                               \
        ->Iterations(1)
#define ZUNT_PROGRAM(label, ...)                                                \
    BENCHMARK_CAPTURE(BM_Program, label, std::vector<std::string>{__VA_ARGS__}) \
        ->Unit(benchmark::kMillisecond)                                         \
        ->UseRealTime()                                                         \
        ->Iterations(1)
ZUNT_ENCODE(wav16, "wav", "out.wav");
ZUNT_ENCODE(flac, "flac", "out.flac");
ZUNT_PROGRAM(flac_5, "flac", "-5", "-s", "-f", "-o", folder_path("peer.flac"));
ZUNT_ENCODE(vorbis_q5, "ogg", "out.ogg");
ZUNT_PROGRAM(oggenc_q5, "oggenc", "-Q", "-q", "5", "-o", folder_path("peer.ogg"));

}  // namespace

BENCHMARK_MAIN();
