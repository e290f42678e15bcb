// The role question and the choice of a sound for every part of a 40-track imported song: its
// description, the question around it, the reading of a model's answer naming every part, and the
// walk over the parts with the sound choice for each, the sound catalogue warm (one walk before
// the timing). Goal: at most 5 ms a song. The processor time of the calling thread is reported as
// cpu_ms; no peer program does this work.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include "cpu_time.hpp"
#include "songgen/import_answer.hpp"
#include "songgen/part_roles.hpp"
#include "songgen/request_words.hpp"

namespace {

using namespace zunt::daw;

// Four drum tracks, then melodic tracks of 256 notes each over 64 bars in registers from bass to
// lead, some of them chords, each named by its program.
ImportedSong forty_tracks() {
    ImportedSong song;
    song.tempo = 124;
    song.length_beats = 256;
    for (int i = 0; i < 40; ++i) {
        ImportedTrack& t = song.tracks.emplace_back();
        t.melodic = i >= 4;
        t.channel = t.melodic ? static_cast<std::uint8_t>(i % 9) : 9;
        t.program = static_cast<std::uint8_t>((i * 13) % 128);
        t.name = t.melodic ? fmt::format("Part {}", i) : "Drums";
        const int base = 30 + (i * 7) % 50;
        const bool chords = i % 5 == 0;
        for (int n = 0; n < 256; ++n) {
            Note note;
            note.start = chords ? (n / 4) * 4.0 : n;
            note.length = chords ? 3.5 : 0.5 + (n % 3) * 0.25;
            note.key = static_cast<std::uint8_t>(base + (n * 5) % 12);
            note.velocity = 0.8f;
            t.notes.push_back(note);
        }
    }
    return song;
}

std::string answer_for(const ImportedSong& song) {
    std::string out = R"({"style": "house", "parts": [)";
    const auto roles = ai_role_names();
    for (std::size_t i = 0; i < song.tracks.size(); ++i)
        out += fmt::format(R"({}{{"part": {}, "role": "{}"}})", i ? ", " : "", i,
                           roles[(i * 7) % roles.size()]);
    return out + "]}";
}

const SoundWorld& world() {
    static const SoundWorld w{ZUNT_SOURCE_ROOT, default_sound_world().profile};
    return w;
}

std::size_t describe_and_choose(const ImportedSong& song, const std::string& answer_text) {
    std::size_t bytes = ai_role_prompt("forty.mid", song).size();
    const AiImportAnswer answer = ai_import_answer(answer_text);
    AiPartWalk walk(song, answer, answer.style, world());
    while (auto choice = ai_part_choice(walk)) bytes += choice->name.size();
    return bytes;
}

void BM_DescribeAndChooseFortyTracks(benchmark::State& bench) {
    const ImportedSong song = forty_tracks();
    const std::string answer = answer_for(song);
    benchmark::DoNotOptimize(describe_and_choose(song, answer));  // the catalogue warmed
    double cpu = 0, calls = 0;
    for (auto _ : bench) {
        const double t0 = zunt::bench::thread_cpu_seconds();
        benchmark::DoNotOptimize(describe_and_choose(song, answer));
        cpu += zunt::bench::thread_cpu_seconds() - t0;
        ++calls;
    }
    bench.counters["cpu_ms"] = calls ? cpu / calls * 1000 : 0;
}
BENCHMARK(BM_DescribeAndChooseFortyTracks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
