// Music file import: a generated Standard MIDI File of 16 tracks and 200,000 notes (about 1.9 MB,
// with controllers and pitch bends) imported from memory, beside python3-mido reading the same
// file (`mido.MidiFile(path)`, a whole process); goal: at most 40 ms. The import runs first with
// the C library's allocator as it starts (/0), where on a busy virtual machine the first writes
// to the 20 MB of notes it makes, page fault by page fault, cost more than the import, then under
// the program's own set-up (/1: freed blocks kept, the heap advised for huge pages). The
// sample-folder walk over 100,000 files in 100 folders (a quarter of them audio files), warm in the
// page cache, beside `find DIR -type f` on the same tree (a whole process, its output discarded);
// goal: at most 1 s and at most twice find's time. Last, a track of N note-ons of one key followed
// by their N note-offs (N = 150,000, 300,000 and 600,000; up to 4.8 MB): the pairing's time must
// grow with N, not N squared. Then two crafted files, each imported once in a child process
// (its peak resident size and time): 983,552 note groups (16 channels x 128 banks x 128 programs
// x 4 tracks, a note each; 11.6 MB), of which a song keeps 256, and 3,400,000 note-ons never
// closed (10 MB); goal: the peak follows what is kept, under 200 MB for the groups.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interchange/music_files.hpp"
#include "interchange/music_import.hpp"
#include "run_quietly.hpp"
#include "runtime/startup.hpp"
#include "temp_folder.hpp"
#include "zunt/music/smf_write.hpp"

namespace {

constexpr int kTracks = 16;
constexpr int kNotesPerTrack = 12'500;

const std::vector<std::uint8_t>& big_midi() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<zunt::music::SmfTrackWriter> tracks(kTracks + 1);
        tracks[0].tempo(0, 500000);
        tracks[0].end_of_track(0);
        for (int t = 0; t < kTracks; ++t) {
            auto& w = tracks[t + 1];
            const auto ch = static_cast<std::uint8_t>(t);
            w.track_name(0, fmt::format("Part {}", t));
            w.channel(0, 0xC0 | ch, static_cast<std::uint8_t>(t * 5), 0);
            std::uint32_t seed = 12345u + t;
            for (int n = 0; n < kNotesPerTrack; ++n) {
                seed = seed * 1664525u + 1013904223u;
                const auto key = static_cast<std::uint8_t>(36 + (seed >> 24) % 48);
                if (n % 64 == 0) w.channel(0, 0xB0 | ch, 7, static_cast<std::uint8_t>(seed >> 25));
                if (n % 16 == 0) w.channel(0, 0xE0 | ch, 0, static_cast<std::uint8_t>(seed >> 25));
                if (n % 4 == 0) w.channel(0, 0xB0 | ch, 11, static_cast<std::uint8_t>(seed >> 26));
                if (n % 32 == 0) w.channel(0, 0xB0 | ch, 10, static_cast<std::uint8_t>(seed >> 25));
                w.channel(n % 3 ? 60 : 0, 0x90 | ch, key, 100);
                w.channel(50 + (seed >> 28), 0x80 | ch, key, 0);
            }
            w.end_of_track(0);
        }
        return zunt::music::smf_file_bytes(1, 480, tracks);
    }();
    return bytes;
}

const std::string& big_midi_path() {
    static const std::string path = [] {
        const std::string p = (zunt::bench::temp_folder("zunt-import-bench") / "big.mid").string();
        const auto& b = big_midi();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return p;
    }();
    return path;
}

void BM_ImportBigMidi(benchmark::State& state) {
    const auto& bytes = big_midi();
    // Argument 1: the program's own allocator set-up, under which freed blocks stay in the
    // process and the heap grows in stretches advised for huge pages.
    if (state.range(0)) zunt::process_setup();
    std::size_t notes = 0;
    for (auto _ : state) {
        auto song = zunt::daw::import_music_file("big.mid", bytes);
        if (!song) state.SkipWithError(song.error().c_str());
        notes = 0;
        for (const auto& t : song->tracks) notes += t.notes.size();
        benchmark::DoNotOptimize(song);
    }
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["file_mb"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ImportBigMidi)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MidoReadsBigMidi(benchmark::State& state) {
    const std::string& path = big_midi_path();
    for (auto _ : state)
        if (!zunt::bench::run_quietly(
                {"/usr/bin/python3", "-c", "import mido, sys; mido.MidiFile(sys.argv[1])", path}))
            state.SkipWithError("python3-mido did not read the file (is it installed?)");
}
BENCHMARK(BM_MidoReadsBigMidi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

const std::string& sample_tree() {
    static const std::string root = [] {
        const auto dir = zunt::bench::temp_folder("zunt-import-bench") / "samples";
        const char* ext[] = {".wav", ".txt", ".png", ".dat"};
        for (int f = 0; f < 100; ++f) {
            const auto folder = dir / fmt::format("f{}", f);
            std::filesystem::create_directories(folder);
            for (int i = 0; i < 1000; ++i) {
                const std::string name = folder / fmt::format("s{}{}", i, ext[i % 4]);
                const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                if (fd >= 0) ::close(fd);
            }
        }
        return dir.string();
    }();
    return root;
}

void BM_ListAudioFiles(benchmark::State& state) {
    const std::string folders[] = {sample_tree()};
    std::size_t found = 0;
    for (auto _ : state) found = zunt::daw::list_audio_files(folders).size();
    state.counters["audio_files"] = static_cast<double>(found);
}
BENCHMARK(BM_ListAudioFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindLists(benchmark::State& state) {
    const std::string& root = sample_tree();
    for (auto _ : state)
        if (!zunt::bench::run_quietly({"find", root, "-type", "f"})) state.SkipWithError("find");
}
BENCHMARK(BM_FindLists)->Unit(benchmark::kMillisecond)->UseRealTime();

// One track: `notes` note-ons of key 60, then as many note-offs, all at tick 0.
std::vector<std::uint8_t> stacked_notes(int notes) {
    std::vector<zunt::music::SmfTrackWriter> tracks(1);
    for (int n = 0; n < notes; ++n) tracks[0].channel(0, 0x90, 60, 100);
    for (int n = 0; n < notes; ++n) tracks[0].channel(0, 0x80, 60, 0);
    tracks[0].end_of_track(0);
    return zunt::music::smf_file_bytes(0, 480, tracks);
}

void BM_ImportStackedNotes(benchmark::State& state) {
    const auto bytes = stacked_notes(static_cast<int>(state.range(0)));
    zunt::process_setup();  // as in the program: the notes' pages are not faulted in afresh
    std::size_t notes = 0;
    for (auto _ : state) {
        auto song = zunt::daw::import_music_file("stacked.mid", bytes);
        if (!song) return state.SkipWithError(song.error().c_str());
        notes = song->tracks.empty() ? 0 : song->tracks[0].notes.size();
        benchmark::DoNotOptimize(song);
    }
    if (notes != static_cast<std::size_t>(state.range(0))) state.SkipWithError("notes lost");
    state.counters["file_mb"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ImportStackedNotes)
    ->Arg(150'000)
    ->Arg(300'000)
    ->Arg(600'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Four tracks, each a note of every channel, bank and program: a sound per note.
std::vector<std::uint8_t> many_groups() {
    std::vector<zunt::music::SmfTrackWriter> tracks(4);
    for (auto& w : tracks) {
        for (int ch = 0; ch < 16; ++ch)
            for (int bank = 0; bank < 128; ++bank) {
                w.channel(0, static_cast<std::uint8_t>(0xB0 | ch), 0,
                          static_cast<std::uint8_t>(bank));
                for (int program = 0; program < 128; ++program) {
                    w.channel(0, static_cast<std::uint8_t>(0xC0 | ch),
                              static_cast<std::uint8_t>(program), 0);
                    w.channel(0, static_cast<std::uint8_t>(0x90 | ch), 60, 100);
                    w.channel(1, static_cast<std::uint8_t>(0x80 | ch), 60, 0);
                }
            }
        w.end_of_track(0);
    }
    return zunt::music::smf_file_bytes(1, 480, tracks);
}

// One track of note-ons that are never switched off.
std::vector<std::uint8_t> never_closed(int notes) {
    std::vector<zunt::music::SmfTrackWriter> tracks(1);
    for (int n = 0; n < notes; ++n)
        tracks[0].channel(0, 0x90, static_cast<std::uint8_t>(n % 128), 100);
    tracks[0].end_of_track(0);
    return zunt::music::smf_file_bytes(0, 480, tracks);
}

// The child makes the file, then imports it once under the program's set-up; its peak resident
// size and the import's time.
void BM_ImportCraftedPeak(benchmark::State& state) {
    for (auto _ : state) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return state.SkipWithError("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipe_ends[0]);
            const auto bytes = state.range(0) == 0 ? many_groups() : never_closed(3'400'000);
            zunt::process_setup();
            const auto start = std::chrono::steady_clock::now();
            auto song = zunt::daw::import_music_file("crafted.mid", bytes);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            const double out[2] = {ms, song ? double(song->tracks.size()) : -1};
            if (write(pipe_ends[1], out, sizeof out) != sizeof out) _exit(2);
            _exit(song ? 0 : 1);
        }
        close(pipe_ends[1]);
        double got[2] = {0, 0};
        const bool read_all = read(pipe_ends[0], got, sizeof got) == sizeof got;
        close(pipe_ends[0]);
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0 || !read_all)
            return state.SkipWithError("the import failed");
        state.counters["peak_mib"] = double(usage.ru_maxrss) / 1024.0;
        state.counters["import_ms"] = got[0];
        state.counters["tracks"] = got[1];
    }
}
BENCHMARK(BM_ImportCraftedPeak)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
