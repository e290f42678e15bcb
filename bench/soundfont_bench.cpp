// The SoundFont player on the FluidR3 General MIDI bank (skipped without it):
// - loading the bank (read and parse, as the first load of a path does) and a cached load;
// - 64 voices held on one preset at 48 kHz in 64-frame blocks, as a real-time factor (goal: at
//   least 30 times real time);
// - a dense four-minute song of 16 channels (15 instruments and drums, an eighth note per channel
//   and beat half), one SoundFont track per channel, rendered by the engine on one pool thread,
//   beside `fluidsynth -ni -R 0 -C 0 -r 48000 -F` rendering the same song as a MIDI file in the
//   same run (goal: faster than FluidSynth; counter `engine_over_fluidsynth` below 1).
// - refusing a 3 GiB sparse file that is no SoundFont (zeros), and one that begins as a SoundFont
//   whose 3 GiB sample chunk is followed by no preset data (goal: a few milliseconds and a few MB
//   each; counter `peak_growth_mib`, the growth of the resident peak during the loads, with
//   /proc/self/clear_refs resetting the peak first).
// Speeds are CPU times (this thread, this process, the child process), as the machine may be
// shared.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dsp/soundfont.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/midi_builder.hpp"

namespace {

using namespace zunt::daw;

constexpr const char* kBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr float kRate = 48000.0f;
constexpr double kBeats = 480;  // four minutes at 120 beats per minute
constexpr int kTicks = 480;     // per beat

// CPU seconds of this thread, of the whole process, or of the waited-for child processes: the
// machine may be shared, so the goals compare CPU time rather than wall time.
double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double usage_cpu(int who) {
    rusage u{};
    getrusage(who, &u);
    const auto secs = [](const timeval& v) {
        return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6;
    };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

bool have_bank(benchmark::State& state) {
    if (std::filesystem::exists(kBank)) return true;
    state.SkipWithError("FluidR3_GM.sf2 is not installed");
    return false;
}

std::shared_ptr<const dsp::Sf2Bank> bank() {
    auto loaded = dsp::sf2_load(kBank);
    return loaded ? *loaded : nullptr;
}

// A first load: each iteration names the file by another path text (one more "./" each time),
// which the cache keeps apart.
void BM_Sf2LoadFluidR3(benchmark::State& state) {
    if (!have_bank(state)) return;
    std::string prefix = "/usr/share/sounds/sf2/";
    for (auto _ : state) {
        prefix += "./";
        auto loaded = dsp::sf2_load(prefix + "FluidR3_GM.sf2");
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_Sf2LoadCached(benchmark::State& state) {
    if (!have_bank(state)) return;
    (void)dsp::sf2_load(kBank);
    for (auto _ : state) benchmark::DoNotOptimize(dsp::sf2_load(kBank));
}

// The resident peak of the process in KiB, from /proc/self/status; `reset` first lowers it to the
// present size.
double resident_peak_kib(bool reset) {
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr);
    return 0;
}

// A sparse file of 3 GiB: zeros (Arg 0), or a SoundFont header and a LIST "sdta" whose "smpl"
// chunk fills the file, with no preset data (Arg 1).
void BM_Sf2RefuseSparse3GiB(benchmark::State& state) {
    constexpr std::uint64_t kSize = std::uint64_t{3} << 30;
    const std::string file =
        (zunt::bench::temp_folder("soundfont-bench") / fmt::format("sparse-{}.sf2", state.range(0)))
            .string();
    {
        std::ofstream out(file, std::ios::binary);
        if (state.range(0) == 1) {
            const auto le32 = [&](std::uint64_t v) {
                const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
                out.write(b, 4);
            };
            out << "RIFF";
            le32(kSize - 8);
            out << "sfbkLIST";
            le32(kSize - 20);
            out << "sdtasmpl";
            le32(kSize - 32);
        }
    }
    std::filesystem::resize_file(file, kSize);
    const double before = resident_peak_kib(true);
    std::string error;
    for (auto _ : state) {
        auto loaded = dsp::sf2_load(file);
        if (!loaded) error = loaded.error();
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["peak_growth_mib"] = (resident_peak_kib(false) - before) / 1024.0;
    state.SetLabel(error);
    std::filesystem::remove(file);
}

void BM_Sf2SixtyFourVoices(benchmark::State& state) {
    if (!have_bank(state)) return;
    dsp::SoundFontInstrument piano(bank(), kBank, kRate);
    std::vector<float> block(128);
    std::size_t frames = 0;
    const double start = thread_cpu();
    for (auto _ : state) {
        // Keep every voice busy: restart the chord when voices have ended.
        if (frames % 48000 == 0) {
            piano.all_notes_off();
            for (int k = 0; k < 64; ++k)
                piano.note_on(static_cast<std::uint8_t>(40 + k % 40), 0.8f);
        }
        piano.render(block);
        benchmark::DoNotOptimize(block.data());
        frames += 64;
    }
    state.counters["times_real_time"] =
        static_cast<double>(frames) / kRate / (thread_cpu() - start);
}

// FNV-1a over the bits of each sample: equal renders give equal hashes.
std::uint64_t fnv1a(std::uint64_t hash, const std::vector<float>& samples) {
    for (float x : samples) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        for (int k = 0; k < 4; ++k) {
            hash ^= (bits >> (8 * k)) & 0xff;
            hash *= 0x100000001b3;
        }
    }
    return hash;
}

struct SongNote {
    int channel;
    std::uint8_t key;
    double beat, length;
};

// The song: channel 9 plays drums (kick, snare and hats in sixteenths), the others an eighth-note
// line each in their own register.
std::vector<SongNote> song() {
    std::vector<SongNote> notes;
    for (int step = 0; step < static_cast<int>(kBeats * 4); ++step) {
        const double beat = step * 0.25;
        notes.push_back({9,
                         static_cast<std::uint8_t>(step % 4 == 0   ? 36
                                                   : step % 4 == 2 ? 38
                                                                   : 42),
                         beat, 0.2});
        if (step % 2) continue;
        for (int c = 0; c < 16; ++c) {
            if (c == 9) continue;
            const int key = 36 + (c * 5) % 36 + (step / 2 * (c + 3)) % 12;
            notes.push_back({c, static_cast<std::uint8_t>(key), beat, 0.45});
        }
    }
    return notes;
}

std::uint8_t program_of(int channel) {
    return static_cast<std::uint8_t>(channel * 8 % 128);
}

std::string write_midi(const std::vector<SongNote>& notes, const std::string& path) {
    struct Event {
        long tick;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Event> events;
    for (int c = 0; c < 16; ++c)
        if (c != 9) events.push_back({0, {static_cast<std::uint8_t>(0xC0 | c), program_of(c)}});
    for (const SongNote& n : notes) {
        const auto ch = static_cast<std::uint8_t>(n.channel);
        events.push_back(
            {std::lround(n.beat * kTicks), {static_cast<std::uint8_t>(0x90 | ch), n.key, 100}});
        events.push_back({std::lround((n.beat + n.length) * kTicks),
                          {static_cast<std::uint8_t>(0x80 | ch), n.key, 0}});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    zunt::music::testing::MidiTrack track;
    long at = 0;
    for (const Event& e : events) {
        const auto delta = static_cast<std::uint32_t>(e.tick - at);
        at = e.tick;
        const auto length = zunt::music::testing::vlq(delta);
        track.bytes.insert(track.bytes.end(), length.begin(), length.end());
        track.bytes.insert(track.bytes.end(), e.bytes.begin(), e.bytes.end());
    }
    track.end(kTicks * 4);
    const auto file = zunt::music::testing::midi_file(0, kTicks, {track});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

void BM_GmSongEngineAndFluidSynth(benchmark::State& state) {
    if (!have_bank(state)) return;
    const auto notes = song();
    for (auto _ : state) {
        DawEngine engine(kRate, 1);
        for (int c = 0; c < 16; ++c) {
            auto player = std::make_unique<dsp::SoundFontInstrument>(bank(), kBank, kRate);
            player->select_bank_program(c == 9 ? 128 : 0, c == 9 ? 0 : program_of(c), c == 9);
            zunt::daw::testing::add_track(engine, std::move(player));
            std::vector<Note> line;
            for (const SongNote& n : notes)
                if (n.channel == c)
                    line.push_back(zunt::daw::testing::note(n.key, n.beat, n.length, 100.0f / 127));
            engine.project.tracks.back().clips.push_back(
                zunt::daw::testing::note_clip(0, kBeats + 4, std::move(line)));
        }
        engine.playing = true;
        std::vector<float> block(512);
        const auto frames = static_cast<std::size_t>((kBeats + 4) / 2 * kRate);
        std::uint64_t hash = 0xcbf29ce484222325;
        const double start = usage_cpu(RUSAGE_SELF);
        for (std::size_t done = 0; done < frames; done += 256) {
            engine_render_block(engine, block);
            hash = fnv1a(hash, block);
        }
        const double ours = usage_cpu(RUSAGE_SELF) - start;

        const auto& dir = zunt::bench::temp_folder("zunt-soundfont-bench");
        const std::string mid = write_midi(notes, (dir / "song.mid").string());
        const double peer_start = usage_cpu(RUSAGE_CHILDREN);
        const int status = std::system(
            fmt::format("fluidsynth -ni -R 0 -C 0 -r 48000 -F '{}' '{}' '{}' >/dev/null 2>&1",
                        (dir / "song.wav").string(), kBank, mid)
                .c_str());
        const double peer = usage_cpu(RUSAGE_CHILDREN) - peer_start;
        if (status != 0) {
            state.SkipWithError("fluidsynth did not run");
            return;
        }
        state.counters["engine_cpu_s"] = ours;
        state.counters["fluidsynth_cpu_s"] = peer;
        state.counters["engine_over_fluidsynth"] = ours / peer;
        // The low 48 bits, exact in a double: a change of scheduling or playback that alters
        // the output shows here.
        state.counters["render_hash"] = static_cast<double>(hash & 0xffffffffffff);
    }
}

BENCHMARK(BM_Sf2LoadFluidR3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sf2LoadCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sf2RefuseSparse3GiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sf2SixtyFourVoices)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GmSongEngineAndFluidSynth)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
