// Karaoke: the song of 5,000 lyric notes on one track (note syllables, hyphenated words and holds,
// half a beat apart, through a tempo map of four points); goal: at most 5 ms on one core. And a
// song of 1,000 lines of 8 syllables through the ASS, SRT (plain and sung-colouring) and LRC
// writers; goal: at most 10 ms on one core for all of them. /0 runs with the C library's allocator
// as it starts, /1 under the program's own set-up.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "karaoke/karaoke_song.hpp"
#include "karaoke/karaoke_writers.hpp"
#include "runtime/startup.hpp"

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

void BM_KaraokeWriters1kLines(benchmark::State& state) {
    if (state.range(0)) zunt::process_setup();
    KaraokeSong song;
    song.title = "Bench";
    for (int l = 0; l < 1'000; ++l) {
        KaraokeLine& line = song.lines.emplace_back();
        for (int s = 0; s < 8; ++s) {
            KaraokeSyllable syl;
            syl.text = s % 3 == 0 ? "won" : "der";
            syl.start = 4.0 * l + 0.4 * s;
            syl.end = syl.start + 0.35;
            syl.new_word = s % 3 == 0;
            syl.key = static_cast<std::uint8_t>(60 + s);
            line.push_back(syl);
        }
    }
    song.length = 4000;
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

}  // namespace

BENCHMARK_MAIN();
