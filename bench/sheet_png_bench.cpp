// Score pages as images and note edits on the score: a repeated `daw_sheet_png` answered from its
// cache (goal: at most 50 µs); one landscape page drawn 1600 pixels wide into a PNG beside
// `rsvg-convert -w 1600` on the same SVG file, in CPU time (goal: at most 1.2 × the peer); the
// font database built for a fonts folder (goal: at most 300 ms); and `daw_sheet_edit` on a track
// of 10,000 notes, the CPU time of the whole call, which bounds how long it holds the engine lock
// (goal: at most 1 ms), in a plain clip and in a clip looped 512 times.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "api/api_sheet.hpp"
#include "cpu_time.hpp"
#include "notation/sheet_layout.hpp"
#include "notation/sheet_png.hpp"
#include "platform/audio/fake_audio.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;
using zunt::bench::children_cpu_seconds;
using zunt::bench::thread_cpu_seconds;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::unique_ptr<DawState> quiet_state() {
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    return daw_state_new(audio_engine_open({}, std::nullopt, none));
}

// Four parts of eighth notes over 16 bars: a full landscape page.
Project page_project() {
    Project p;
    p.name = "Bench";
    const std::uint8_t scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    for (int part = 0; part < 4; ++part) {
        Track t;
        t.name = fmt::format("Part {}", part);
        t.color = 0x4A64D8;
        Clip c = clip_new("c", 0, 64);
        auto& notes = std::get<NoteContent>(c.content).notes;
        for (int i = 0; i < 128; ++i) {
            Note n;
            n.start = i * 0.5;
            n.length = 0.5;
            n.key = static_cast<std::uint8_t>(48 + part * 7 + scale[(i + part) % 8]);
            notes.push_back(n);
        }
        t.clips.push_back(std::move(c));
        p.tracks.push_back(std::move(t));
    }
    return p;
}

void BM_PngCacheHit(benchmark::State& state) {
    auto daw = quiet_state();
    daw->output->engine->project = page_project();
    const std::vector<DawValue> args = {DawValue::str("bars=4"), DawValue::str(""),
                                        DawValue::num(0), DawValue::num(800)};
    if (daw_call(*daw, "daw_sheet_png", args).value.as_list()->size() != 7)
        state.SkipWithError("the page was not drawn");
    for (auto _ : state) {
        DawResult r = daw_call(*daw, "daw_sheet_png", args);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PngCacheHit)->Unit(benchmark::kMicrosecond);

void BM_LandscapePage1600BesideRsvgConvert(benchmark::State& state) {
    const Project p = page_project();
    const SheetRender render = engrave_sheet_svg(p, parse_sheet_options("bars=4"), nullptr, nullptr);
    const std::string page = page_file_text(render.pages.at(0), true, "");
    const auto& dir = zunt::bench::temp_folder("zunt-sheet-png-bench");
    const std::string svg = (dir / "page.svg").string();
    std::ofstream(svg) << page;
    const SheetFonts fonts = sheet_fonts_for((dir / "fonts").string());
    const std::string ours_png = (dir / "ours.png").string();
    if (!draw_page_png(page, fonts, 1600, ours_png)) state.SkipWithError("the page was not drawn");
    double ours = 0, peer = 0;
    for (auto _ : state) {
        const double start = process_cpu_seconds();
        auto drawn = draw_page_png(page, fonts, 1600, ours_png);
        ours = process_cpu_seconds() - start;
        benchmark::DoNotOptimize(drawn);
        const double before = children_cpu_seconds();
        const int status = std::system(
            fmt::format("rsvg-convert -w 1600 -o '{}' '{}' >/dev/null 2>&1",
                        (dir / "peer.png").string(), svg)
                .c_str());
        peer = children_cpu_seconds() - before;
        if (status != 0) {
            state.SkipWithError("rsvg-convert did not run (librsvg2-bin)");
            break;
        }
    }
    state.counters["ours_cpu_ms"] = ours * 1e3;
    state.counters["rsvg_convert_cpu_ms"] = peer * 1e3;
    state.counters["ours_over_peer"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_LandscapePage1600BesideRsvgConvert)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FontDatabase(benchmark::State& state) {
    const auto& dir = zunt::bench::temp_folder("zunt-sheet-png-bench");
    int n = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = process_cpu_seconds();
        SheetFonts fonts = sheet_fonts_for((dir / fmt::format("fonts{}", n++ % 2)).string());
        cpu = process_cpu_seconds() - start;
        benchmark::DoNotOptimize(fonts);
    }
    state.counters["cpu_ms"] = cpu * 1e3;
}
BENCHMARK(BM_FontDatabase)->Unit(benchmark::kMillisecond)->Iterations(6);

// A track of 10,000 notes, one clip; looped every quarter beat over 128 beats when `looped`.
std::unique_ptr<DawState> ten_thousand_notes(bool looped) {
    auto daw = quiet_state();
    Track t;
    t.name = "Long";
    Clip c = clip_new("c", 0, looped ? 128 : 2500);
    if (looped) c.loop_length = 0.25;
    auto& notes = std::get<NoteContent>(c.content).notes;
    for (int i = 0; i < 10000; ++i) {
        Note n;
        n.start = looped ? 0.1 : i * 0.25;
        n.length = 0.1;
        n.key = static_cast<std::uint8_t>(looped ? 20 + i % 100 : 40 + i % 40);
        notes.push_back(n);
    }
    t.clips.push_back(std::move(c));
    daw->output->engine->project.tracks.push_back(std::move(t));
    return daw;
}

// One call, its CPU time in microseconds appended to `times` (on a loaded machine the wall time
// of a single call measures the scheduler); false when it changed nothing.
bool timed_edit(DawState& daw, const std::vector<DawValue>& args, std::vector<double>& times) {
    const double t0 = thread_cpu_seconds();
    DawResult r = daw_call(daw, "daw_sheet_edit", args);
    times.push_back((thread_cpu_seconds() - t0) * 1e6);
    return r.value.as_num() && *r.value.as_num() == 1;
}

// The 99th percentile and the longest of the calls' CPU times.
void report_times(benchmark::State& state, std::vector<double>& times) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["p99_cpu_us"] = times[times.size() * 99 / 100];
    state.counters["longest_cpu_us"] = times.back();
}

void edit_loop(benchmark::State& state, DawState& daw, const std::vector<DawValue>& args) {
    std::vector<double> times;
    for (auto _ : state)
        if (!timed_edit(daw, args, times)) state.SkipWithError("no note was found");
    report_times(state, times);
}

// The last note of the clip, transposed by 0: every note is looked at.
void BM_EditLastOfTenThousand(benchmark::State& state) {
    auto daw = ten_thousand_notes(false);
    const double last = 9999 * 0.25;
    edit_loop(state, *daw,
              {DawValue::num(0), DawValue::num(1), DawValue::num(40 + 9999 % 40),
               DawValue::num(last), DawValue::num(0)});
}
BENCHMARK(BM_EditLastOfTenThousand)->Unit(benchmark::kMicrosecond);

// The first note removed and one added at the end: the whole list moves.
void BM_EditRemoveAndAddOfTenThousand(benchmark::State& state) {
    auto daw = ten_thousand_notes(false);
    const auto& notes =
        std::get<NoteContent>(daw->output->engine->project.tracks[0].clips[0].content).notes;
    std::vector<double> times;
    for (auto _ : state) {
        const Note first = notes[0];
        for (const auto& args : {std::vector<DawValue>{DawValue::num(0), DawValue::num(0),
                                                       DawValue::num(first.key),
                                                       DawValue::num(first.start)},
                                 std::vector<DawValue>{DawValue::num(0), DawValue::num(4),
                                                       DawValue::num(first.key),
                                                       DawValue::num(2000), DawValue::num(0.5)}}) {
            if (!timed_edit(*daw, args, times)) state.SkipWithError("no change");
        }
    }
    report_times(state, times);
}
BENCHMARK(BM_EditRemoveAndAddOfTenThousand)->Unit(benchmark::kMicrosecond);

// 10,000 notes looped 512 times, the note found in the last pass.
void BM_EditLoopedTenThousand(benchmark::State& state) {
    auto daw = ten_thousand_notes(true);
    edit_loop(state, *daw,
              {DawValue::num(0), DawValue::num(1), DawValue::num(20 + 9999 % 100),
               DawValue::num(127.75 + 0.1), DawValue::num(0)});
}
BENCHMARK(BM_EditLoopedTenThousand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
