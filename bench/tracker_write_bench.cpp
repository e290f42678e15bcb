// Tracker module writing: a 16,384-row, 32-channel export module (256 patterns, a note, volume
// or tempo command in most cells) with 100 one-second samples at 44.1 kHz, written as XM, IT, S3M
// and MOD. Goal: at most 30 ms each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "interchange/tracker_export.hpp"

namespace {

using namespace zunt::daw;

// The module is built once, on the first call, and that one const object is shared by all four
// benchmarks, so each writer gets identical input.
const TrackerExportModule& big_module() {
    static const TrackerExportModule m = [] {
        TrackerExportModule out;
        out.name = "bench";
        out.channels = 32;
        out.channel_pans.assign(32, 0.25f);
        std::uint32_t seed = 99;
        for (int s = 0; s < 100; ++s) {
            ExportSample sample;
            sample.name = "sample";
            sample.rate = 44100.0;
            sample.root_key = static_cast<std::uint8_t>(36 + s % 48);
            sample.data.resize(44100);
            for (auto& f : sample.data) {
                // The unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same
                // noise on every run. The seed carries on from one sample to the next, so their
                // data differ.
                seed = seed * 1664525u + 1013904223u;
                f = static_cast<std::int16_t>(seed >> 16);
            }
            // Odd samples loop and even ones don't, so the writers meet both cases; the loop lies
            // inside the 44,100 frames.
            if (s % 2) sample.loop = ExportLoop{1000, 40000};
            out.samples.push_back(std::move(sample));
            ExportInstrument inst;
            inst.name = "instrument";
            // All 120 entries hold the index of this instrument's own sample, counted from 0,
            // while the cells below number instruments from 1.
            inst.note_map.assign(120, static_cast<std::uint64_t>(s));
            out.instruments.push_back(std::move(inst));
        }
        out.rows.assign(16384, std::vector<ExportCell>(32));
        for (std::size_t r = 0; r < out.rows.size(); ++r)
            for (std::size_t c = 0; c < 32; ++c) {
                ExportCell& cell = out.rows[r][c];
                switch ((r + c) % 4) {
                    case 0:
                        // For example, row 4 of channel 0 gets note 36 + 28 = 64, instrument 5 and
                        // volume 4. Here r + c is a multiple of 4, so the instruments used are 1,
                        // 5, 9 and so on up to 97.
                        cell.note = static_cast<std::uint16_t>(36 + (r * 7 + c) % 60);
                        cell.instrument = static_cast<std::uint16_t>(1 + (r + c) % 100);
                        cell.volume = static_cast<std::uint16_t>(r % 65);
                        break;
                    case 1: cell.note = kExportNoteOff; break;
                    case 2: cell.effect_kind = 1, cell.effect_param = 140; break;
                    default: break;
                }
            }
        return out;
    }();
    return m;
}

template <typename Write>
void run(benchmark::State& state, Write write) {
    // Fetched before the loop, so building the module is not timed; allocating and freeing each
    // output buffer is.
    const TrackerExportModule& m = big_module();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = write(m);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_WriteXm(benchmark::State& state) {
    run(state, [](const TrackerExportModule& m) { return write_xm(m); });
}
void BM_WriteIt(benchmark::State& state) {
    run(state, [](const TrackerExportModule& m) { return write_it(m, false); });
}
void BM_WriteS3m(benchmark::State& state) {
    run(state, [](const TrackerExportModule& m) { return write_s3m(m); });
}
void BM_WriteMod(benchmark::State& state) {
    run(state, [](const TrackerExportModule& m) { return write_mod(m); });
}
BENCHMARK(BM_WriteXm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteIt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteS3m)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMod)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
