// Speech to text: the alignment of a known text with recognised words, and the queries a script
// makes every frame while a job's thread applies the recogniser's lines.
//
// stt_align of 2,000 by 2,000 characters (goal: under 100 ms) and of 7,500 by 7,500, just under
// the 60-million-cell limit, with the peak memory the large one adds to the process
// (`peak_mb_added`, from the resident-set peak before and after its first run).
//
// Queries (stt_poll, stt_done, stt_info, stt_error through the builtin table; goal: each under
// 5 us) while a fake recogniser prints 10,000 segment lines a second into the job, so that every
// query meets the job thread taking the same lock.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "builtins/registry.hpp"
#include "builtins/speech/stt_align.hpp"
#include "builtins/speech/stt_setup.hpp"
#include "runtime/builtins.hpp"

namespace zunt::stt {
namespace {

// Words of random letters, `letters` in all, spoken one after another; the text is the same
// words with one letter in twenty changed, eight words a line.
struct AlignInput {
    std::vector<SttWord> words;
    std::string text;
};

AlignInput align_input(std::size_t letters) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> letter('a', 'z'), length(2, 9), change(0, 19);
    AlignInput in;
    std::size_t total = 0;
    double t = 0;
    while (total < letters) {
        std::string w;
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(length(rng)), letters - total);
        for (std::size_t i = 0; i < n; ++i) w.push_back(static_cast<char>(letter(rng)));
        total += n;
        in.words.push_back({w, t, t + 0.05 * static_cast<double>(n), 0.9});
        t += 0.05 * static_cast<double>(n) + 0.1;
        for (char& c : w)
            if (change(rng) == 0) c = static_cast<char>(letter(rng));
        in.text += w;
        in.text += in.words.size() % 8 == 0 ? "\n" : " ";
    }
    return in;
}

long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_Align(benchmark::State& state) {
    const AlignInput in = align_input(static_cast<std::size_t>(state.range(0)));
    // The peak is measured around one run of its own, the first time this size comes.
    static std::map<std::int64_t, double> peak_mb_added;
    if (!peak_mb_added.contains(state.range(0))) {
        const long before = peak_rss_kb();
        benchmark::DoNotOptimize(stt_align(in.words, {}, in.text));
        peak_mb_added[state.range(0)] = static_cast<double>(peak_rss_kb() - before) / 1024;
    }
    for (auto _ : state) {
        auto cues = stt_align(in.words, {}, in.text);
        benchmark::DoNotOptimize(cues);
    }
    state.counters["peak_mb_added"] = peak_mb_added[state.range(0)];
    state.counters["cells"] =
        static_cast<double>(state.range(0)) * static_cast<double>(state.range(0));
}
BENCHMARK(BM_Align)->Arg(2000)->Arg(7500)->Unit(benchmark::kMillisecond);

// A job fed 10,000 lines a second by a fake recogniser for as long as the benchmark runs.
struct FedJob {
    std::filesystem::path dir;
    std::string id;
    FedJob() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zunt-stt-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        const auto fake = dir / "fake";
        std::ofstream(fake) << "#!/usr/bin/env python3\n"
                               "import sys, time\n"
                               "line = '{\"type\": \"segment\", \"start\": 1.0, \"end\": 2.0, "
                               "\"text\": \"hello there\", \"words\": [[1.0, 1.5, \"hello\", 0.9], "
                               "[1.5, 2.0, \"there\", 0.8]]}\\n'\n"
                               "p = '{\"type\": \"progress\", \"done\": 1, \"total\": 2}\\n'\n"
                               "due = time.monotonic()\n"
                               "for i in range(600000):\n"
                               "    sys.stdout.write(line if i % 2 else p)\n"
                               "    sys.stdout.flush()\n"
                               "    due += 1e-4\n"
                               "    ahead = due - time.monotonic()\n"
                               "    if ahead > 0: time.sleep(ahead)\n"
                               "    elif ahead < -0.01: due = time.monotonic()\n";
        std::filesystem::permissions(fake, std::filesystem::perms(0755));
        setenv("HOME", dir.c_str(), 1);
        setenv("ZUNT_STT_PYTHON", fake.c_str(), 1);
        install_builtins();
        Interp st;
        Args args = {Value::str((dir / "talk.wav").string())};
        id = builtin_table().get(BuiltinId::stt_start)(st, args).value.as_str();
        // Measured once the lines flow.
        for (int i = 0; i < 1000; ++i) {
            const auto j = stt_find_job(id);
            {
                std::lock_guard lock(j->mutex);
                if (j->segments.size() > 100) break;
            }
            usleep(10000);
        }
    }
    ~FedJob() {
        stt_cancel_job(id);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

FedJob& fed_job() {
    static FedJob job;
    return job;
}

void BM_QueryWhileFed(benchmark::State& state) {
    const auto id = static_cast<BuiltinId>(state.range(0));
    FedJob& job = fed_job();
    install_builtins();
    Interp st;
    const BuiltinFn fn = builtin_table().get(id);
    Args args = {Value::str(job.id)};
    auto applied = [&] {
        const auto j = stt_find_job(job.id);
        std::lock_guard lock(j->mutex);
        return static_cast<double>(j->segments.size());
    };
    const double before = applied();
    for (auto _ : state) {
        Args call = args;
        benchmark::DoNotOptimize(fn(st, call));
    }
    // Lines applied meanwhile (half of them segments), per second of the run.
    state.counters["lines_per_s"] =
        benchmark::Counter(2 * (applied() - before), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(builtin_name(id)));
}
BENCHMARK(BM_QueryWhileFed)
    ->Arg(static_cast<int>(BuiltinId::stt_poll))
    ->Arg(static_cast<int>(BuiltinId::stt_done))
    ->Arg(static_cast<int>(BuiltinId::stt_info))
    ->Arg(static_cast<int>(BuiltinId::stt_error))
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->UseRealTime();

}  // namespace
}  // namespace zunt::stt

BENCHMARK_MAIN();
