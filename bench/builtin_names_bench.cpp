// Cost of finding a called name in the builtin name table. The lookup runs for every builtin
// call of a frame loop; the goal is a median of at most 100 ns per lookup and no allocation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "count_allocations.hpp"
#include "runtime/builtin_names.hpp"

namespace {

// Copies of every name in table order, each in its own buffer as a caller's text would be.
std::vector<std::string> all_names() {
    std::vector<std::string> names;
    for (std::size_t b = 0; b < zunt::kBuiltinCount; ++b) {
        for (std::string_view name : zunt::builtin_names_of(static_cast<zunt::BuiltinId>(b))) {
            names.emplace_back(name);
        }
    }
    return names;
}

void BM_BuiltinLookupAllNames(benchmark::State& state) {
    const std::vector<std::string> names = all_names();
    benchmark::DoNotOptimize(zunt::builtin_lookup("print"));  // builds the index
    std::size_t i = 0;
    std::size_t misses = 0;
    const std::size_t before = zunt::bench::allocation_count();
    for (auto _ : state) {
        const auto id = zunt::builtin_lookup(names[i]);
        misses += !id.has_value();
        benchmark::DoNotOptimize(id);
        if (++i == names.size()) i = 0;
    }
    const std::size_t allocations = zunt::bench::allocation_count() - before;
    if (misses != 0) state.SkipWithError("a table name was not found");
    state.counters["allocs_per_lookup"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_BuiltinLookupAllNames)->Repetitions(9)->ReportAggregatesOnly(true);

// Unknown names (user functions, fallbacks) go through the same path and must stay as cheap.
void BM_BuiltinLookupMiss(benchmark::State& state) {
    std::vector<std::string> names = all_names();
    for (auto& name : names) name.back() ^= 0x20;
    benchmark::DoNotOptimize(zunt::builtin_lookup("print"));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zunt::builtin_lookup(names[i]));
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_BuiltinLookupMiss)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
