// Karaoke: the song of 5,000 lyric notes on one track (note syllables, hyphenated words and holds,
// half a beat apart, through a tempo map of four points); goal: at most 5 ms on one core. And a
// song of 1,000 lines of 8 syllables through the ASS, SRT (plain and sung-colouring) and LRC
// writers; goal: at most 10 ms on one core for all of them. /0 runs with the C library's allocator
// as it starts, /1 under the program's own set-up.
//
// A lyric of N Han characters on one line (1,000, 10,000 and 30,000) fitted to N notes, then
// `daw_kar_write` of every subtitle file and the page: its time and the bytes written, in all and
// per character (`bytes_per_char` stays flat when the files grow linearly with the lyric).
//
// The karaoke video: `daw_kar_video` on the 5,000-note song returns at most 10 ms after it is
// called (a stand-in ffmpeg that exits at once, so that only the start is timed; the median, the
// 99th percentile and the slowest call). And Debian's ffmpeg encoding 10 s of 1920 x 1080 video
// with the subtitles burned in, as the job runs it: its wall time and its processor time (`cpu_s`,
// all its threads) are reported beside the cores it had (`cores`).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cpu_time.hpp"
#include "karaoke/karaoke_files.hpp"
#include "karaoke/karaoke_song.hpp"
#include "karaoke/karaoke_style.hpp"
#include "karaoke/karaoke_video.hpp"
#include "karaoke/karaoke_writers.hpp"
#include "platform/audio/fake_audio.hpp"
#include "runtime/startup.hpp"
#include "temp_folder.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace {

using namespace zunt::daw;

Project lyric_project(int notes) {
    constexpr const char* kLyrics[] = {"la", "ba-na", "~", "sing", "", "~oh", "wo-ah", "yeah"};
    Project p;
    p.tempo_map = {{0, 120}, {500, 90}, {1500, 140}, {2000, 100}};
    std::vector<Note> list;
    for (int i = 0; i < notes; ++i) {
        Note n;
        n.start = 0.5 * i;
        n.length = 0.4;
        n.key = static_cast<std::uint8_t>(48 + i % 24);
        n.lyric = kLyrics[i % 8];
        list.push_back(n);
    }
    Clip clip = clip_new("c", 0, 0.5 * notes);
    clip.content = NoteContent{std::move(list)};
    Track t = track_new("Lead", TrackKind::Instrument, 0, nullptr);
    t.clips.push_back(std::move(clip));
    p.tracks.push_back(std::move(t));
    return p;
}

void BM_KaraokeSongBuild5k(benchmark::State& state) {
    if (state.range(0)) zunt::process_setup();
    const Project p = lyric_project(5'000);
    std::size_t lines = 0;
    for (auto _ : state) {
        const KaraokeSong song = karaoke_song_build(p, {});
        lines = song.lines.size();
        benchmark::DoNotOptimize(song.notes.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_KaraokeSongBuild5k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// `lines` lines of 8 syllables ("won", "der", ...), one every `every` seconds, each syllable a
// tenth of that apart; the song ends with the last line's time.
KaraokeSong eight_syllable_lines(int lines, double every) {
    KaraokeSong song;
    song.title = "Bench";
    for (int l = 0; l < lines; ++l) {
        KaraokeLine& line = song.lines.emplace_back();
        for (int s = 0; s < 8; ++s) {
            KaraokeSyllable syl;
            syl.text = s % 3 == 0 ? "won" : "der";
            syl.start = every * l + every / 10 * s;
            syl.end = syl.start + every / 10 * 0.875;
            syl.new_word = s % 3 == 0;
            syl.key = static_cast<std::uint8_t>(60 + s);
            line.push_back(syl);
        }
    }
    song.length = every * lines;
    return song;
}

void BM_KaraokeWriters1kLines(benchmark::State& state) {
    if (state.range(0)) zunt::process_setup();
    const KaraokeSong song = eight_syllable_lines(1'000, 4.0);
    const KaraokeStyle style = karaoke_style_parse("pitchcolor=1");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string ass = karaoke_ass_text(song, style, "DejaVu Sans");
        const std::string srt = karaoke_srt_text(song.lines, style.upper, style.lead);
        const std::string sung = karaoke_srt_sung_text(song.lines, style);
        const std::string lrc = lrc_text(song, style.upper);
        bytes = ass.size() + srt.size() + sung.size() + lrc.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_KaraokeWriters1kLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_KaraokeLongHanLine(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const auto dir = zunt::bench::temp_folder("zunt-karaoke-bench");
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto daw = daw_state_new(audio_engine_open({}, std::nullopt, none));
    Project& p = daw->output->engine->project;
    p = Project{};
    std::vector<Note> list;
    std::string lyric;
    constexpr const char* kHan[] = {"\u4f60", "\u597d", "\u6211", "\u662f", "\u4e2d", "\u56fd"};
    for (int i = 0; i < count; ++i) {
        Note n;
        n.start = 0.5 * i;
        n.length = 0.4;
        n.key = static_cast<std::uint8_t>(60 + i % 12);
        list.push_back(n);
        lyric += kHan[i % 6];
    }
    Clip clip = clip_new("c", 0, 0.5 * count);
    clip.content = NoteContent{std::move(list)};
    Track t = track_new("Lead", TrackKind::Instrument, 0, nullptr);
    t.clips.push_back(std::move(clip));
    p.tracks.push_back(std::move(t));
    const std::vector<DawValue> fit = {DawValue::num(0), DawValue::num(0), DawValue::str(lyric),
                                       DawValue::str("fit")};
    daw_call(*daw, "daw_lyrf_apply", fit);
    const std::string out = (dir / "out").string();
    const std::vector<DawValue> args = {DawValue::str(out), DawValue::str("song"),
                                        DawValue::str(""), DawValue::str("ass,srt,lrc,html")};
    std::uintmax_t bytes = 0, srt = 0;
    for (auto _ : state) {
        daw_call(*daw, "daw_kar_write", args);
        state.PauseTiming();
        bytes = 0;
        for (const auto& f : std::filesystem::directory_iterator(out)) bytes += f.file_size();
        srt = std::filesystem::file_size(out + "/song_karaoke.srt");
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["sung_srt_bytes"] = static_cast<double>(srt);
    state.counters["bytes_per_char"] = static_cast<double>(bytes) / count;
}
BENCHMARK(BM_KaraokeLongHanLine)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double number(const DawResult& r) {
    return r.kind == DawResult::Kind::Value && r.value.as_num() ? *r.value.as_num() : -1;
}

void BM_KaraokeVideoStart(benchmark::State& state) {
    const auto dir = zunt::bench::temp_folder("zunt-karaoke-bench");
    const std::string bin = (dir / "bin").string();
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\nexit 0\n";
    ::chmod((bin + "/ffmpeg").c_str(), 0755);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    zunt::platform::FakeAudio none;
    none.ranges.reset();
    auto daw = daw_state_new(audio_engine_open({}, std::nullopt, none));
    daw->output->engine->project = lyric_project(5'000);
    const std::vector<DawValue> args = {DawValue::str((dir / "out").string()),
                                        DawValue::str("song"), DawValue::str("w=640;h=360")};
    std::filesystem::create_directories(dir / "out");
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double started = number(daw_call(*daw, "daw_kar_video", args));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        times.push_back(ms);
        state.PauseTiming();
        if (started != 1) state.SkipWithError("daw_kar_video did not start");
        while (number(daw_call(*daw, "daw_kar_video_state", {})) == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
    }
    std::ranges::sort(times);
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[times.size() * 99 / 100];
        state.counters["max_ms"] = times.back();
    }
    ::setenv("PATH", old_path.c_str(), 1);
}
BENCHMARK(BM_KaraokeVideoStart)->Iterations(200)->Unit(benchmark::kMillisecond);

// 10 s of 1920 x 1080: an 8-second song of one 8-syllable line every 2 s, and 2 s more.
void BM_FfmpegVideo1080p(benchmark::State& state) {
    const std::string ffmpeg = find_ffmpeg();
    if (ffmpeg.empty()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    const auto dir = zunt::bench::temp_folder("zunt-karaoke-bench");
    const KaraokeSong song = eight_syllable_lines(4, 2.0);
    const KaraokeStyle style = karaoke_style_parse("w=1920;h=1080");
    std::ofstream((dir / "bench.ass").string()) << karaoke_ass_text(song, style, "DejaVu Sans");
    FfmpegVideoJob job;
    job.program = ffmpeg;
    job.folder = dir.string();
    job.filter = karaoke_video_filter(job.folder, "bench");
    job.duration = song.length + 2.0;
    job.output = "bench.mp4";
    const std::string background =
        karaoke_video_background(style.bg1, style.bg2, style.h, "1920x1080", job.duration);
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = zunt::bench::children_cpu_seconds();
        if (!ffmpeg_run(job, background)) state.SkipWithError("ffmpeg failed");
        cpu = zunt::bench::children_cpu_seconds() - c0;
    }
    state.counters["cpu_s"] = cpu;
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_FfmpegVideo1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
