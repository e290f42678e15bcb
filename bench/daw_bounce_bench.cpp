// Bouncing a project to a file: a 16-track, 4-minute song (8 "Zunt Synth X" tracks and 8 SoundFont
// tracks on the FluidR3 General MIDI bank, each an eighth-note line one note at a time, each track
// with its default compressor, a Reverb on the master) rendered by `engine_render_range` straight
// into a 16-bit WAV, with 1, 2 and 8 pool threads. Goal: at least 100 times real time with 8.
// Beside it, the song's SoundFont notes as a MIDI file rendered by `fluidsynth -F`, and the
// bounced audio encoded as FLAC and Ogg Vorbis beside `flac -5` and `oggenc -q 5` on its WAV.
//
// Memory: a bounce of 1 and of 10 minutes of the same song, each in a child process, reports the
// child's peak resident size (`peak_mib`). Goal: it does not grow with the length, since the
// render streams into the encoder.
//
// `wav_hash` is the bounced file's hash: equal at every thread count, and unchanged by a change
// that is meant to keep the sound. Skipped without the FluidR3 bank. Speeds are wall times
// (threads are the point), so run it on a quiet machine; `times_real_time` is the song's length
// over the time spent.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dsp/soundfont.hpp"
#include "run_quietly.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/default_compressors.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/midi_export.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace {

using namespace zunt::daw;

constexpr const char* kBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr float kRate = 48000.0f;
constexpr double kBpm = 120;

std::string folder_path(const std::string& name) {
    return (zunt::bench::temp_folder("zunt-bounce-bench") / name).string();
}

// Track `t`'s line: an eighth note on every half beat, walking a scale in its own register.
std::vector<Note> line_of(int t, double beats) {
    static constexpr int kScale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    std::vector<Note> notes;
    for (int step = 0; step * 0.5 < beats; ++step) {
        const int key = 36 + (t % 8) * 5 + kScale[(step * (t + 1)) % 8];
        notes.push_back(testing::note(std::uint8_t(key), step * 0.5, 0.45, 0.8f));
    }
    return notes;
}

bool is_soundfont_track(int t) {
    return t >= 8;
}

// The song over `beats` beats: tracks 0..7 Synth X, 8..15 SoundFont; null without the bank.
std::unique_ptr<DawEngine> song(std::size_t threads, double beats) {
    auto engine = std::make_unique<DawEngine>(kRate, threads);
    Project& p = engine->project;
    p.bpm = kBpm;
    for (int t = 0; t < 16; ++t) {
        std::unique_ptr<Instrument> inst;
        if (is_soundfont_track(t)) {
            auto loaded = dsp::sf2_load(kBank);
            if (!loaded) return nullptr;
            auto player = std::make_unique<dsp::SoundFontInstrument>(*loaded, kBank, kRate);
            player->select_bank_program(0, std::uint16_t(t * 9 % 96), false);
            inst = std::move(player);
        } else {
            inst = instrument_create("synth", kRate);
        }
        Track track = track_new(fmt::format("Track {}", t + 1), TrackKind::Instrument, 0,
                                std::move(inst));
        track.instrument_kind = is_soundfont_track(t) ? "sf2" : "synth";
        track.level = 0.3f;
        ensure_track_compressor(track.effects, kRate);
        track.clips.push_back(testing::note_clip(0, beats, line_of(t, beats)));
        p.tracks.push_back(std::move(track));
    }
    ensure_master_compressor(p.master_effects, kRate);
    if (auto reverb = fx_create("Reverb", kRate)) p.master_effects.push_back(std::move(*reverb));
    return engine;
}

zunt::Result<void> bounce(DawEngine& engine, double beats, const std::string& path) {
    std::lock_guard<std::mutex> hold(engine.lock);
    return engine_render_range(engine, 0, beats, 0, [&](AudioSource& source) -> zunt::Result<void> {
        auto written = write_audio_file({kRate, "wav", 16, 0.5f}, source, path);
        if (!written) return zunt::fail(written.error());
        return {};
    });
}

constexpr double kSongBeats = 480;  // four minutes
constexpr double kSongSeconds = kSongBeats * 60 / kBpm;

// CPU seconds of the whole process, all threads: shows whether the pool took part.
double process_cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto secs = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) * 1e-6; };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The written file's 32-bit FNV-1a hash: a change meant to keep the output must keep it.
double file_hash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint32_t h = 2166136261u;
    for (char c; in.get(c);) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return double(h);
}

// First, while this process holds no bank and no song: the child starts small.
// A bounce of `minutes` in a child process; its peak resident size.
void BM_BouncePeak(benchmark::State& state) {
    const double beats = double(state.range(0)) * kBpm;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            auto engine = song(2, beats);
            _exit(engine && bounce(*engine, beats, folder_path("peak.wav")) ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return state.SkipWithError("the bounce failed");
        state.counters["peak_mib"] = double(usage.ru_maxrss) / 1024.0;
    }
}
BENCHMARK(BM_BouncePeak)->Arg(1)->Arg(10)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_Bounce(benchmark::State& state) {
    auto engine = song(std::size_t(state.range(0)), kSongBeats);
    if (!engine) return state.SkipWithError("FluidR3_GM.sf2 did not load");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = process_cpu();
        if (auto done = bounce(*engine, kSongBeats, folder_path("bounce.wav")); !done)
            return state.SkipWithError(done.error().c_str());
        state.counters["times_real_time"] = kSongSeconds / seconds_since(start);
        state.counters["process_cpu_s"] = process_cpu() - cpu;
        state.counters["wav_hash"] = file_hash(folder_path("bounce.wav"));
    }
}
BENCHMARK(BM_Bounce)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The song without track 10 (the program-90 pad, the slowest track) on 8 pool threads: what the
// rest of the song allows. `cpu_per_thread_s` is the process time over 8, the wall time of a
// perfectly shared bounce.
void BM_BounceWithoutSlowest(benchmark::State& state) {
    auto engine = song(std::size_t(state.range(0)), kSongBeats);
    if (!engine) return state.SkipWithError("FluidR3_GM.sf2 did not load");
    auto& tracks = engine->project.tracks;
    tracks.erase(tracks.begin() + 10);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = process_cpu();
        if (auto done = bounce(*engine, kSongBeats, folder_path("without.wav")); !done)
            return state.SkipWithError(done.error().c_str());
        const double spent = process_cpu() - cpu;
        state.counters["times_real_time"] = kSongSeconds / seconds_since(start);
        state.counters["process_cpu_s"] = spent;
        state.counters["cpu_per_thread_s"] = spent / double(state.range(0));
        state.counters["wav_hash"] = file_hash(folder_path("without.wav"));
    }
}
BENCHMARK(BM_BounceWithoutSlowest)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// One SoundFont track of the song alone (its compressor kept, the master chain emptied) on one
// pool thread: each program's share of the bounce, and its own hash to check a change meant to
// keep the sound in seconds rather than a whole bounce. Track 10 plays program 90, a pad whose
// long releases keep many voices sounding: the slowest track, whose voices a render on the pool
// splits between two threads (one track alone leaves the pool little to split them with).
void bounce_one_track(benchmark::State& state, std::size_t threads) {
    auto engine = song(threads, kSongBeats);
    if (!engine) return state.SkipWithError("FluidR3_GM.sf2 did not load");
    auto& tracks = engine->project.tracks;
    Track kept = std::move(tracks[std::size_t(state.range(0))]);
    tracks.clear();
    tracks.push_back(std::move(kept));
    // The pool renders only two tracks or more: a silent one keeps it at work.
    if (threads > 1) tracks.push_back(track_new("Silent", TrackKind::Instrument, 0, nullptr));
    engine->project.master_effects.clear();
    for (auto _ : state) {
        const double cpu = process_cpu();
        if (auto done = bounce(*engine, kSongBeats, folder_path("track.wav")); !done)
            return state.SkipWithError(done.error().c_str());
        const double spent = process_cpu() - cpu;
        state.counters["process_cpu_s"] = spent;
        state.counters["times_real_time"] = kSongSeconds / spent;
        state.counters["wav_hash"] = file_hash(folder_path("track.wav"));
    }
}
void BM_BounceOneTrack(benchmark::State& state) {
    bounce_one_track(state, 1);
}
BENCHMARK(BM_BounceOneTrack)
    ->DenseRange(8, 15)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// Audio clips: (argument) tracks on one pool thread, each playing the same 60-second file from
// beat 0 stretched (warp 100 at 120 bpm, its rendition made before the first bounce), with its
// default compressor, bounced for a minute; the time is the process time. The clips' lookup of
// their rendition is the part that one track must not pay more for than before.
void BM_BounceAudioClips(benchmark::State& state) {
    constexpr std::size_t kFrames = 60 * 48000;
    std::vector<float> samples(2 * kFrames);
    std::uint32_t x = 1;
    for (float& v : samples) {
        x = x * 1664525u + 1013904223u;
        v = float(x >> 8) / float(1u << 24) * 0.5f - 0.25f;
    }
    const auto audio = testing::audio_of(std::move(samples), 48000);
    auto engine = std::make_unique<DawEngine>(kRate, 1);
    engine->project.bpm = kBpm;
    for (std::int64_t t = 0; t < state.range(0); ++t) {
        Track track = track_new(fmt::format("Audio {}", t + 1), TrackKind::Audio, 0, nullptr);
        ensure_track_compressor(track.effects, kRate);
        Clip clip = clip_new("noise", 0, kBpm);
        clip.content = AudioContent{.warp = 100, .audio = audio};
        track.clips.push_back(std::move(clip));
        engine->project.tracks.push_back(std::move(track));
    }
    if (auto done = bounce(*engine, kBpm, folder_path("clips.wav")); !done)
        return state.SkipWithError(done.error().c_str());
    for (auto _ : state) {
        const double cpu = process_cpu();
        if (auto done = bounce(*engine, kBpm, folder_path("clips.wav")); !done)
            return state.SkipWithError(done.error().c_str());
        const double spent = process_cpu() - cpu;
        state.counters["process_cpu_s"] = spent;
        state.counters["times_real_time"] = 60 / spent;
        state.counters["wav_hash"] = file_hash(folder_path("clips.wav"));
    }
}
BENCHMARK(BM_BounceAudioClips)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// One track alone on a pool of (second argument) threads, a silent track beside it: what running
// on the pool costs a single heavy track. The time is the wall time, beside the CPU spent.
void BM_BounceOneTrackPool(benchmark::State& state) {
    bounce_one_track(state, std::size_t(state.range(1)));
}
BENCHMARK(BM_BounceOneTrackPool)
    ->Args({10, 1})
    ->Args({10, 2})
    ->Args({10, 8})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// The SoundFont tracks' notes as a MIDI file (one file track per SoundFont track) through
// FluidSynth; its time as a multiple of real time beside ours.
void BM_FluidSynthSameNotes(benchmark::State& state) {
    auto engine = song(1, kSongBeats);
    if (!engine) return state.SkipWithError("FluidR3_GM.sf2 did not load");
    Project sf_only;
    sf_only.bpm = kBpm;
    for (int t = 8; t < 16; ++t) {
        Track track = track_new(fmt::format("Track {}", t + 1), TrackKind::Instrument, 0, nullptr);
        track.clips.push_back(testing::note_clip(0, kSongBeats, line_of(t, kSongBeats)));
        sf_only.tracks.push_back(std::move(track));
    }
    const std::string mid = folder_path("soundfont_notes.mid");
    if (!write_project_smf(sf_only, mid)) return state.SkipWithError("the MIDI file failed");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!zunt::bench::run_quietly({"fluidsynth", "-ni", "-R", "0", "-C", "0", "-r", "48000",
                                       "-F", folder_path("fluidsynth.wav"), kBank, mid}))
            return state.SkipWithError("fluidsynth did not run");
        state.counters["times_real_time"] = kSongSeconds / seconds_since(start);
    }
}
BENCHMARK(BM_FluidSynthSameNotes)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The bounced song in memory, and as the 16-bit WAV the programs read.
const std::vector<float>& bounced() {
    static const std::vector<float> samples = [] {
        std::vector<float> out;
        auto engine = song(8, kSongBeats);
        if (!engine) return out;
        std::lock_guard<std::mutex> hold(engine->lock);
        (void)engine_render_range(*engine, 0, kSongBeats, 0,
                                  [&](AudioSource& source) -> zunt::Result<void> {
                                      std::vector<float> piece(32768);
                                      for (;;) {
                                          ZUNT_TRY(n, source.read(piece));
                                          if (n == 0) return {};
                                          out.insert(out.end(), piece.begin(),
                                                     piece.begin() + std::ptrdiff_t(n));
                                      }
                                  });
        if (!write_audio_file({kRate, "wav", 16, 0.5f}, out, folder_path("song.wav"))) out.clear();
        return out;
    }();
    return samples;
}

void BM_EncodeBounce(benchmark::State& state, const char* format, const char* name) {
    const auto& samples = bounced();
    if (samples.empty()) return state.SkipWithError("the song did not render");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto written = write_audio_file({kRate, format, 16, 0.5f}, samples, folder_path(name));
        if (!written) return state.SkipWithError(written.error().c_str());
        state.counters["times_real_time"] = kSongSeconds / seconds_since(start);
    }
}

void BM_ProgramOnBounce(benchmark::State& state, std::vector<std::string> argv) {
    if (bounced().empty()) return state.SkipWithError("the song did not render");
    argv.push_back(folder_path("song.wav"));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!zunt::bench::run_quietly(argv)) return state.SkipWithError("the program failed");
        state.counters["times_real_time"] = kSongSeconds / seconds_since(start);
    }
}

#define ZUNT_ENCODE(label, format, name)                     \
    BENCHMARK_CAPTURE(BM_EncodeBounce, label, format, name) \
        ->Unit(benchmark::kMillisecond)                      \
        ->UseRealTime()                                      \
        ->Iterations(1)
#define ZUNT_PROGRAM(label, ...)                                                        \
    BENCHMARK_CAPTURE(BM_ProgramOnBounce, label, std::vector<std::string>{__VA_ARGS__}) \
        ->Unit(benchmark::kMillisecond)                                                 \
        ->UseRealTime()                                                                 \
        ->Iterations(1)
ZUNT_ENCODE(flac, "flac", "song.flac");
ZUNT_PROGRAM(flac_program, "flac", "-5", "-f", "-s", "-o", folder_path("program.flac"));
ZUNT_ENCODE(ogg, "ogg", "song.ogg");
ZUNT_PROGRAM(oggenc_program, "oggenc", "-Q", "-q", "5", "-o", folder_path("program.ogg"));


}  // namespace

BENCHMARK_MAIN();
