// Sheet engraving under the engine lock: 200 bars × 8 parts of eighth notes (12,800 notes)
// engraved into staff-notation pages (goal: at most 50 ms on one core), and the same project as
// the grid view; the same project as MusicXML (goal: at most 30 ms), and once each the peers that
// read or print it: MuseScore 3 drawing our MusicXML as SVG pages (`mscore3 -o x.svg`), and a
// 10-page printable page through the browser to PDF (goal: at most 4 s). The peers are skipped
// when they are not installed. The heap is set up as the program sets it up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "interchange/page_markup.hpp"
#include "notation/musicxml.hpp"
#include "notation/pdf_print.hpp"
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

void BM_MusicXml(benchmark::State& state) {
    const Project& p = big_project();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const MusicXmlDocument d = write_musicxml(p, {}, nullptr, nullptr);
        bytes = d.text.size();
        benchmark::DoNotOptimize(d.text.data());
    }
    state.counters["xml_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kBars * kParts * 8);
}
BENCHMARK(BM_MusicXml)->Unit(benchmark::kMillisecond);

std::filesystem::path bench_folder() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sheet-bench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(tmpl.data()) ? tmpl : "/tmp");
    }();
    return dir;
}

// MuseScore 3 reads our MusicXML of the project and draws it as SVG pages.
void BM_PeerMuseScoreSvg(benchmark::State& state) {
    if (std::system("command -v mscore3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("mscore3 not installed");
        return;
    }
    const std::filesystem::path xml = bench_folder() / "bench.musicxml";
    std::ofstream(xml) << write_musicxml(big_project(), {}, nullptr, nullptr).text;
    const std::string command = "QT_QPA_PLATFORM=offscreen mscore3 -o " +
                                (bench_folder() / "bench.svg").string() + " " + xml.string() +
                                " >/dev/null 2>&1";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_PeerMuseScoreSvg)->Unit(benchmark::kSecond)->Iterations(1);

// The first 10 pages of the project as one printable page, printed to PDF by the browser.
void BM_PrintTenPagesToPdf(benchmark::State& state) {
    if (!find_browser()) {
        state.SkipWithError("no browser");
        return;
    }
    const SheetRender r =
        engrave_sheet_svg(big_project(), parse_sheet_options("bars=6"), nullptr, nullptr);
    const std::vector<std::string> pages(
        r.pages.begin(), r.pages.begin() + std::min<std::size_t>(10, r.pages.size()));
    const std::filesystem::path html = bench_folder() / "ten.html";
    std::ofstream(html) << print_pages_html("Bench", pages, true, "");
    bool ok = true;
    for (auto _ : state)
        ok = ok &&
             print_html_to_pdf(html.string(), (bench_folder() / "ten.pdf").string()).has_value();
    if (!ok) state.SkipWithError("the browser did not print");
    state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(BM_PrintTenPagesToPdf)->Unit(benchmark::kSecond)->Iterations(1);

// Its peer: the same browser on the same page with the same switches, left to end by itself.
void BM_PeerBrowserAlone(benchmark::State& state) {
    const std::optional<std::string> browser = find_browser();
    const std::filesystem::path html = bench_folder() / "ten.html";
    if (!browser || !std::filesystem::exists(html)) {
        state.SkipWithError("no browser or no page");
        return;
    }
    const std::string command =
        "'" + *browser +
        "' --headless=new --disable-gpu --no-first-run --no-pdf-header-footer "
        "--run-all-compositor-stages-before-draw --virtual-time-budget=4000 --user-data-dir=" +
        (bench_folder() / "profile").string() +
        " --print-to-pdf=" + (bench_folder() / "alone.pdf").string() + " " +
        page_file_url(html.string()) + " >/dev/null 2>&1";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_PeerBrowserAlone)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

ZUNT_BENCHMARK_MAIN_WITH_PROGRAM_HEAP()
