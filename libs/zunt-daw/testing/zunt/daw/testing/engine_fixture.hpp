#pragma once
// Test helper: building small projects in an engine and rendering them. Tracks hold the test
// instruments; audio is made in memory; renders return the interleaved output.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zunt/daw/engine.hpp"
#include "zunt/daw/testing/test_instruments.hpp"

namespace zunt::daw::testing {

// A value that is not a number, for the checks that refuse one.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Adds a track with `instrument` (may be null) and returns its index.
inline std::size_t add_track(DawEngine& engine, std::unique_ptr<Instrument> instrument) {
    engine.project.tracks.push_back(
        track_new(std::to_string(engine.project.tracks.size()), TrackKind::Instrument, 0,
                  std::move(instrument)));
    return engine.project.tracks.size() - 1;
}

inline SineInstrument* add_sine_track(DawEngine& engine, float gain = 1.0f) {
    auto sine = std::make_unique<SineInstrument>(engine.sample_rate);
    sine->set_param("gain", gain);
    auto* raw = sine.get();
    add_track(engine, std::move(sine));
    return raw;
}

inline ProbeInstrument* add_probe_track(DawEngine& engine) {
    auto probe = std::make_unique<ProbeInstrument>();
    auto* raw = probe.get();
    add_track(engine, std::move(probe));
    return raw;
}

inline ProbeEffect* add_probe_effect(FxChain& chain) {
    auto effect = std::make_unique<ProbeEffect>();
    auto* raw = effect.get();
    chain.push_back(fx_slot_new("Probe", std::move(effect)));
    return raw;
}

inline Note note(std::uint8_t key, double start, double length, float velocity = 1.0f) {
    Note n;
    n.key = key;
    n.start = start;
    n.length = length;
    n.velocity = velocity;
    return n;
}

inline Clip note_clip(double start, double length, std::vector<Note> notes) {
    Clip clip = clip_new("c", start, length);
    clip.content = NoteContent{std::move(notes)};
    return clip;
}

inline std::shared_ptr<SharedAudio> audio_of(std::vector<float> stereo, std::uint32_t rate) {
    auto audio = std::make_shared<SharedAudio>();
    audio->samples = std::move(stereo);
    audio->rate = rate;
    audio->path = "memory.wav";
    audio->name = "memory";
    return audio;
}

// Renders `frames` frames in blocks of up to 256 and returns them interleaved.
inline std::vector<float> render_frames(DawEngine& engine, std::size_t frames) {
    std::vector<float> out(frames * 2, 0.0f);
    for (std::size_t at = 0; at < out.size(); at += 512) {
        const std::size_t n = std::min<std::size_t>(512, out.size() - at);
        engine_render_block(engine, std::span<float>(out).subspan(at, n));
    }
    return out;
}

// The largest magnitude among the samples.
inline float peak(const std::vector<float>& s) {
    float p = 0;
    for (float x : s) p = std::max(p, std::fabs(x));
    return p;
}

// A plain engine: limiter off, master level 1, for tests that read levels exactly.
inline std::unique_ptr<DawEngine> plain_engine(float rate = 48000.0f, std::size_t threads = 1) {
    auto engine = std::make_unique<DawEngine>(rate, threads);
    engine->project.limiter = false;
    engine->project.master_level = 1.0f;
    return engine;
}

// Holds the audio's rendition mutex almost all the time, as a worker storing, another track's
// lookup, a stem worker or the playback thread might at any moment, until the guard goes.
class RenditionLockHog {
  public:
    explicit RenditionLockHog(const SharedAudio& audio)
        : thread_([this, &audio] {
              while (!stop_.load()) {
                  std::lock_guard lock(audio.rendition_mutex);
                  std::this_thread::sleep_for(std::chrono::microseconds(300));
              }
          }) {}
    RenditionLockHog(const RenditionLockHog&) = delete;
    RenditionLockHog& operator=(const RenditionLockHog&) = delete;
    ~RenditionLockHog() {
        stop_.store(true);
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace zunt::daw::testing
