// DSP scripts on one core at 48 kHz, rendered as the engine does it, in sub-blocks of 64 frames.
//  - The worked example instrument (adsr, saw, square, tanh drive, an lfo-swept low-pass) in eight
//    held voices of the Script Synth, and in the same run the same instrument written by hand in
//    C++: real-time factors of both and the script's time over the hand-written one's. Goals: at
//    least 10 times real time (80 voices a core), at most 10 times the hand-written time.
//  - A 20-statement Script FX on a stereo signal: at least 50 times real time.
//  - Programs just under the limit on a frame's work, each made of one kind of term at the
//    operands that make it slowest (fmodf across the widest exponents, tan and powf of huge
//    operands, filters and envelopes whose argument moves every frame): one voice of each, its
//    processor seconds for a second of sound at 48 kHz (cpu_per_voice_second). Goal: at most 1,
//    so a voice of the costliest program a script may hold renders in real time or faster (0.3 to
//    0.7 on a machine busy with other builds, where a plain sum is the slowest kind).
//  - Compiling a 64 KiB source, one that compiles and one line refused for its cost: at most
//    10 ms.
//  - Allocations per sub-block in `render`, note starts included (eight new notes every 0.1 s):
//    the goal is none.
// Counters: realtime_factor (seconds of sound per second of wall time) and, per second of this
// thread's processor time, cpu_realtime_factor, which a loaded machine leaves closer to the truth.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "count_allocations.hpp"
#include "dsp/script_fx.hpp"
#include "dsp/script_synth.hpp"

namespace {

using namespace zunt::daw;
using namespace zunt::daw::dsp;

constexpr float kRate = 48000.0f;
constexpr std::size_t kSubBlocksPerSecond = 750;  // 48,000 / 64

constexpr std::string_view kWorked =
    "param cutoff 1200 100 8000\n"
    "param drive 0.3\n"
    "state lfoamt = 0.5\n"
    "amp = adsr(gate, 0.01, 0.2, 0.6, 0.4) * vel\n"
    "raw = saw(freq) + 0.3 * sqr(freq * 0.5)\n"
    "x = lp(tanh(raw * (1 + 4 * drive)), cutoff * (1 + lfoamt * lfo(3)))\n"
    "out = x * amp\n";

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The worked example by hand: the same f32 steps, one voice.
struct HandVoice {
    float level = 0, stage = 0, saw_p = 0, sqr_p = 0, lfo_p = 0, y = 0;
    float key_freq = 440, vel = 0.8f;

    static float phase(float& p, float f, float dt) {
        const float x = p + std::clamp(f, 0.0f, 0.5f * kRate) * dt;
        p = x - std::floor(x);
        return p;
    }

    float frame(float cutoff, float drive, float dt) {
        // adsr(1, 0.01, 0.2, 0.6, 0.4) with the gate held
        if (stage == 0 || stage == 4) stage = 1;
        if (stage == 1) {
            level += dt / 0.01f;
            if (level >= 1) level = 1, stage = 2;
        } else if (stage == 2) {
            level -= (1.0f - 0.6f) * dt / 0.2f;
            if (0.6f >= level) level = 0.6f, stage = 3;
        } else {
            level = 0.6f;
        }
        const float amp = level * vel;
        const float raw = (2.0f * phase(saw_p, key_freq, dt) - 1.0f) +
                          0.3f * (phase(sqr_p, key_freq * 0.5f, dt) < 0.5f ? 1.0f : -1.0f);
        const float lfo = 0.5f + 0.5f * std::sin(6.2831855f * phase(lfo_p, 3.0f, dt));
        const float c = std::clamp(cutoff * (1 + 0.5f * lfo), 1.0f, 0.45f * kRate);
        const float g = 1.0f - std::exp(-6.2831855f * c * dt);
        y += (std::tanh(raw * (1 + 4 * drive)) - y) * g;
        return y * amp;
    }
};

void hand_render(std::vector<HandVoice>& voices, std::span<float> block) {
    const float cutoff = 100 + (1200.0f - 100) / (8000 - 100) * (8000 - 100);
    const float dt = 1.0f / kRate;
    for (HandVoice& v : voices)
        for (std::size_t i = 0; i < block.size() / 2; ++i) {
            const float out = 0.5f * v.frame(cutoff, 0.3f, dt);
            block[2 * i] += out;
            block[2 * i + 1] += out;
        }
}

// Eight held voices of the worked example, script and hand-written, in one run.
void BM_WorkedExampleEightVoices(benchmark::State& state) {
    ScriptSynth synth(kRate);
    if (!synth.load(kWorked)) state.SkipWithError("the worked example does not compile");
    std::vector<HandVoice> hand(kScriptVoices);
    for (std::size_t k = 0; k < kScriptVoices; ++k) {
        synth.note_on(static_cast<std::uint8_t>(45 + 3 * k), 0.8f);
        hand[k].key_freq = 440.0f * std::pow(2.0f, (static_cast<float>(45 + 3 * k) - 69) / 12);
    }
    std::vector<float> sub_block(128);
    double script_wall = 0, script_cpu = 0, hand_wall = 0;
    std::size_t seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_seconds();
        for (std::size_t i = 0; i < kSubBlocksPerSecond; ++i) {
            std::fill(sub_block.begin(), sub_block.end(), 0.0f);
            synth.render(sub_block);
            benchmark::DoNotOptimize(sub_block.data());
        }
        script_cpu += thread_seconds() - c0;
        auto t1 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kSubBlocksPerSecond; ++i) {
            std::fill(sub_block.begin(), sub_block.end(), 0.0f);
            hand_render(hand, sub_block);
            benchmark::DoNotOptimize(sub_block.data());
        }
        auto t2 = std::chrono::steady_clock::now();
        script_wall += std::chrono::duration<double>(t1 - t0).count();
        hand_wall += std::chrono::duration<double>(t2 - t1).count();
        ++seconds;
    }
    const auto s = static_cast<double>(seconds);
    state.counters["realtime_factor"] = s / script_wall;
    state.counters["cpu_realtime_factor"] = s / script_cpu;
    state.counters["voices_per_core"] = static_cast<double>(kScriptVoices) * s / script_cpu;
    state.counters["hand_realtime_factor"] = s / hand_wall;
    state.counters["script_over_hand"] = script_wall / hand_wall;
}
BENCHMARK(BM_WorkedExampleEightVoices)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Note starts and rendering allocate nothing: eight new notes every 0.1 s, some released.
void BM_WorkedExampleNoteStarts(benchmark::State& state) {
    ScriptSynth synth(kRate);
    if (!synth.load(std::string(kWorked) + "echo = delay(out, 0.3)\nout_l = echo\n"))
        state.SkipWithError("the source does not compile");
    std::vector<float> sub_block(128);
    std::size_t allocations = 0, blocks = 0;
    std::uint8_t key = 40;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSubBlocksPerSecond; ++i, ++blocks) {
            const std::size_t before = zunt::bench::allocation_count();
            if (blocks % 75 == 0)
                for (int n = 0; n < 8; ++n) {
                    synth.note_off(key);
                    key = static_cast<std::uint8_t>(40 + (key - 39) % 40);
                    synth.note_on(key, 0.7f);
                }
            std::fill(sub_block.begin(), sub_block.end(), 0.0f);
            synth.render(sub_block);
            allocations += zunt::bench::allocation_count() - before;
            benchmark::DoNotOptimize(sub_block.data());
        }
    }
    state.counters["allocs_per_sub_block"] =
        static_cast<double>(allocations) / static_cast<double>(blocks);
}
BENCHMARK(BM_WorkedExampleNoteStarts)->Unit(benchmark::kMillisecond);

// A stereo effect of 20 statements: filters, a delay, a drive, a mix.
constexpr std::string_view kTwentyStatements =
    "param mix 0.5\nparam tone 0.4\nparam time 0.25 0 1\nparam fb 0.3\n"
    "state el = 0\nstate er = 0\n"
    "a = (l + r) * 0.5\n"
    "s = (l - r) * 0.5\n"
    "lo = lp(a, 200 + 4000 * tone)\n"
    "hi = hp(a, 3000)\n"
    "b = bp(a, 800, 2)\n"
    "d = tanh(lo * 2 + b)\n"
    "e = env(a, 0.01, 0.2)\n"
    "g = 1 / (1 + e * 4)\n"
    "el = delay(l + el * fb, time)\n"
    "er = delay(r + er * fb, time * 1.1)\n"
    "w = lfo(0.5)\n"
    "c = d * g + hi * 0.2\n"
    "m = mix(c, c * w, 0.3)\n"
    "p = clamp(m, -1, 1)\n"
    "q = p + s * 0.5\n"
    "z = q - s * 0.5\n"
    "u = slew(mix, 0.05)\n"
    "v = sqrt(abs(u))\n"
    "out_l = mix(l, z + el * 0.3, v)\n"
    "out_r = mix(r, q + er * 0.3, v)\n";

void BM_ScriptFxTwentyStatements(benchmark::State& state) {
    ScriptFx fx(kRate);
    if (!fx.load_source(kTwentyStatements)) state.SkipWithError("the effect does not compile");
    std::vector<float> sub_block(128);
    std::size_t seconds = 0, allocations = 0;
    float phase = 0;
    const auto start = std::chrono::steady_clock::now();
    const double c0 = thread_seconds();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSubBlocksPerSecond; ++i) {
            for (std::size_t f = 0; f < 64; ++f) {
                phase += 0.01f;
                sub_block[2 * f] = 0.5f * std::sin(phase);
                sub_block[2 * f + 1] = 0.5f * std::sin(1.3f * phase);
            }
            const std::size_t before = zunt::bench::allocation_count();
            fx.process(sub_block);
            allocations += zunt::bench::allocation_count() - before;
            benchmark::DoNotOptimize(sub_block.data());
        }
        ++seconds;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["realtime_factor"] = static_cast<double>(seconds) / spent.count();
    state.counters["cpu_realtime_factor"] = static_cast<double>(seconds) / (thread_seconds() - c0);
    state.counters["allocs_per_sub_block"] =
        static_cast<double>(allocations) / static_cast<double>(seconds * kSubBlocksPerSecond);
}
BENCHMARK(BM_ScriptFxTwentyStatements)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Operands that make a term slowest: huge, tiny and subnormal numbers beside `t`.
constexpr std::string_view kOperands =
    "state h = 3e38\nstate d = 2e-20\nstate s = 1e-40\nstate a = 0.3\n";

// The terms of the programs at the limit: one kind a program, repeated in sums.
constexpr std::string_view kCostlyTerms[] = {
    "t",
    "t * t",
    "h % d",
    "pow(s, a) + a ^ (h * t)",
    "tan(h * t)",
    "tanh(t) + atan(h) + exp(a * t) + log(s)",
    "sin(h * t) + cos(t)",
    "slew(t, s * t) + env(s * t, s, t)",
    "lp(t, t * 20000) + hp(t, t * 9000) + bp(h * t, t * 10000, t)",
    "osc(h * t) + lfo(t * 3) + saw(t) + sqr(t) + tri(t)",
    "clamp(t, a, h) + mix(t, a, t) + fold(h * t) + if(t, a, d) + min(t, s) + sqrt(s)",
    "adsr(t, s, s, s, s) + sah(noise(), t) + floor(t) + fract(t) + abs(t) + sign(t)",
};

// A program of `term` summed on as many lines as the limit lets through, sixteen delay lines
// read at moving times in front when `delays`; its frame's cost in `cost`.
std::string program_at_the_limit(std::string_view term, bool delays, std::size_t& cost) {
    std::string head(kOperands);
    if (delays)
        for (int i = 0; i < 16; ++i) head += fmt::format("e{} = delay(t, abs(noise()) * 2)\n", i);
    std::string body;
    const auto build = [&](std::size_t terms) {
        std::string s = head;
        for (std::size_t i = 0; i < terms; i += 16) {
            s += fmt::format("x{} = ({})", i / 16, term);
            for (std::size_t k = i + 1; k < std::min(terms, i + 16); ++k)
                s += fmt::format(" + ({})", term);
            s += '\n';
        }
        return s + "out = x0 * 0.0000001\n";
    };
    std::size_t lo = 0, hi = 1;  // lo compiles, hi does not
    while (scriptdsp_compile(build(hi), ScriptMode::Instrument)) lo = hi, hi *= 2;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (scriptdsp_compile(build(mid), ScriptMode::Instrument) ? lo : hi) = mid;
    }
    const std::string source = build(std::max<std::size_t>(lo, 1));
    auto program = scriptdsp_compile(source, ScriptMode::Instrument);
    cost = program ? program->cost : 0;
    return source;
}

void BM_OneVoiceAtTheCostLimit(benchmark::State& state) {
    const auto kind = static_cast<std::size_t>(state.range(0));
    const bool delays = kind == std::size(kCostlyTerms);
    std::size_t cost = 0;
    const std::string source = program_at_the_limit(kCostlyTerms[delays ? 0 : kind], delays, cost);
    ScriptSynth synth(kRate);
    if (!synth.load(source)) state.SkipWithError("the program does not compile");
    synth.note_on(60, 0.8f);
    std::vector<float> sub_block(128);
    double cpu = 0;
    std::size_t seconds = 0;
    for (auto _ : state) {
        const double c0 = thread_seconds();
        for (std::size_t i = 0; i < kSubBlocksPerSecond; ++i) {
            synth.render(sub_block);
            benchmark::DoNotOptimize(sub_block.data());
        }
        cpu += thread_seconds() - c0;
        ++seconds;
    }
    state.counters["cost"] = static_cast<double>(cost);
    state.counters["cpu_per_voice_second"] = cpu / static_cast<double>(seconds);
}
BENCHMARK(BM_OneVoiceAtTheCostLimit)
    ->DenseRange(0, static_cast<int>(std::size(kCostlyTerms)))
    ->Unit(benchmark::kMillisecond);

// A source of 65,536 bytes that compiles: 80 lines of arithmetic over earlier variables with a
// call or two each (as many as the limit on a frame's work lets through), then knobs and states.
std::string big_source() {
    std::string s = "param k 0.5\nstate v0 = 0\n";
    for (int i = 1; i <= 80; ++i)
        s += fmt::format(
            "v{} = v{} * 0.99 + sin(t * {}) * k - (v{} / 3) ^ 2 + min(gate, {}.5) # line {}\n", i,
            i - 1, i % 97, i / 2, i % 7, i);
    for (int i = 1;; ++i) {
        const std::string line = i % 2 ? fmt::format("state w{} = {}.25 # a state\n", i, i)
                                       : fmt::format("param p{} {}.5 0 10 # a knob\n", i, i % 10);
        if (s.size() + line.size() > 65536 - 16) break;
        s += line;
    }
    s += "out = v1";
    s.resize(65536, ' ');
    return s;
}

void compile_bench(benchmark::State& state, const std::string& source, bool compiles) {
    for (auto _ : state) {
        auto program = scriptdsp_compile(source, ScriptMode::Instrument);
        if (program.has_value() != compiles)
            state.SkipWithError(program ? "compiles" : program.error().c_str());
        benchmark::DoNotOptimize(program);
    }
    state.counters["bytes"] = static_cast<double>(source.size());
}

void BM_CompileSixtyFourKiB(benchmark::State& state) {
    compile_bench(state, big_source(), true);
}
BENCHMARK(BM_CompileSixtyFourKiB)->Unit(benchmark::kMillisecond);

// One line of 65,536 bytes of products and sums, compiled whole before its cost refuses it.
void BM_CompileSixtyFourKiBRefused(benchmark::State& state) {
    std::string source = "out = t*t";
    while (source.size() + 4 <= 65536) source += "+t*t";
    compile_bench(state, source, false);
}
BENCHMARK(BM_CompileSixtyFourKiBRefused)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
