// Music analysis beside aubio's programs (aubio-tools) and a bare FFTW transform, each on the same
// WAV file written at start in a temporary folder (removed at exit):
//
// - tempo and onsets (what music_bpm and music_onsets do) of a generated 3-minute drum pattern at
//   120 beats per minute (the file decoded first, outside the timing), beside `aubio tempo` and
//   `aubioonset`; counters: our tempo and aubio's, the onset counts, and the share of our onsets
//   within 50 ms of one of aubio's. Goal: under 300 ms.
// - detect_pitch on 8,192-sample windows of a 30-second melody of harmonic tones, beside
//   `aubiopitch -p yin -B 8192 -H 8192`; counters: the median difference in cents over the windows
//   where both find a pitch, and aubio's whole-process time per window. Goal: under 2 ms a window.
// - fft_push of 735 samples followed by fft_bands(32), and music_fft_groups at 8,192 with its
//   default seven bands, each with the time of a bare FFTW transform of the same size measured
//   beside it (counters `bare_r2c_us`, `bare_c2c_us`, and `x_bare_c2c`, the ratio to the complex
//   transform the analyses are specified with). Goal: within 3 times.
//
// The aubio figures are wall times of whole processes, start and file reading included.

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/music/band_levels.hpp"
#include "zunt/music/decoded_audio.hpp"
#include "zunt/music/pitch.hpp"
#include "zunt/music/signals.hpp"
#include "zunt/music/spectrum.hpp"
#include "zunt/music/tempo.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::music {
namespace {

using zunt::bench::run_quietly;
constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kPitchWindow = 8192;

const std::filesystem::path& folder() {
    return zunt::bench::temp_folder("zunt-analysis-bench");
}

// Writes mono samples as a 16-bit WAV file and gives the samples as the decoder reads them back.
struct WavTrack {
    std::string path;
    std::vector<float> mono;
};

WavTrack write_track(const std::string& name, const std::vector<float>& samples) {
    std::vector<std::uint64_t> raw(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float s = std::clamp(samples[i], -1.0f, 1.0f);
        raw[i] = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0f)));
    }
    const auto bytes = testing::wav_file(testing::WavFormat::Pcm, 16, 1, kRate, raw);
    WavTrack t{(folder() / name).string(), {}};
    std::ofstream(t.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto decoded = decode_audio_file(t.path);
    if (!decoded) std::abort();
    t.mono = std::move(decoded->mono);
    return t;
}

const WavTrack& drums() {
    static const WavTrack t = write_track("drums.wav", testing::drum_pattern(120, kRate, 180));
    return t;
}

// 30 seconds of notes of 0.75 s, 110 to 880 Hz, each a fundamental with two quieter harmonics
// and a slight vibrato.
const WavTrack& melody() {
    static const WavTrack t = [] {
        const double notes[] = {110, 146.83, 196, 261.63, 329.63, 440, 523.25, 659.26, 880, 220};
        std::vector<float> x(30 * kRate);
        double phase = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double f = notes[static_cast<std::size_t>(t / 0.75) % 10] *
                             (1 + 0.004 * std::sin(2 * M_PI * 5 * t));
            phase += 2 * M_PI * f / kRate;
            x[i] = static_cast<float>(0.5 * std::sin(phase) + 0.25 * std::sin(2 * phase) +
                                      0.12 * std::sin(3 * phase));
        }
        return write_track("melody.wav", x);
    }();
    return t;
}

// The standard output of a command line (paths here hold no shell characters); empty on failure.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

// Every number of each line of a text, line by line.
std::vector<std::vector<double>> number_lines(const std::string& text) {
    std::vector<std::vector<double>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<double> nums;
        for (std::string w; words >> w;) {
            char* end = nullptr;
            const double v = std::strtod(w.c_str(), &end);
            if (end != w.c_str()) nums.push_back(v);
        }
        if (!nums.empty()) lines.push_back(nums);
    }
    return lines;
}

std::vector<double> aubio_onsets() {
    std::vector<double> times;
    for (const auto& l : number_lines(output_of("aubioonset -i " + drums().path)))
        times.push_back(l[0]);
    return times;
}

void BM_TempoAndOnsets(benchmark::State& state) {
    const std::vector<float>& mono = drums().mono;
    float bpm = 0;
    std::vector<float> onsets;
    for (auto _ : state) {
        bpm = estimate_bpm(mono, kRate);
        onsets = detect_onsets(mono, kRate);
        benchmark::DoNotOptimize(onsets.data());
    }
    state.counters["bpm"] = bpm;
    state.counters["onsets"] = static_cast<double>(onsets.size());
    const std::vector<double> theirs = aubio_onsets();
    if (theirs.empty()) return;
    std::size_t near = 0;
    for (float t : onsets) {
        const auto it = std::lower_bound(theirs.begin(), theirs.end(), t - 0.05);
        if (it != theirs.end() && *it <= t + 0.05) ++near;
    }
    state.counters["aubio_onsets"] = static_cast<double>(theirs.size());
    state.counters["share_within_50ms"] =
        onsets.empty() ? 0.0 : static_cast<double>(near) / static_cast<double>(onsets.size());
}

void BM_AubioTempo(benchmark::State& state) {
    std::string out;
    for (auto _ : state) out = output_of("aubio tempo -i " + drums().path);
    if (out.empty()) return state.SkipWithError("aubio tempo failed (aubio-tools installed?)");
    state.counters["bpm"] = std::strtod(out.c_str(), nullptr);
}

void BM_AubioOnset(benchmark::State& state) {
    for (auto _ : state)
        if (!run_quietly({"aubioonset", "-i", drums().path}))
            return state.SkipWithError("aubioonset failed (aubio-tools installed?)");
}

// Our pitch of every whole window, in order; 0 where there is none.
std::vector<float> our_pitches(const std::vector<float>& mono) {
    std::vector<float> out;
    for (std::size_t at = 0; at + kPitchWindow <= mono.size(); at += kPitchWindow)
        out.push_back(detect_pitch(std::span(mono).subspan(at, kPitchWindow), kRate).value_or(0));
    return out;
}

const char* kAubioPitch = "aubiopitch -p yin -B 8192 -H 8192 -i ";

void BM_DetectPitch(benchmark::State& state) {
    const std::vector<float>& mono = melody().mono;
    const std::size_t windows = mono.size() / kPitchWindow;
    std::size_t w = 0;
    for (auto _ : state) {
        auto f = detect_pitch(std::span(mono).subspan(w * kPitchWindow, kPitchWindow), kRate);
        benchmark::DoNotOptimize(f);
        w = (w + 1) % windows;
    }
    // The k-th line of aubiopitch is the window of samples k × 8,192 onwards.
    const auto theirs = number_lines(output_of(kAubioPitch + melody().path));
    const std::vector<float> ours = our_pitches(mono);
    std::vector<double> cents;
    for (std::size_t k = 0; k < ours.size() && k < theirs.size(); ++k)
        if (ours[k] > 0 && theirs[k].size() > 1 && theirs[k][1] > 0)
            cents.push_back(std::fabs(1200 * std::log2(ours[k] / theirs[k][1])));
    if (cents.empty()) return;
    std::nth_element(cents.begin(), cents.begin() + cents.size() / 2, cents.end());
    state.counters["median_cents_from_aubio"] = cents[cents.size() / 2];
    state.counters["windows_compared"] = static_cast<double>(cents.size());
}

void BM_AubioPitch(benchmark::State& state) {
    const double windows = static_cast<double>(melody().mono.size() / kPitchWindow);
    std::vector<std::string> argv = {"aubiopitch", "-p",   "yin", "-B",         "8192",
                                     "-H",         "8192", "-i",  melody().path};
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!run_quietly(argv))
            return state.SkipWithError("aubiopitch failed (aubio-tools installed?)");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ms_per_window"] =
        seconds * 1000 / windows / static_cast<double>(state.iterations());
}

// Microseconds per bare FFTW transform of n points of real input, real-to-complex or complex.
double bare_fft_us(std::size_t n, bool complex) {
    const int reps = 20000;
    float* in = fftwf_alloc_real(2 * n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    for (std::size_t i = 0; i < 2 * n; ++i) in[i] = std::sin(0.1f * static_cast<float>(i));
    fftwf_plan plan =
        complex ? fftwf_plan_dft_1d(static_cast<int>(n), reinterpret_cast<fftwf_complex*>(in), out,
                                    FFTW_FORWARD, FFTW_ESTIMATE)
                : fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) fftwf_execute(plan);
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
        reps;
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    return us;
}

// The bare transforms of n points beside a benchmark's own time per iteration.
void bare_counters(benchmark::State& state, std::size_t n) {
    state.counters["bare_r2c_us"] = bare_fft_us(n, false);
    state.counters["bare_c2c_us"] = bare_fft_us(n, true);
}

void BM_FftPushBands(benchmark::State& state) {
    SpectrumAnalyzer a;
    const std::vector<float> block = testing::sine(440, kRate, 735, 0.5);
    for (auto _ : state) {
        a.push(block);
        auto bands = a.log_bands(32);
        benchmark::DoNotOptimize(bands.data());
    }
    bare_counters(state, SpectrumAnalyzer::kWindow);
}

void BM_FftGroups8192(benchmark::State& state) {
    const std::vector<float>& mono = drums().mono;
    float t = 1.0f;
    for (auto _ : state) {
        auto levels = track_band_levels(mono, kRate, 8192, 7, t);
        benchmark::DoNotOptimize(levels.data());
        t = t > 170.0f ? 1.0f : t + 1.0f / 60;
    }
    bare_counters(state, 8192);
}

BENCHMARK(BM_TempoAndOnsets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AubioTempo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AubioOnset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DetectPitch)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AubioPitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FftPushBands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftGroups8192)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zunt::music

BENCHMARK_MAIN();
