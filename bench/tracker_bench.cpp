// Tracker module reading: a generated IT of about 5 MB (40 samples of 16-bit frames compressed at
// the initial width, 2 instruments, 20 patterns) and a 32-channel, 200-pattern XM parsed from
// memory; goal for the IT: at most 40 ms. The IT decompressor alone over one 65,536-frame sample,
// counted in bytes of frames decoded; goal: at least 150 MB/s. Peers: libopenmpt loading the same
// bytes in this process (opened at run time; its load includes its duration scan), and
// `openmpt123 --info` on the same files (a whole process) when it is on PATH; a missing peer's
// rows are skipped.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interchange/tracker_builders.hpp"
#include "interchange/tracker_module.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"

namespace {

using zunt::daw::testing::ItBuilder;
using zunt::daw::testing::XmBuilder;

// At 17 bits a frame, 40 samples of 65,536 frames come to 5,570,560 bytes of sample data, which is
// nearly all of the IT file's size.
constexpr std::size_t kItSamples = 40;
constexpr std::uint32_t kSampleFrames = 65536;

// Each `k` gives another pitch and another noise sequence, and the same `k` gives the same frames
// in every run, so timings compare like with like.
std::vector<std::int16_t> bench_sound(std::size_t k) {
    // A bright, noisy tone: compressed at 17 bits a frame whatever it holds.
    std::vector<std::int16_t> out(kSampleFrames);
    std::uint32_t seed = 777u + static_cast<std::uint32_t>(k);
    for (std::uint32_t i = 0; i < kSampleFrames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The saw part runs from -16384 to 16320 and the noise adds 0 to 4095, so the sum peaks at
        // 20415 and fits 16 bits. The arithmetic is unsigned and wraps below zero; the narrowing
        // cast brings the negative values back. With `k` = 1 the saw climbs 4 steps a frame and
        // repeats every 128 frames.
        out[i] = static_cast<std::int16_t>(((i * (k + 3)) % 512) * 64 - 16384 + (seed >> 20));
    }
    return out;
}

// Built on the first call and kept until exit. Callers pass the result as an argument before their
// timing loop starts, so the slow compression of 40 samples is never timed, and parser and peers
// read the same bytes.
const std::vector<std::uint8_t>& big_it() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> orders(20);
        for (std::size_t i = 0; i < orders.size(); ++i) orders[i] = static_cast<std::uint8_t>(i);
        ItBuilder it(orders, 2, kItSamples, 20, 4);
        for (std::size_t k = 0; k < kItSamples; ++k) {
            ItBuilder::Sample s;
            // The IT sample flags for data present, 16-bit, compressed and looped. They have to
            // agree with the compressed data added below, and the length and loop end are counted
            // in frames, not bytes.
            s.flags = 1 | 2 | 8 | 16;
            s.length = kSampleFrames;
            s.loop_end = kSampleFrames;
            it.add_sample(k, s, zunt::daw::testing::it_compress(bench_sound(k), true));
        }
        // Sample numbers count from 1. The first instrument spreads its notes over samples 1 to 20
        // and the second over 21 to 40, so between them they refer to every sample.
        it.add_instrument(0, [](int note) { return 1 + note % 20; });
        it.add_instrument(1, [](int note) { return 21 + note % 20; });
        for (std::size_t p = 0; p < 20; ++p) {
            std::vector<std::uint8_t> rows;
            for (int r = 0; r < 64; ++r) {
                // Each cell takes 7 bytes: the channel number from 1 with its high bit set to
                // announce a mask byte, the mask for all four fields, then note, instrument,
                // volume, command and parameter. Notes stay within 36 to 83.
                for (int c = 0; c < 16; ++c)
                    rows.insert(rows.end(), {static_cast<std::uint8_t>(0x81 + c), 0x0F,
                                             static_cast<std::uint8_t>(36 + (r + c) % 48),
                                             static_cast<std::uint8_t>(1 + c % 2), 48, 4, 0x0F});
                // A zero byte ends an IT row; without it the next row's cells would be read into
                // this one. A row is 16 * 7 + 1 = 113 bytes, a pattern 7,232.
                rows.push_back(0);
            }
            it.add_pattern(p, 64, rows);
        }
        return it.f.b;
    }();
    return bytes;
}

const std::vector<std::uint8_t>& big_xm() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> orders(200);
        for (std::size_t i = 0; i < orders.size(); ++i) orders[i] = static_cast<std::uint8_t>(i);
        XmBuilder xm(32, 200, 4, orders);
        for (int p = 0; p < 200; ++p) {
            std::vector<std::uint8_t> rows;
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 32; ++c) {
                    // A third of the 409,600 cells hold a note. Such a cell is five plain bytes,
                    // which XM tells from a packed cell by the clear high bit of the first, so the
                    // note must stay below 128; here it is 1 to 96. An empty cell is the single
                    // byte 0x80, and rows have no end mark.
                    if ((r + c + p) % 3 == 0)
                        rows.insert(rows.end(),
                                    {static_cast<std::uint8_t>(1 + (r * 7 + c) % 96),
                                     static_cast<std::uint8_t>(1 + c % 4), 0x40, 0x0A, 0x02});
                    else
                        rows.push_back(0x80);
                }
            xm.add_pattern(64, rows);
        }
        for (int i = 0; i < 4; ++i) {
            XmBuilder::Sample s{std::vector<std::uint8_t>(20000, static_cast<std::uint8_t>(i + 1))};
            xm.add_instrument({s}, 512, std::vector<std::uint8_t>(96, 0));
        }
        return xm.f.b;
    }();
    return bytes;
}

std::string file_of(const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string p = (zunt::bench::temp_folder("zunt-tracker-bench") / name).string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are handed to
    // the system before another process is given the path.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
}

// The loop also times the release of each parsed module, as `library_peer` does with its `destroy`
// call.
void parse(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    std::size_t cells = 0;
    for (auto _ : state) {
        auto m = zunt::daw::parse_tracker_module(bytes);
        if (!m) {
            state.SkipWithError(m.error().c_str());
            return;
        }
        // Reset in each iteration, so the counter describes one module however many iterations
        // run. A pattern counts once, even if the order list were to repeat it.
        cells = 0;
        for (const auto& p : m->patterns) cells += p.size() * m->channels;
        benchmark::DoNotOptimize(m);
    }
    state.counters["file_mb"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["cells"] = static_cast<double>(cells);
}

void BM_ParseBigIt(benchmark::State& state) {
    parse(state, big_it());
}
BENCHMARK(BM_ParseBigIt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseBigXm(benchmark::State& state) {
    parse(state, big_xm());
}
BENCHMARK(BM_ParseBigXm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecompressSample(benchmark::State& state) {
    // Compressed once before the loop, so that only the decoder is timed.
    const auto stream = zunt::daw::testing::it_compress(bench_sound(1), true);
    for (auto _ : state) {
        auto frames = zunt::daw::decompress_it_sample(stream, 0, kSampleFrames, true, 1, false);
        benchmark::DoNotOptimize(frames);
    }
    // Two bytes for each decoded frame, 131,072 an iteration, whatever the compressed size. The
    // goal of 150 MB/s therefore allows about 0.87 ms an iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSampleFrames * 2);
}
BENCHMARK(BM_DecompressSample)->Unit(benchmark::kMicrosecond)->UseRealTime();

// libopenmpt's module load from memory, and its release.
struct LibOpenmpt {
    using Create = void* (*)(const void*, std::size_t, void*, void*, void*, void*, int*,
                             const char**, const void*);
    using Destroy = void (*)(void*);
    // Declared before the two function pointers because members are initialised in that order and
    // both look themselves up in it. If the library does not open, both stay null. Nothing closes
    // it, so the pointers remain usable until exit.
    void* library = dlopen("libopenmpt.so.0", RTLD_NOW | RTLD_LOCAL);
    Create create =
        library ? reinterpret_cast<Create>(dlsym(library, "openmpt_module_create_from_memory2"))
                : nullptr;
    Destroy destroy =
        library ? reinterpret_cast<Destroy>(dlsym(library, "openmpt_module_destroy")) : nullptr;
};

void library_peer(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    // Opened once, before the timing loop, and shared by the IT and XM rows.
    static const LibOpenmpt lib;
    if (!lib.create || !lib.destroy) {
        state.SkipWithError("libopenmpt is not installed");
        return;
    }
    for (auto _ : state) {
        int error = 0;
        void* m = lib.create(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, &error,
                             nullptr, nullptr);
        if (!m) {
            state.SkipWithError("libopenmpt did not read the module");
            return;
        }
        lib.destroy(m);
    }
}

void BM_LibopenmptLoadsBigIt(benchmark::State& state) {
    library_peer(state, big_it());
}
BENCHMARK(BM_LibopenmptLoadsBigIt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibopenmptLoadsBigXm(benchmark::State& state) {
    library_peer(state, big_xm());
}
BENCHMARK(BM_LibopenmptLoadsBigXm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file is written before timing starts, but each iteration includes starting the process;
// `BM_StartTrue` shows how much of the time that is.
void peer(benchmark::State& state, const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = file_of(name, bytes);
    for (auto _ : state)
        if (!zunt::bench::run_quietly({"openmpt123", "--info", path})) {
            state.SkipWithError("openmpt123 is not installed (or did not read the file)");
            return;
        }
}

void BM_OpenmptInfoBigIt(benchmark::State& state) {
    peer(state, "big.it", big_it());
}
// The work happens in a child process, which this process's own processor time would not show, so
// the row is measured in wall time.
BENCHMARK(BM_OpenmptInfoBigIt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenmptInfoBigXm(benchmark::State& state) {
    peer(state, "big.xm", big_xm());
}
BENCHMARK(BM_OpenmptInfoBigXm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The cost of starting a process that does nothing, as a baseline for the `openmpt123` rows.
void BM_StartTrue(benchmark::State& state) {
    for (auto _ : state) zunt::bench::run_quietly({"true"});
}
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
