// FL Studio project import: a generated project of about 24 MB (16 plugin channels, 100 patterns
// of 10,000 notes, 1,000,000 notes in all, each pattern placed once along the playlist). The walk
// alone (`flp_scan`, goal: at least 200 MB/s), the walk with the song import (goal: at most
// 300 ms), and the import's peak resident size in a child process under the program's set-up that
// makes the file in memory (goal: at most 200 MB, the file's own bytes included). Then the import
// of a pattern of N notes placed once whole and by 2N zero-length playlist items, which place
// nothing (N = 50,000, 100,000 and 200,000; 2.4 to 9.6 MB): its time must grow with N, not N
// squared. Last, the automation read of N automation clips, each placed by ten playlist items
// (N = 5,000, 10,000 and 20,000): its time must grow with N, not N squared. No peer program reads
// these files.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "interchange/flp_builder.hpp"
#include "interchange/flp_import.hpp"
#include "interchange/music_import.hpp"
#include "runtime/startup.hpp"

namespace {

using zunt::daw::testing::FlpBuilder;
using zunt::daw::testing::FlpBytes;

constexpr int kChannels = 16;
constexpr int kPatterns = 100;
constexpr int kNotesPerPattern = 10'000;

const FlpBytes& big_project() {
    static const FlpBytes bytes = [] {
        FlpBuilder b;
        b.dword(156, 128'000);
        for (int c = 0; c < kChannels; ++c)
            b.channel(static_cast<std::uint16_t>(c), 2)
                .text16(201, "Sytrus")
                .text16(192, fmt::format("Part {}", c));
        FlpBytes items;
        std::uint32_t seed = 12345;
        for (int p = 0; p < kPatterns; ++p) {
            FlpBytes notes;
            notes.reserve(std::size_t{kNotesPerPattern} * 24);
            for (int n = 0; n < kNotesPerPattern; ++n) {
                seed = seed * 1664525u + 1013904223u;
                const FlpBytes note = zunt::daw::testing::flp_note(
                    static_cast<std::uint32_t>(n / kChannels) * 24,
                    static_cast<std::uint16_t>(n % kChannels), 20 + (seed >> 28),
                    static_cast<std::uint16_t>(36 + (seed >> 24) % 48),
                    static_cast<std::uint8_t>(seed >> 25));
                notes.insert(notes.end(), note.begin(), note.end());
            }
            b.word(65, static_cast<std::uint16_t>(p + 1)).data(224, notes);
            const FlpBytes item =
                zunt::daw::testing::flp_item(static_cast<std::uint32_t>(p) * 160 * 96,
                                             static_cast<std::uint16_t>(0x5001 + p), 160 * 96);
            items.insert(items.end(), item.begin(), item.end());
        }
        b.data(233, items);
        return b.file(96);
    }();
    return bytes;
}

void BM_FlpWalk(benchmark::State& state) {
    const FlpBytes& bytes = big_project();
    std::size_t notes = 0;
    for (auto _ : state) {
        const auto project = zunt::daw::flp_scan(bytes);
        notes = 0;
        for (const auto& [id, p] : project.patterns) notes += p.notes.size();
        benchmark::DoNotOptimize(notes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["file_mb"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_FlpWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t import_notes(const FlpBytes& bytes) {
    auto song = zunt::daw::import_music_file("/nonexistent/big.flp", bytes);
    std::size_t notes = 0;
    if (song)
        for (const auto& t : song->tracks) notes += t.notes.size();
    return notes;
}

void BM_FlpImport(benchmark::State& state) {
    const FlpBytes& bytes = big_project();
    // Argument 1: the program's own allocator set-up (freed blocks kept, the heap advised for
    // huge pages), as in the program; 0: the C library's allocator as it starts, where the first
    // writes to the 56 MB of notes cost a page fault each.
    if (state.range(0)) zunt::process_setup();
    std::size_t notes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(notes = import_notes(bytes));
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_FlpImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child makes the file's bytes and imports them once; its peak resident size.
void BM_FlpImportPeak(benchmark::State& state) {
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            zunt::process_setup();
            _exit(import_notes(big_project()) == 1'000'000 ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return state.SkipWithError("the import failed");
        state.counters["peak_mib"] = double(usage.ru_maxrss) / 1024.0;
    }
}
BENCHMARK(BM_FlpImportPeak)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One pattern of `notes` notes, placed once whole, then by twice as many playlist items of no
// length: each item cuts away every note of the pattern.
FlpBytes cut_away_project(int notes) {
    FlpBuilder b;
    b.channel(0, 2).text16(201, "Sytrus").text16(192, "Lead");
    FlpBytes records;
    records.reserve(std::size_t(notes) * 24);
    for (int n = 0; n < notes; ++n) {
        const FlpBytes note = zunt::daw::testing::flp_note(static_cast<std::uint32_t>(n) * 24, 0,
                                                           20, static_cast<std::uint16_t>(60));
        records.insert(records.end(), note.begin(), note.end());
    }
    b.word(65, 1).data(224, records);
    const std::uint32_t whole = static_cast<std::uint32_t>(notes) * 24;
    FlpBytes items = zunt::daw::testing::flp_item(0, 0x5001, whole, 12);
    items.reserve(std::size_t(notes) * 24 + 12);
    for (int i = 0; i < 2 * notes; ++i) {
        const FlpBytes item =
            zunt::daw::testing::flp_item(whole + static_cast<std::uint32_t>(i) * 96, 0x5001, 0, 12);
        items.insert(items.end(), item.begin(), item.end());
    }
    b.data(233, items);
    return b.file(96);
}

void BM_FlpImportCutItems(benchmark::State& state) {
    const FlpBytes bytes = cut_away_project(static_cast<int>(state.range(0)));
    zunt::process_setup();  // as in the program: the notes' pages are not faulted in afresh
    std::size_t notes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(notes = import_notes(bytes));
    if (notes != static_cast<std::size_t>(state.range(0))) state.SkipWithError("the import failed");
    state.counters["file_mb"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_FlpImportCutItems)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// `lanes` automation clips of one point each, every one placed by ten items along the playlist.
FlpBytes many_lanes_project(int lanes) {
    FlpBuilder b;
    for (int c = 0; c < lanes; ++c)
        b.channel(static_cast<std::uint16_t>(c), 5)
            .data(234, zunt::daw::testing::flp_automation({{0, 0.5}}));
    FlpBytes items;
    items.reserve(std::size_t(lanes) * 10 * 60);
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < lanes; ++c) {
            const FlpBytes item = zunt::daw::testing::flp_item(
                static_cast<std::uint32_t>(k) * 384, static_cast<std::uint16_t>(c), 384, 60);
            items.insert(items.end(), item.begin(), item.end());
        }
    b.data(233, items);
    return b.file(96);
}

void BM_FlpAutomationManyLanes(benchmark::State& state) {
    const FlpBytes bytes = many_lanes_project(static_cast<int>(state.range(0)));
    std::size_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (const auto& lane : zunt::daw::read_flp_automation(bytes)) points += lane.points.size();
        benchmark::DoNotOptimize(points);
    }
    if (points != static_cast<std::size_t>(state.range(0)) * 10) state.SkipWithError("points lost");
    state.counters["file_mb"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_FlpAutomationManyLanes)
    ->Arg(5'000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
