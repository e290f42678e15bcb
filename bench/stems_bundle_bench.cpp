// The stems bundle: the bundle step for 16 stereo 16-bit stems of 3 minutes at 48 kHz (553 MB of
// WAV, warm in the page cache), beside `zip -0` packing the same files (a whole process); goal: at
// most 1.2 times zip's time, and a peak resident size of at most 300 MB (the "peak_mb" counter,
// the process's own after the run: the stems are copied into the container in pieces, never held).
// The MIDI files of the bundle for a project of 16 tracks and 200,000 notes (the multi-track file
// and one file per track); goal: at most 25 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interchange/stems_bundle.hpp"
#include "run_quietly.hpp"
#include "runtime/startup.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zunt::daw;

constexpr int kStems = 16;
constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = kRate * 180;

// A 16-bit stereo WAV of noise-like samples, written in pieces.
void write_stem(const std::string& path, std::uint32_t seed) {
    std::ofstream out(path, std::ios::binary);
    const std::uint32_t data = kFrames * 4;
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(data);
    std::vector<std::int16_t> piece(2 * 48000);
    for (std::uint32_t done = 0; done < kFrames; done += 48000) {
        for (auto& s : piece) {
            seed = seed * 1664525u + 1013904223u;
            s = std::int16_t(seed >> 20);
        }
        out.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size() * 2));
    }
}

struct StemSet {
    fs::path folder;
    Project project;
    std::vector<BundleStem> stems;
};

const StemSet& stem_set() {
    static const StemSet set = [] {
        StemSet s;
        s.folder = zunt::bench::temp_folder("zunt-bundle-bench") / "song bundle";
        fs::create_directories(s.folder / "audio");
        for (int t = 0; t < kStems; ++t) {
            Track track = track_new(fmt::format("Part {}", t + 1), TrackKind::Audio, 0, nullptr);
            s.project.tracks.push_back(std::move(track));
            const std::string name = fmt::format("audio/song_{:02}_Part {}.wav", t + 1, t + 1);
            write_stem((s.folder / name).string(), 77u + t);
            s.stems.push_back({name, std::size_t(t)});
        }
        return s;
    }();
    return set;
}

double peak_mb() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_maxrss) / 1024.0;
}

void BM_BundleStep(benchmark::State& state) {
    const StemSet& s = stem_set();
    for (auto _ : state) {
        auto done = export_stems_bundle(s.folder, s.project, s.stems, 0, 360, 0, kRate);
        if (!done) state.SkipWithError(done.error().c_str());
    }
    state.counters["container_mb"] = double(fs::file_size(s.folder / "project.dawproject")) / 1e6;
    state.counters["peak_mb"] = peak_mb();
}
BENCHMARK(BM_BundleStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ZipZeroSameStems(benchmark::State& state) {
    const StemSet& s = stem_set();
    const std::string out = (s.folder.parent_path() / "peer.zip").string();
    std::vector<std::string> argv = {
        "sh", "-c",
        fmt::format("cd '{}' && rm -f '{}' && zip -0 -q '{}' audio/*.wav", s.folder.string(), out,
                    out)};
    for (auto _ : state)
        if (!zunt::bench::run_quietly(argv))
            state.SkipWithError("zip -0 failed (is zip installed?)");
}
BENCHMARK(BM_ZipZeroSameStems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BundleMidiFiles(benchmark::State& state) {
    // Argument 1: the program's own allocator set-up (freed blocks kept in the process), as the
    // render job runs under it.
    if (state.range(0)) zunt::process_setup();
    static const Project project = [] {
        Project p;
        p.tempo_map = {{64, 100}, {128, 140}};
        for (int t = 0; t < 16; ++t) {
            Track track = track_new(fmt::format("Part {}", t), TrackKind::Instrument, 0, nullptr);
            Clip clip = clip_new("c", 0, 3200);
            auto& notes = std::get<NoteContent>(clip.content).notes;
            std::uint32_t seed = 99u + t;
            for (int n = 0; n < 12'500; ++n) {
                seed = seed * 1664525u + 1013904223u;
                Note note;
                note.start = n * 0.25;
                note.length = 0.2 + (seed >> 28) * 0.05;
                note.key = std::uint8_t(36 + (seed >> 24) % 48);
                note.velocity = 0.8f;
                notes.push_back(note);
            }
            track.clips.push_back(std::move(clip));
            p.tracks.push_back(std::move(track));
        }
        return p;
    }();
    const fs::path folder = zunt::bench::temp_folder("zunt-bundle-bench") / "midi";
    fs::create_directories(folder);
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < project.tracks.size(); ++i) all.push_back(i);
    for (auto _ : state) {
        if (!write_bundle_smf((folder / "project.mid").string(), project, all, 8, false))
            state.SkipWithError("project.mid");
        for (const std::size_t i : all)
            if (!write_bundle_smf((folder / fmt::format("{:02}.mid", i + 1)).string(), project,
                                  std::span(&i, 1), 8, true))
                state.SkipWithError("track file");
    }
    state.counters["notes"] = 200'000;
}
BENCHMARK(BM_BundleMidiFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
