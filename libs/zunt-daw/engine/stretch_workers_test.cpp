#include "zunt/daw/stretch_workers.hpp"

#include <gtest/gtest.h>

#include "zunt/daw/time_stretch.hpp"

namespace zunt::daw {
namespace {

// A stereo audio of `frames` frames of a quiet sawtooth, at 48 kHz.
std::shared_ptr<SharedAudio> silent_audio(std::size_t frames) {
    auto audio = std::make_shared<SharedAudio>();
    audio->name = "take";
    audio->path = "take.wav";
    audio->rate = 48000;
    audio->samples.resize(frames * 2);
    for (std::size_t i = 0; i < audio->samples.size(); ++i)
        audio->samples[i] = static_cast<float>(i / 2 % 200) / 400.0f - 0.25f;
    return audio;
}

std::size_t stored_frames(const SharedAudio& audio, RenditionKey key) {
    std::lock_guard lock(audio.rendition_mutex);
    auto found = audio.renditions.renditions.find(key);
    return found == audio.renditions.renditions.end() ? 0 : found->second->frames();
}

TEST(StretchWorkers, UnityKeyStartsNothingAndPendingKeysAreNotRepeated) {
    auto audio = silent_audio(8192);
    StretchWorkers workers;
    workers.request(audio, {0, 1000});
    EXPECT_TRUE(audio->renditions.pending.empty());
    EXPECT_FALSE(audio->renditions.worker_running);
    // With a worker marked as running, requests only queue.
    audio->renditions.worker_running = true;
    workers.request(audio, {0, 833});
    workers.request(audio, {0, 833});
    workers.request(audio, {1200, 1000});
    EXPECT_EQ(audio->renditions.pending,
              (std::vector<RenditionKey>{{0, 833}, {1200, 1000}}));
    // A key being computed (by a worker or an offline render) is not asked for again.
    audio->renditions.computing.push_back({300, 1000});
    workers.request(audio, {300, 1000});
    EXPECT_EQ(audio->renditions.pending.size(), 2u);
}

TEST(StretchWorkers, ComputesRequestedRenditions) {
    auto audio = silent_audio(48000);
    StretchWorkers workers;
    workers.request(audio, {0, 833});
    workers.request(audio, {1200, 1000});
    workers.request(audio, {0, 833});
    workers.wait();
    EXPECT_EQ(stored_frames(*audio, {0, 833}), 39984u);  // floor(48,000 x 0.833)
    EXPECT_EQ(stored_frames(*audio, {1200, 1000}), 47999u);
    EXPECT_TRUE(audio->renditions.pending.empty());
    EXPECT_FALSE(audio->renditions.worker_running);
    const auto& r = *audio->renditions.renditions.at({0, 833});
    EXPECT_EQ(r.path, "take.wav");
    EXPECT_EQ(r.rate, 48000u);
    EXPECT_TRUE(r.renditions.renditions.empty());
    // A stored key asks for nothing more.
    workers.request(audio, {0, 833});
    EXPECT_TRUE(audio->renditions.pending.empty());
    EXPECT_FALSE(audio->renditions.worker_running);
}

TEST(StretchWorkers, ServesNewestFirstAndSkipsStoredKeys) {
    auto audio = silent_audio(8192);
    audio->renditions.worker_running = true;
    audio->renditions.pending = {{0, 900}, {0, 1100}, {0, 1200}, {0, 1100}};
    store_rendition(audio->renditions, {0, 1200}, std::make_shared<const SharedAudio>());
    std::atomic<bool> stop{false};
    serve_renditions(audio, stop);
    EXPECT_EQ(audio->renditions.order,
              (std::vector<RenditionKey>{{0, 1200}, {0, 1100}, {0, 900}}));
    EXPECT_FALSE(audio->renditions.worker_running);
}

TEST(StretchWorkers, NinthRenditionDropsTheFirst) {
    auto audio = silent_audio(4096);
    StretchWorkers workers;
    for (std::int32_t i = 1; i <= 9; ++i) {
        workers.request(audio, {0, 1000 + 100 * i});
        workers.wait();
    }
    EXPECT_EQ(audio->renditions.renditions.size(), 8u);
    EXPECT_EQ(stored_frames(*audio, {0, 1100}), 0u);
    EXPECT_EQ(stored_frames(*audio, {0, 1900}), static_cast<std::size_t>(4096 * 1.9));
}

TEST(StretchWorkers, StoppingLeavesKeysPendingAndJoins) {
    auto audio = silent_audio(48000 * 60);
    {
        StretchWorkers workers;
        workers.request(audio, {0, 833});
        workers.request(audio, {300, 1000});
        workers.stop();
        // Nothing half-done is stored; the keys wait for the next worker.
        EXPECT_FALSE(audio->renditions.worker_running);
        EXPECT_EQ(audio->renditions.pending.size() + audio->renditions.renditions.size(), 2u);
        workers.request(audio, {0, 833});
        EXPECT_TRUE(audio->renditions.worker_running);
    }  // going out of scope stops and joins the new worker
    EXPECT_FALSE(audio->renditions.worker_running);
    std::atomic<bool> stop{true};
    EXPECT_TRUE(stretch_wsola(silent_audio(8192)->samples, 1.5, &stop).empty());
}

// An audio clip of `audio` with the given pitch and warp.
Clip audio_clip(const std::shared_ptr<SharedAudio>& audio, float pitch, float warp) {
    Clip clip;
    clip.content = AudioContent{.pitch = pitch, .warp = warp, .audio = audio};
    return clip;
}

TEST(StretchWorkers, RestretchAsksForEveryAudioClipAtTheProjectTempo) {
    auto a = silent_audio(4096);
    auto b = silent_audio(4096);
    Project project;
    project.bpm = 120;
    project.tracks.resize(2);
    project.tracks[0].clips.push_back(Clip{});  // a note clip asks for nothing
    project.tracks[0].clips.push_back(audio_clip(a, 0, 100));
    project.tracks[0].clips.push_back(audio_clip(nullptr, 0, 100));  // its file was not found
    project.tracks[1].session_clips.push_back(audio_clip(b, 12, 0));
    project.tracks[1].clips.push_back(audio_clip(b, 0, 1));  // neither warped nor pitched
    StretchWorkers workers;
    project_restretch_audio(project, workers);
    workers.wait();
    EXPECT_EQ(a->renditions.order, (std::vector<RenditionKey>{{0, 833}}));
    EXPECT_EQ(b->renditions.order, (std::vector<RenditionKey>{{1200, 1000}}));
    // A new tempo asks for new ratios; the old rendition stays.
    project.bpm = 150;
    project_restretch_audio(project, workers);
    workers.wait();
    EXPECT_EQ(a->renditions.order, (std::vector<RenditionKey>{{0, 833}, {0, 667}}));
    EXPECT_EQ(b->renditions.order, (std::vector<RenditionKey>{{1200, 1000}}));
}

}  // namespace
}  // namespace zunt::daw
