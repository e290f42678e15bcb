// "Zunt Voice" on one core at 48 kHz, rendered as the engine does it, in sub-blocks of 64 frames:
// eight singers with the unison on ("voices" 1, "choir" 1) holding a chord, and one singer
// alone. Counters: the real-time factor (seconds of sound per second of work; also per second of
// this thread's processor time, which a machine shared with other work leaves closer to the
// truth) and allocations per sub-block. Beside them, lyrics turned into segments (time per note)
// and note starts with lyrics on eight singers (allocations per note). Goals: at least 5 times
// real time for the eight singers (40 singers per core), at least 40 for one, at most 20 us a
// note for the lyrics, and no allocation in `render` or at a note start. Last, `load_preset` round
// the bank in at most 50 us and the bank's parse in at most 20 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "count_allocations.hpp"
#include "dsp/voice_lyrics.hpp"
#include "dsp/voice_params.hpp"
#include "held_voices.hpp"
#include "zunt/daw/instrument_hosting.hpp"

namespace {

using namespace zunt::daw;

constexpr float kRate = 48000.0f;
constexpr std::string_view kLyrics[] = {
    "ma", "li",      "lu",        "kan-ba",        "t\u0361\u0283a\u02D0",
    "st", "~la--la", "p\u02B0ai", "\u014Bw\u025B", "ska"};

void render_singers(benchmark::State& state, bool eight) {
    auto voice = instrument_create("voice", kRate);
    if (eight) {
        voice->set_param("voices", 1.0f);
        voice->set_param("choir", 1.0f);
    }
    const std::size_t notes = eight ? 8 : 1;
    for (std::size_t k = 0; k < notes; ++k)
        voice->note_on_full(static_cast<std::uint8_t>(48 + 3 * k), kLyrics[k], 0.8f, 0.0f, 0.5f,
                            0.5f, 0.0f);
    zunt::bench::render_real_time(state, *voice);
}

void BM_VoiceEightSingersChoir(benchmark::State& state) {
    render_singers(state, true);
}
void BM_VoiceOneSinger(benchmark::State& state) {
    render_singers(state, false);
}

void BM_VoiceLyricSegments(benchmark::State& state) {
    dsp::VoiceSyllable work;
    dsp::LyricSegments out;
    std::size_t notes = 0;
    const double cpu_start = zunt::bench::thread_seconds();
    for (auto _ : state) {
        for (std::size_t i = 0; i < std::size(kLyrics); ++i) {
            const std::string_view lyric = kLyrics[i];
            dsp::lyric_segments_into(lyric.substr(lyric.find_first_not_of('~')),
                                     i % 2 ? 0.0f : 12000.0f, lyric.front() == '~', kRate, 0.5f,
                                     0.0f, {730, 1090, 2440}, work, out);
            benchmark::DoNotOptimize(out.active.data());
        }
        notes += std::size(kLyrics);
    }
    state.counters["us_per_note"] =
        1e6 * (zunt::bench::thread_seconds() - cpu_start) / static_cast<double>(notes);
}

void BM_VoiceNoteStarts(benchmark::State& state) {
    auto voice = instrument_create("voice", kRate);
    voice->set_param("voices", 1.0f);
    std::vector<float> sub_block(128);
    voice->render(sub_block);
    std::size_t allocations = 0, notes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < std::size(kLyrics); ++i) {
            const auto key = static_cast<std::uint8_t>(48 + (notes + i) % 24);
            const std::size_t before = zunt::bench::allocation_count();
            voice->note_on_full(key, kLyrics[i], 0.8f, 0.0f, 0.5f, 0.5f, i % 2 ? 0.0f : 9600.0f);
            voice->render(sub_block);
            voice->note_off(key);
            allocations += zunt::bench::allocation_count() - before;
        }
        notes += std::size(kLyrics);
    }
    state.counters["allocs_per_note"] =
        static_cast<double>(allocations) / static_cast<double>(notes);
}

}  // namespace

void BM_VoiceLoadPreset(benchmark::State& state) {
    auto voice = instrument_create("voice", kRate);
    zunt::bench::load_every_preset(state, *voice);
}

void BM_VoiceBankParse(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(dsp::patch_bank_parse(dsp::voice_preset_bank_text()));
}

BENCHMARK(BM_VoiceEightSingersChoir)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_VoiceOneSinger)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_VoiceLyricSegments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoiceNoteStarts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoiceLoadPreset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoiceBankParse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
