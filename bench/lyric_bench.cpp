// Lyric text: 10,000 words of mixed-script lyric (English, kana, Hangul, Han, Thai, IPA, pinyin)
// through split_syllables in one call; goal: at most 50 ms on one core. Also the Mandarin reading
// of 10,000 Han characters (one index read each) and the sung lines of a 1,000-line song sheet.
// /0 runs with the C library's allocator as it starts, /1 under the program's own set-up.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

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

}  // namespace

BENCHMARK_MAIN();
