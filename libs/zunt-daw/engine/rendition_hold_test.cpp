// An offline render plays every clip's stretched audio whatever state its rendition is in when
// the render starts (none asked for, pending, being computed by a worker or by a thread that then
// gives up, stopped, stored), so a render at once equals a render later; it waits on the
// rendition alone, never on the engine lock, stops waiting when cancelled, holds its renditions
// past the cache's cap, and plays unprocessed audio with a message beyond its budget.
#include "zunt/daw/rendition_hold.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "zunt/daw/project_load.hpp"
#include "zunt/daw/stretch_workers.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/daw/time_stretch.hpp"

namespace zunt::daw {
// Named, not anonymous: the unity build puts this file beside other render tests.
namespace rendition_hold_test {

constexpr float kRate = 48000.0f;
constexpr RenditionKey kKey{300, 833};  // pitch 3, warp 100 at 120 bpm

// Three seconds of a chord whose notes swell and fade, so that a shifted copy differs from the
// file at every frame.
std::shared_ptr<SharedAudio> chord_audio(std::size_t frames = 3 * 48000) {
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double v = 0.3 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * t)) +
                         0.2 * std::sin(2 * M_PI * 331 * t) + 0.1 * std::sin(2 * M_PI * 497 * t);
        s[2 * i] = static_cast<float>(v);
        s[2 * i + 1] = static_cast<float>(0.8 * v);
    }
    auto audio = testing::audio_of(std::move(s), 48000);
    audio->name = "chord";
    return audio;
}

Clip audio_clip(const std::shared_ptr<SharedAudio>& audio, double start, float pitch, float warp) {
    Clip clip = clip_new("chord", start, 6);
    clip.content = AudioContent{.pitch = pitch, .warp = warp, .audio = audio};
    return clip;
}

// An engine of one audio track with the clip at beat 0, pitch 3, warp 100, at 120 bpm.
std::unique_ptr<DawEngine> clip_engine(const std::shared_ptr<SharedAudio>& audio) {
    auto engine = testing::plain_engine(kRate);
    engine->project.bpm = 120;
    engine->project.tracks.push_back(track_new("audio", TrackKind::Audio, 0, nullptr));
    engine->project.tracks[0].clips.push_back(audio_clip(audio, 0, 3, 100));
    return engine;
}

std::vector<float> render(DawEngine& engine, const std::atomic<bool>* cancel = nullptr) {
    OfflineRender job;
    job.end = 6;
    job.tail = 0;
    job.cancel = cancel;
    auto out = engine_render_offline(engine, job);
    return out ? *out : std::vector<float>{};
}

double rms_difference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size() || a.empty()) return INFINITY;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double{a[i]} - b[i]) * (double{a[i]} - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// The render with the rendition stored beforehand.
std::vector<float> reference() {
    auto audio = chord_audio();
    store_rendition(audio->renditions, kKey,
                    rendition_of(*audio, render_rendition(audio->samples, kKey)));
    auto engine = clip_engine(audio);
    return render(*engine);
}

// Stands in for a worker that took `key` and computes it on a thread of its own, storing it after
// `delay`, or giving it back without storing when `give_up`.
std::thread busy_worker(const std::shared_ptr<SharedAudio>& audio, std::chrono::milliseconds delay,
                        bool give_up) {
    {
        std::lock_guard lock(audio->rendition_mutex);
        audio->renditions.computing.push_back(kKey);
    }
    return std::thread([audio, delay, give_up] {
        std::vector<float> samples = render_rendition(audio->samples, kKey);
        std::this_thread::sleep_for(delay);
        std::lock_guard lock(audio->rendition_mutex);
        std::erase(audio->renditions.computing, kKey);
        if (!give_up)
            store_rendition(audio->renditions, kKey, rendition_of(*audio, std::move(samples)));
        audio->rendition_changed.notify_all();
    });
}

TEST(RenditionHold, RenderAtOnceEqualsRenderLaterWhateverTheRenditionsState) {
    const std::vector<float> want = reference();
    {
        // What live playback sounds like without the rendition: the render must not be that.
        auto engine = clip_engine(chord_audio());
        engine->playing = true;
        EXPECT_GT(rms_difference(testing::render_frames(*engine, want.size() / 2), want), 0.05);
    }
    struct Case {
        const char* name;
        std::function<std::thread(const std::shared_ptr<SharedAudio>&, StretchWorkers&)> set_up;
    };
    const Case cases[] = {
        {"never asked for", [](auto&, auto&) { return std::thread(); }},
        {"asked for just now (opened, clip set)",
         [](auto& audio, StretchWorkers& w) {
             w.request(audio, kKey);
             return std::thread();
         }},
        {"pending behind a worker busy elsewhere",
         [](auto& audio, auto&) {
             audio->renditions.pending.push_back(kKey);
             audio->renditions.worker_running = true;
             return std::thread();
         }},
        {"left pending by a stopped worker",
         [](auto& audio, StretchWorkers& w) {
             w.request(audio, kKey);
             w.stop();
             return std::thread();
         }},
        {"being computed",
         [](auto& audio, auto&) {
             return busy_worker(audio, std::chrono::milliseconds(100), false);
         }},
        {"being computed by a thread that gives up",
         [](auto& audio, auto&) {
             return busy_worker(audio, std::chrono::milliseconds(100), true);
         }},
        {"stored",
         [](auto& audio, auto&) {
             store_rendition(audio->renditions, kKey,
                             rendition_of(*audio, render_rendition(audio->samples, kKey)));
             return std::thread();
         }},
    };
    for (const Case& c : cases) {
        auto audio = chord_audio();
        StretchWorkers workers;
        std::thread other = c.set_up(audio, workers);
        auto engine = clip_engine(audio);
        const std::vector<float> at_once = render(*engine);
        if (other.joinable()) other.join();
        workers.wait();
        const std::vector<float> later = render(*engine);
        EXPECT_TRUE(at_once == want)
            << c.name << ": rms difference " << rms_difference(at_once, want);
        EXPECT_TRUE(later == want) << c.name << ": rms difference " << rms_difference(later, want);
        std::lock_guard lock(audio->rendition_mutex);
        EXPECT_TRUE(audio->renditions.renditions.contains(kKey)) << c.name;
        EXPECT_TRUE(audio->renditions.computing.empty()) << c.name;
        EXPECT_TRUE(audio->renditions.holds.empty()) << c.name;  // let go after the render
        // Made by the render, it is no longer asked of a worker.
        EXPECT_TRUE(audio->renditions.pending.empty()) << c.name;
    }
}

TEST(RenditionHold, BounceUnderTheEngineLockWaitsOnlyForTheRendition) {
    auto audio = chord_audio(20 * 48000);  // long enough for the worker to be busy at the start
    auto engine = clip_engine(audio);
    StretchWorkers workers;
    std::vector<std::vector<float>> bounces;
    auto bounce = [&] {
        std::lock_guard lock(engine->lock);  // as the bounce builtin holds it
        std::vector<float> out;
        auto done = engine_render_range(*engine, 0, 6, 0, [&](AudioSource& source) -> Result<void> {
            std::vector<float> piece(4096);
            while (auto n = source.read(piece)) {
                if (*n == 0) break;
                out.insert(out.end(), piece.begin(),
                           piece.begin() + static_cast<std::ptrdiff_t>(*n));
            }
            return {};
        });
        EXPECT_TRUE(done);
        bounces.push_back(std::move(out));
    };
    project_restretch_audio(engine->project, workers);
    bounce();
    workers.wait();
    bounce();
    EXPECT_TRUE(bounces[0] == bounces[1])
        << "rms difference " << rms_difference(bounces[0], bounces[1]);
    EXPECT_EQ(bounces[0].size(), 2u * 3 * 48000);
}

TEST(RenditionHold, CancelEndsTheWaitAndTheComputing) {
    // Waiting on a computation that never ends, and computing a long one taken from pending: both
    // end when the cancel is raised, once the render is at it.
    for (const bool other_computes : {true, false}) {
        auto audio = chord_audio(30 * 48000);
        if (other_computes)
            audio->renditions.computing.push_back(kKey);
        else
            audio->renditions.pending.push_back(kKey);
        auto engine = clip_engine(audio);
        std::atomic<bool> cancel{false};
        std::atomic<bool> returned{false};
        std::thread canceller([&] {
            while (!returned.load()) {
                {
                    std::lock_guard lock(audio->rendition_mutex);
                    if (audio->renditions.pending.empty()) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            cancel.store(true);
        });
        OfflineRender job;
        job.end = 6;
        job.cancel = &cancel;
        auto out = engine_render_offline(*engine, job);
        returned.store(true);
        canceller.join();
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), "render cancelled");
        // Nothing half-made is stored; a key taken from pending goes back for the workers.
        EXPECT_FALSE(audio->renditions.renditions.contains(kKey));
        EXPECT_EQ(audio->renditions.pending.size(), other_computes ? 0u : 1u);
        EXPECT_TRUE(audio->renditions.holds.empty());
    }
}

TEST(RenditionHold, BeyondTheBudgetTheClipPlaysUnprocessedWithAMessage) {
    auto audio = chord_audio();
    auto engine = clip_engine(audio);
    engine->project.tracks[0].clips.push_back(audio_clip(audio, 6, 0, 100));  // key (0, 833)
    const std::size_t one = audio->samples.size() * 833 / 1000 + 2;
    RenditionHold hold = hold_offline_renditions(engine->project, 0, 12, nullptr, one + one / 2);
    EXPECT_EQ(hold.held(), 1u);
    ASSERT_EQ(hold.problems().size(), 1u);
    EXPECT_EQ(
        hold.problems()[0],
        "chord: pitch 0 cents, time 833 per mille plays unprocessed: the render holds at most "
        "1 MiB of stretched audio");
    EXPECT_TRUE(audio->renditions.renditions.contains(kKey));
    EXPECT_FALSE(audio->renditions.renditions.contains({0, 833}));
}

TEST(RenditionHold, TakesEachRenditionTheArrangementPlaysOnce) {
    auto a = chord_audio(8192);
    auto b = chord_audio(8192);
    Project project;
    project.bpm = 120;
    project.tracks.resize(2);
    project.tracks[0].clips = {audio_clip(a, 0, 3, 100), audio_clip(a, 6, 3, 100),  // one key
                               audio_clip(a, 12, -2, 0),                            // (-200, 1000)
                               audio_clip(b, 0, 0, 0)};                             // plays as is
    Clip early = audio_clip(b, 0, 3, 100);
    early.length = 2;                                             // ends before the render starts
    project.tracks[1].clips = {early, Clip{}};                    // and a note clip
    project.tracks[1].session_clips = {audio_clip(b, 0, 12, 0)};  // the launcher is silent
    RenditionHold hold = hold_offline_renditions(project, 3, INFINITY, nullptr);
    EXPECT_EQ(hold.held(), 2u);
    EXPECT_TRUE(hold.problems().empty());
    EXPECT_EQ(a->renditions.holds,
              (std::map<RenditionKey, std::size_t>{{kKey, 1}, {{-200, 1000}, 1}}));
    EXPECT_TRUE(b->renditions.renditions.empty());
    RenditionHold moved = std::move(hold);
    hold = RenditionHold();
    EXPECT_EQ(a->renditions.holds.size(), 2u);  // a hold moved on is let go once
    moved.release();
    EXPECT_TRUE(a->renditions.holds.empty());
}

TEST(RenditionHold, HeldRenditionsOutlastTheCapUntilLetGo) {
    auto audio = chord_audio(4096);
    Project project;
    project.bpm = 120;
    project.tracks.resize(1);
    project.tracks[0].clips = {audio_clip(audio, 0, 3, 100)};
    RenditionHold hold = hold_offline_renditions(project, 0, INFINITY, nullptr);
    // Nine newer renditions, as edits during a long background render would ask for, push out
    // the others.
    for (std::int32_t i = 1; i <= 9; ++i)
        store_rendition(audio->renditions, {0, 1000 + i}, rendition_of(*audio, {}));
    EXPECT_TRUE(audio->renditions.renditions.contains(kKey));
    EXPECT_FALSE(audio->renditions.renditions.contains({0, 1002}));
    EXPECT_EQ(audio->renditions.renditions.size(), 8u);
    hold.release();

    // A render of nine pitches holds all nine; the cache is back at its cap once they are let go,
    // the oldest gone.
    project.tracks[0].clips.clear();
    for (int semitones = 1; semitones <= 9; ++semitones)
        project.tracks[0].clips.push_back(
            audio_clip(audio, semitones, static_cast<float>(semitones), 0));
    hold = hold_offline_renditions(project, 0, INFINITY, nullptr);
    EXPECT_EQ(hold.held(), 9u);
    store_rendition(audio->renditions, {0, 1010}, rendition_of(*audio, {}));
    EXPECT_EQ(audio->renditions.renditions.size(), 10u);  // the newest stays
    hold.release();
    EXPECT_EQ(audio->renditions.renditions.size(), 8u);
    EXPECT_EQ(audio->renditions.order.size(), 8u);
    EXPECT_FALSE(audio->renditions.renditions.contains({100, 1000}));
    EXPECT_FALSE(audio->renditions.renditions.contains({200, 1000}));
    EXPECT_TRUE(audio->renditions.renditions.contains({0, 1010}));
}

// Two audio tracks, each playing `audio` from beat 0 with the pitch and warp, at 120 bpm.
std::unique_ptr<DawEngine> two_track_engine(const std::shared_ptr<SharedAudio>& audio, float pitch,
                                            float warp) {
    auto engine = testing::plain_engine(kRate);
    engine->project.bpm = 120;
    for (const char* name : {"one", "two"}) {
        engine->project.tracks.push_back(track_new(name, TrackKind::Audio, 0, nullptr));
        engine->project.tracks.back().clips.push_back(audio_clip(audio, 0, pitch, warp));
    }
    return engine;
}

TEST(RenditionHold, ClipsOfOneFileOnManyTracksPlayTheRenditionWhoeverHoldsItsLock) {
    // Two tracks playing one file stretched or shifted, rendered offline (twice) and live with the
    // rendition stored, while another thread keeps the rendition's lock: every render equals the
    // one made with the lock free, to the sample, and differs from the unprocessed file.
    struct Case {
        const char* name;
        float pitch, warp;
        bool live;
    };
    const Case cases[] = {
        {"warp, offline", 0, 100, false},
        {"pitch, offline", 3, 0, false},
        {"warp, live", 0, 100, true},
        {"pitch, live", 3, 0, true},
    };
    for (const Case& c : cases) {
        auto audio = chord_audio();
        const RenditionKey key = rendition_key(c.pitch, c.warp, 120);
        store_rendition(audio->renditions, key,
                        rendition_of(*audio, render_rendition(audio->samples, key)));
        auto engine = two_track_engine(audio, c.pitch, c.warp);
        const auto run = [&] {
            if (!c.live) return render(*engine);
            engine_stop(*engine);
            engine->playing = true;
            return testing::render_frames(*engine, 3 * 48000);
        };
        const std::vector<float> free = run();
        std::vector<float> contended, again;
        {
            testing::RenditionLockHog hog(*audio);
            contended = run();
            again = run();
        }
        EXPECT_TRUE(contended == free) << c.name << ": rms difference "
                                       << rms_difference(contended, free);
        EXPECT_TRUE(again == free) << c.name << ": rms difference " << rms_difference(again, free);
        // The unprocessed file, for scale: what a clip that missed its rendition would play.
        auto raw = two_track_engine(audio, 0, 0);
        EXPECT_GT(rms_difference(render(*raw), free), 0.05) << c.name;
    }
}

TEST(RenditionHold, OnlyClipsSoundingInTheRangeAreHeldAndOneBeyondTheBudgetStaysUnprocessed) {
    // A short clip at beat 0 and long stretched ones far after the range: a render of beats 0-6
    // makes and holds the first clip's rendition alone, within a budget that has room for it
    // only.
    auto audio = chord_audio();
    auto engine = clip_engine(audio);
    engine->project.tracks[0].clips[0] = audio_clip(audio, 0, 0, 100);  // key (0, 833)
    for (const float warp : {110.0f, 130.0f, 150.0f})
        engine->project.tracks[0].clips.push_back(audio_clip(audio, 1000 + warp, 0, warp));
    const std::size_t one = audio->samples.size() * 833 / 1000 + 2;  // as the hold foresees it
    {
        RenditionHold hold = hold_offline_renditions(engine->project, 0, 6, nullptr, one);
        EXPECT_EQ(hold.held(), 1u);
        EXPECT_TRUE(hold.problems().empty());
        std::lock_guard lock(audio->rendition_mutex);
        EXPECT_EQ(audio->renditions.renditions.size(), 1u);
        EXPECT_TRUE(audio->renditions.renditions.contains({0, 833}));
    }

    // With no room even for it, the clip plays unprocessed for the whole render, though the
    // rendition is stored before the render starts and the render says so; the stored one plays
    // when it fits.
    OfflineRender job;
    job.end = 6;
    job.tail = 0;
    const std::size_t stored = audio->renditions.renditions.at({0, 833})->samples.size();
    job.rendition_floats = stored - 1;
    std::vector<float> tight;
    {
        OfflineSource source(*engine, job);
        ASSERT_EQ(source.problems().size(), 1u);
        EXPECT_EQ(source.problems()[0],
                  "chord: pitch 0 cents, time 833 per mille plays unprocessed: the render holds "
                  "at most 0 MiB of stretched audio");
        std::vector<float> piece(4096);
        while (auto n = source.read(piece)) {
            if (*n == 0) break;
            tight.insert(tight.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*n));
        }
    }
    auto raw = clip_engine(audio);
    raw->project.tracks[0].clips[0] = audio_clip(audio, 0, 0, 0);
    EXPECT_TRUE(tight == render(*raw)) << "rms difference " << rms_difference(tight, render(*raw));
    job.rendition_floats = stored;
    const auto roomy = engine_render_offline(*engine, job);
    ASSERT_TRUE(roomy);
    EXPECT_GT(rms_difference(*roomy, tight), 0.05);
}

}  // namespace rendition_hold_test
}  // namespace zunt::daw
