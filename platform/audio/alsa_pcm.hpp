#pragma once
// Inside the ALSA layer: what its output and capture halves share. Owned PCM handles and hardware
// parameter sets, the pairing of our sample formats with ALSA's, and the configuration ranges a
// handle reports (read the same way for playback and capture).

#include <alsa/asoundlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_device.hpp"

namespace zunt::platform::alsa {

struct PcmCloser {
    void operator()(snd_pcm_t* p) const noexcept { snd_pcm_close(p); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* p) const noexcept { snd_pcm_hw_params_free(p); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

// A new parameter set, a copy of `from` when given.
HwParams hw_params_copy(const snd_pcm_hw_params_t* from = nullptr);

// ALSA's format for ours; SND_PCM_FORMAT_UNKNOWN for the 64-bit integers, which ALSA never names.
snd_pcm_format_t alsa_format(SampleFormat f) noexcept;

// The ranges of the device: for the channel counts that can win (1, 2, the fewest and the most),
// each format with the span of rates it allows. The error is ALSA's (negative) code.
std::expected<std::vector<ConfigRange>, int> config_ranges(snd_pcm_t* pcm);

// The stop request of a stream's thread, which the thread polls and waits on.
class StopFlag {
  public:
    void stop();
    bool stopping();
    // Waits `d`, or less when the stop is requested meanwhile.
    void wait_for(std::chrono::duration<double> d);

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;  // under mutex_
};

// Holds a device that never makes its thread wait (ALSA's null and file devices) to the clock:
// the frames moved since the anchor against the time passed since it.
class ClockHold {
  public:
    explicit ClockHold(unsigned rate) : rate_(rate) {}
    void moved(std::uint64_t frames) { frames_ += frames; }
    // How far the frames moved are ahead of the clock (negative when behind).
    std::chrono::duration<double> ahead() const;
    // The device made the thread wait: it keeps time itself, from now on.
    void restart();

  private:
    unsigned rate_;
    std::chrono::steady_clock::time_point anchor_ = std::chrono::steady_clock::now();
    std::uint64_t frames_ = 0;
};

// After a read or write failed with `err`: waits for the device when it asked to (restarting
// the hold), otherwise recovers the stream. 0 to go on; ALSA's code when the stream cannot.
int wait_or_recover(snd_pcm_t* pcm, int err, ClockHold& hold);

// Installs the handler that keeps ALSA's own messages off standard error (once per process).
void silence_alsa_messages();

}  // namespace zunt::platform::alsa
