// Chords (2-beat steps) and key regions of a 1,000-bar song of 35,000 notes, by the sweep over
// the notes sorted once (goal: at most 20 ms on one core) beside the plain windows × notes loops
// it must equal; detect_key of 10 minutes of audio and one 4,096-point transform.
#include <benchmark/benchmark.h>

#include <cmath>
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
BENCHMARK(BM_SongPlainLoops)->Unit(benchmark::kMillisecond);

// detect_key of 10 minutes of 44.1 kHz stereo (goal: at most 40 ms): a chord of three sines.
const std::vector<float>& ten_minutes() {
    static const std::vector<float> audio = [] {
        constexpr std::size_t kFrames = 600 * 44100;
        std::vector<float> out(2 * kFrames);
        for (std::size_t i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / 44100;
            out[2 * i] = out[2 * i + 1] =
                static_cast<float>(0.3 * std::sin(2 * 3.14159265358979 * 220 * t) +
                                   0.2 * std::sin(2 * 3.14159265358979 * 277.18 * t) +
                                   0.2 * std::sin(2 * 3.14159265358979 * 329.63 * t));
        }
        return out;
    }();
    return audio;
}

void BM_DetectKeyTenMinutes(benchmark::State& state) {
    const std::vector<float>& audio = ten_minutes();
    for (auto _ : state) benchmark::DoNotOptimize(detect_key(audio, 44100.0f).rms);
}
BENCHMARK(BM_DetectKeyTenMinutes)->Unit(benchmark::kMillisecond);

// One 4,096-point transform.
void BM_Radix2Fft4096(benchmark::State& state) {
    std::vector<std::complex<float>> data(4096);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = {static_cast<float>(i % 7), 0};
    for (auto _ : state) {
        radix2_fft(data);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_Radix2Fft4096)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
