// Sheet engraving under the engine lock: 200 bars × 8 parts of eighth notes (12,800 notes)
// engraved into staff-notation pages (goal: at most 50 ms on one core), and the same project as
// the grid view. The MusicXML writer's peers will stand beside these when it is built. The heap
// is set up as the program sets it up.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "notation/sheet_layout.hpp"
#include "program_heap_main.hpp"

namespace {

using namespace zunt::daw;

constexpr int kBars = 200;
constexpr int kParts = 8;

const Project& big_project() {
    static const Project project = [] {
        Project p;
        p.name = "Bench";
        p.tempo_map = {{0, 120}, {400, 96}};
        const std::uint8_t scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
        for (int part = 0; part < kParts; ++part) {
            Track t;
            t.name = "Part " + std::to_string(part);
            t.color = 0x4A64D8;
            Clip c = clip_new("c", 0, kBars * 4);
            auto& notes = std::get<NoteContent>(c.content).notes;
            const int base = 36 + part * 6;
            for (int i = 0; i < kBars * 8; ++i) {
                Note n;
                n.start = i * 0.5;
                n.length = 0.5;
                n.key = static_cast<std::uint8_t>(base + scale[(i + part) % 8]);
                n.velocity = 0.5f + 0.05f * static_cast<float>(i % 8);
                notes.push_back(n);
            }
            t.clips.push_back(std::move(c));
            p.tracks.push_back(std::move(t));
        }
        return p;
    }();
    return project;
}

void BM_EngraveStaffNotation(benchmark::State& state) {
    const Project& p = big_project();
    const SheetOptions options = parse_sheet_options("bars=6");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const SheetRender r = engrave_sheet_svg(p, options, nullptr, nullptr);
        bytes = 0;
        for (const auto& page : r.pages) bytes += page.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pages_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kBars * kParts * 8);
}
BENCHMARK(BM_EngraveStaffNotation)->Unit(benchmark::kMillisecond);

void BM_EngraveGrid(benchmark::State& state) {
    const Project& p = big_project();
    const SheetOptions options = parse_sheet_options("style=grid;bars=8");
    for (auto _ : state) {
        const SheetRender r = engrave_sheet_svg(p, options, nullptr, nullptr);
        benchmark::DoNotOptimize(r.pages.data());
    }
    state.SetItemsProcessed(state.iterations() * kBars * kParts * 8);
}
BENCHMARK(BM_EngraveGrid)->Unit(benchmark::kMillisecond);

}  // namespace

ZUNT_BENCHMARK_MAIN_WITH_PROGRAM_HEAP()
