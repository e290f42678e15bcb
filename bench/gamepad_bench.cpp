// Gamepads and easing: a pad table's poll with nothing waiting (on the fake and on the system's
// evdev layer) and with 1,000 fake events waiting, and every easing curve evaluated over a sweep of
// times on one core. Goals: under 2 us an empty poll, under 100 us a poll of 1,000 events, at
// least 50 million evaluations a second for each curve. No Debian program does these jobs to
// compare with; a frame at 60 Hz lasts 16.7 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/gamepad/fake_gamepads.hpp"
#include "zunt/gamepad/pad_table.hpp"
#include "zunt/physics/easing.hpp"

namespace {

using namespace zunt;

void BM_PadPollEmptyFake(benchmark::State& state) {
    platform::FakeGamepads fake;
    gamepad::PadTable table(std::move(*fake.open()));
    fake.connect("pad");
    table.poll();
    for (auto _ : state) benchmark::DoNotOptimize(table.poll());
}
BENCHMARK(BM_PadPollEmptyFake);

void BM_PadPollEmptyEvdev(benchmark::State& state) {
    auto handle = platform::evdev_gamepads().open();
    if (!handle) {
        state.SkipWithError("the evdev layer did not start");
        return;
    }
    gamepad::PadTable table(std::move(*handle));
    table.poll();
    for (auto _ : state) benchmark::DoNotOptimize(table.poll());
}
BENCHMARK(BM_PadPollEmptyEvdev);

// 1,000 events of four pads: sticks, triggers, presses and releases.
void BM_PadPoll1000Events(benchmark::State& state) {
    platform::FakeGamepads fake;
    gamepad::PadTable table(std::move(*fake.open()));
    for (int i = 0; i < 4; ++i) fake.connect("pad");
    table.poll();
    for (auto _ : state) {
        state.PauseTiming();
        for (std::uint32_t i = 0; i < 1000; ++i) {
            const std::uint32_t pad = i % 4;
            switch (i % 5) {
                case 0: fake.move(pad, platform::GamepadAxis::LeftX, 0.001f * i); break;
                case 1: fake.move(pad, platform::GamepadAxis::RightY, -0.001f * i); break;
                case 2: fake.move(pad, platform::GamepadAxis::LeftZ, 0.5f); break;
                case 3: fake.press(pad, platform::GamepadButton::South); break;
                default: fake.release(pad, platform::GamepadButton::South); break;
            }
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(table.poll());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PadPoll1000Events);

void BM_EaseCurve(benchmark::State& state) {
    const auto curve = static_cast<physics::EaseCurve>(state.range(0));
    constexpr int kSweep = 1024;
    float sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSweep; ++i)
            sum += physics::ease_eval(curve, static_cast<float>(i) * (1.0f / (kSweep - 1)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSweep);
}
BENCHMARK(BM_EaseCurve)->DenseRange(0, physics::kEaseCurveCount - 1);

}  // namespace

BENCHMARK_MAIN();
