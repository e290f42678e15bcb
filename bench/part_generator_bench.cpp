// The part generator over 64 bars: one part of each role (goal: at most 1 ms each on one core),
// and sixteen parts of mixed roles in a row (goal: at most 10 ms). The chords role plays at four
// chords a bar and the melody at the fast density, the heaviest settings of their roles.
#include <benchmark/benchmark.h>

#include <array>

#include "compose/part_generator.hpp"

namespace {

using namespace zunt::daw;

PartSpec bench_part(PartRole role, std::uint64_t seed) {
    const SpecPairs pairs = spec_pairs_from_text("bars=64;density=0.8;cpb=4;feel=gated;pattern=");
    PartSpec part = part_spec_from_pairs(std::span(&pairs, 1), Key{9, true}, role);
    part.seed = seed;
    if (role == PartRole::Bass) part.pattern = "walking";
    return part;
}

void BM_GeneratePart(benchmark::State& state) {
    const PartSpec part = bench_part(static_cast<PartRole>(state.range(0)), 7);
    std::size_t notes = 0;
    for (auto _ : state) {
        const auto out = generate_part(part);
        notes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::string(part_role_word(part.role)) + ", " + std::to_string(notes) +
                   " notes");
}
BENCHMARK(BM_GeneratePart)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_SixteenParts(benchmark::State& state) {
    std::array<PartSpec, 16> parts;
    for (std::size_t i = 0; i < parts.size(); ++i)
        parts[i] = bench_part(static_cast<PartRole>(i % 6), i + 1);
    for (auto _ : state)
        for (const PartSpec& part : parts) {
            const auto out = generate_part(part);
            benchmark::DoNotOptimize(out.data());
        }
}
BENCHMARK(BM_SixteenParts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
