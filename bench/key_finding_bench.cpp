// Chords (2-beat steps) and key regions of a 1,000-bar song of 35,000 notes, by the sweep over
// the notes sorted once (goal: both at most 20 ms on one core) beside the plain windows × notes
// loops they must equal; detect_key of 10 minutes (goal 40 ms) and of an hour (goal 150 ms) of
// 44.1 kHz stereo; one 4,096-point transform beside FFTW's single-precision complex transform of
// that size (goal: at most 5 times its time). Run pinned to one core: taskset -c N.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

#include "theory/audio_key.hpp"
#include "theory/note_analysis.hpp"
#include "theory/seeded_rng.hpp"

namespace {

using namespace zunt::daw;

const std::vector<NoteEvent>& song() {
    static const std::vector<NoteEvent> notes = [] {
        std::vector<NoteEvent> out;
        SeededRng rng = seeded_rng_new(35);
        for (int i = 0; i < 35000; ++i) {
            const double start = rng_next_unit(rng) * 4000;
            const double length = rng_pick(rng, 10) == 0 ? 4 + rng_next_unit(rng) * 12
                                                         : 0.25 + rng_next_unit(rng) * 1.5;
            out.push_back({start, length, static_cast<float>(0.5 + 0.5 * rng_next_unit(rng)),
                           static_cast<std::uint8_t>(36 + rng_pick(rng, 48))});
        }
        return out;
    }();
    return notes;
}

void BM_SongChords(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(chords_of_notes(song(), 4000, 2, 0).size());
}
BENCHMARK(BM_SongChords)->Unit(benchmark::kMillisecond);

void BM_SongRegions(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(regions_from_notes(song(), 4000).size());
}
BENCHMARK(BM_SongRegions)->Unit(benchmark::kMillisecond);

void BM_SongSweep(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(chords_of_notes(song(), 4000, 2, 0).size());
        benchmark::DoNotOptimize(regions_from_notes(song(), 4000).size());
    }
}
BENCHMARK(BM_SongSweep)->Unit(benchmark::kMillisecond);

void BM_SongPlainLoops(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(chords_of_notes_plain(song(), 4000, 2, 0).size());
        benchmark::DoNotOptimize(regions_from_notes_plain(song(), 4000).size());
    }
}
BENCHMARK(BM_SongPlainLoops)->Unit(benchmark::kMillisecond)->Iterations(3);

// A chord of three sines, the same on both sides, of `seconds` at 44.1 kHz.
std::vector<float> chord_audio(std::size_t seconds) {
    const std::size_t frames = seconds * 44100;
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100;
        out[2 * i] = out[2 * i + 1] =
            static_cast<float>(0.3 * std::sin(2 * 3.14159265358979 * 220 * t) +
                               0.2 * std::sin(2 * 3.14159265358979 * 277.18 * t) +
                               0.2 * std::sin(2 * 3.14159265358979 * 329.63 * t));
    }
    return out;
}

void BM_DetectKeyTenMinutes(benchmark::State& state) {
    static const std::vector<float> audio = chord_audio(600);
    for (auto _ : state) benchmark::DoNotOptimize(detect_key(audio, 44100.0f).rms);
}
BENCHMARK(BM_DetectKeyTenMinutes)->Unit(benchmark::kMillisecond);

void BM_DetectKeyHour(benchmark::State& state) {
    static const std::vector<float> audio = chord_audio(3600);
    for (auto _ : state) benchmark::DoNotOptimize(detect_key(audio, 44100.0f).rms);
}
BENCHMARK(BM_DetectKeyHour)->Unit(benchmark::kMillisecond);

std::vector<std::complex<float>> transform_input() {
    std::vector<std::complex<float>> data(4096);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = {static_cast<float>(std::sin(0.01 * static_cast<double>(i * i))), 0};
    return data;
}

// One 4,096-point transform as detect_key runs it frame after frame: the input written into its
// bit-reversed places, the butterflies with the twiddles kept.
void BM_Radix2Fft4096(benchmark::State& state) {
    const std::vector<float> twiddles = radix2_twiddles(4096);
    const std::vector<std::uint32_t> reversed = radix2_bit_reversal(4096);
    const auto input = transform_input();
    std::vector<float> re(4096), im(4096);
    for (auto _ : state) {
        for (std::size_t i = 0; i < 4096; ++i) re[reversed[i]] = input[i].real(), im[i] = 0;
        radix2_butterflies(re, im, twiddles);
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
}
BENCHMARK(BM_Radix2Fft4096)->Unit(benchmark::kMicrosecond);

// The peer: FFTW's complex single-precision transform of the same size, planned by measuring.
void BM_FftwfComplex4096(benchmark::State& state) {
    auto* in = fftwf_alloc_complex(4096);
    auto* out = fftwf_alloc_complex(4096);
    fftwf_plan plan = fftwf_plan_dft_1d(4096, in, out, FFTW_FORWARD, FFTW_MEASURE);
    const auto input = transform_input();
    for (auto _ : state) {
        for (std::size_t i = 0; i < 4096; ++i) in[i][0] = input[i].real(), in[i][1] = 0;
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[0][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FftwfComplex4096)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
