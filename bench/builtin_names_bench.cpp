// Cost of finding a called name in the builtin name table. The lookup runs for every builtin
// call of a frame loop; the goal is a median of at most 100 ns per lookup and no allocation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "runtime/builtin_names.hpp"

namespace {

// Counts every allocation of the process, so the benchmark can prove the lookup makes none.
std::atomic<std::size_t> g_allocations{0};

}  // namespace

// Kept out of line: inlined into a caller, g++ pairs the malloc and free inside them with the
// new and delete outside and reports a mismatch that is not there.
[[gnu::noinline]] void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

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
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        const auto id = zunt::builtin_lookup(names[i]);
        misses += !id.has_value();
        benchmark::DoNotOptimize(id);
        if (++i == names.size()) i = 0;
    }
    const std::size_t allocations = g_allocations.load() - before;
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
