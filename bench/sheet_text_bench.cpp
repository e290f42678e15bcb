// Number text of the sheet pages: 1,000,000 one-decimal texts appended to one growing string
// (goal: at most 100 ms on one core), through the plain appender and through a page template,
// beside the C library's "%.1f" and fmt's "{:.1f}" writing the same values.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "notation/sheet_text.hpp"

namespace {

constexpr int kTexts = 1'000'000;

const std::vector<double>& values() {
    static const std::vector<double> v = [] {
        std::vector<double> out(kTexts);
        std::uint32_t seed = 12345;
        for (double& x : out) {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<double>(seed >> 8) / 4096.0;  // 0..4096 with fractions, like page x
        }
        return out;
    }();
    return v;
}

void BM_SheetFixed(benchmark::State& state) {
    const auto& v = values();
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (double x : v) {
            zunt::daw::append_fixed(out, x, 1);
            out += ' ';
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_SheetFixed)->Unit(benchmark::kMillisecond);

void BM_SheetTemplate(benchmark::State& state) {
    const auto& v = values();
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (double x : v) zunt::daw::sheet_fmt(out, "{:.1} ", {x});
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_SheetTemplate)->Unit(benchmark::kMillisecond);

void BM_PeerSnprintf(benchmark::State& state) {
    const auto& v = values();
    std::string out;
    char buf[512];
    for (auto _ : state) {
        out.clear();
        for (double x : v) {
            const int n = std::snprintf(buf, sizeof buf, "%.1f ", x);
            out.append(buf, static_cast<std::size_t>(n));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_PeerSnprintf)->Unit(benchmark::kMillisecond);

void BM_PeerFmt(benchmark::State& state) {
    const auto& v = values();
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (double x : v) fmt::format_to(std::back_inserter(out), "{:.1f} ", x);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_PeerFmt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
