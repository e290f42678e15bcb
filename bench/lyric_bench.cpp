// Lyric text: 10,000 words of mixed-script lyric (English, kana, Hangul, Han, Thai, IPA, pinyin)
// through split_syllables in one call; goal: at most 50 ms on one core. Also the Mandarin reading
// of 10,000 Han characters (one index read each) and the sung lines of a 1,000-line song sheet.
// The same text as sung IPA words (lyric_ipa_words; goal: under 10 ms).
// /0 runs with the C library's allocator as it starts, /1 under the program's own set-up.
// Lyric fitting: fit_lyrics_to_notes of 1,000 notes and 100 lines (goal: at most 50 ms on one
// core), and of 5,000 notes and 200 lines (measured).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "lyrics/lyric_fit.hpp"
#include "lyrics/lyrics.hpp"
#include "runtime/startup.hpp"

namespace {

constexpr std::string_view kWords[] = {
    "wonderful", "table,", "I",        "love",     "you",      "don't", "beau-ti-ful", "knight",
    "happy",     "Grüße",  "きって",   "ラーメン", "しゃしん", "한국",  "음악",        "你好",
    "中国人",    "เรียน",   "ไป",       "ʃa-la",    "ni3",      "hao3",  "—",           "the",
    "makes",     "layer",  "erzählen", "東京へ",   "street",   "throw"};

std::string mixed_lyric(int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
        text += kWords[static_cast<std::size_t>(i) % std::size(kWords)];
        text += i % 8 == 7 ? '\n' : ' ';
    }
    return text;
}

void BM_SplitSyllablesMixed10k(benchmark::State& state) {
    const std::string text = mixed_lyric(10'000);
    // Argument 1: the program's own allocator set-up (freed blocks stay in the process), so each
    // round does not pay the page faults of a fresh mapping for its syllable list.
    if (state.range(0)) zunt::process_setup();
    std::size_t count = 0;
    for (auto _ : state) {
        const auto syllables = zunt::daw::split_syllables(text, 0);
        count = syllables.size();
        benchmark::DoNotOptimize(syllables.data());
    }
    state.counters["syllables"] = static_cast<double>(count);
}
BENCHMARK(BM_SplitSyllablesMixed10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same 10,000 words as sung IPA words, every part's script detected (goal: under 10 ms).
void BM_LyricIpaWords10k(benchmark::State& state) {
    const std::string text = mixed_lyric(10'000);
    std::size_t count = 0;
    for (auto _ : state) {
        const auto words = zunt::daw::lyric_ipa_words(text, 0);
        count = words.size();
        benchmark::DoNotOptimize(words.data());
    }
    state.counters["words"] = static_cast<double>(count);
}
BENCHMARK(BM_LyricIpaWords10k)->Unit(benchmark::kMillisecond);

void BM_MandarinReadings10k(benchmark::State& state) {
    std::u32string han;
    for (int i = 0; i < 10'000; ++i) han.push_back(static_cast<char32_t>(0x4E00 + i * 2));
    std::string text;
    for (char32_t c : han) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    for (auto _ : state) benchmark::DoNotOptimize(zunt::daw::chinese_to_ipa(text));
}
BENCHMARK(BM_MandarinReadings10k)->Unit(benchmark::kMillisecond);

void BM_SungLinesSheet(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 250; ++i)
        text +=
            "[Verse]\nAm    F   C  G\nhello, my friend (oh yeah) / again (x2)\nwon-der-ful day\n";
    for (auto _ : state) benchmark::DoNotOptimize(zunt::daw::lyric_sung_lines(text));
}
BENCHMARK(BM_SungLinesSheet)->Unit(benchmark::kMillisecond);

// A melody of `notes` notes in phrases of ten (a rest after each) and a lyric of `lines` lines of
// mixed syllable counts, fitted in mode fit: the line plan is O(lines x onsets^2).
void BM_FitLyrics(benchmark::State& state) {
    const auto notes = static_cast<int>(state.range(0));
    const auto lines = static_cast<int>(state.range(1));
    std::vector<zunt::daw::NoteSpan> spans;
    double beat = 0;
    for (int i = 0; i < notes; ++i) {
        const double length = i % 10 == 9 ? 1.5 : (i % 3 == 0 ? 1.0 : 0.5);
        spans.push_back({beat, length, static_cast<std::uint8_t>(60 + i % 12)});
        beat += length + (i % 10 == 9 ? 1.0 : 0.0);
    }
    std::string lyric;
    for (int l = 0; l < lines; ++l) {
        lyric += l % 2 ? "hello my wonderful friend" : "we are singing together tonight";
        lyric += '\n';
    }
    const auto options = zunt::daw::lyric_fit_options_parse("fit").value();
    for (auto _ : state)
        benchmark::DoNotOptimize(zunt::daw::fit_lyrics_to_notes(spans, lyric, options));
    state.counters["notes"] = notes;
    state.counters["lines"] = lines;
}
BENCHMARK(BM_FitLyrics)->Args({1000, 100})->Args({5000, 200})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
