// The ALSA layer: the default output device, its configuration ranges and a stream that runs on
// a thread of its own.
//
// The device is opened without blocking and stays so: the stream's thread waits for room with
// `snd_pcm_wait` and a timeout, so a stop request is seen within a few tens of milliseconds even
// when the device stalls. A device that never makes the thread wait (ALSA's null and file
// devices take a second of sound in microseconds) is held to the clock with a short lead, so it
// neither spins a core nor writes a file faster than real time.
#include <alsa/asoundlib.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio/alsa_pcm.hpp"
#include "platform/audio/audio_device.hpp"

namespace zunt::platform {

namespace {

using namespace alsa;

std::unexpected<std::string> alsa_failure(std::string_view what, int err) {
    return std::unexpected(std::string(what) + ": " + snd_strerror(err));
}

// Owns the open device and the thread that feeds it. Each round fills one block from the sink and
// writes it whole before the next is asked for. The sink is called on this thread, for sound as
// well as for underruns and errors.
class AlsaStream final : public AudioStream {
  public:
    AlsaStream(Pcm pcm, StreamConfig config, snd_pcm_uframes_t period,
               std::shared_ptr<OutputSink> sink)
        : pcm_(std::move(pcm)), config_(config), period_(period), sink_(std::move(sink)) {
        // Started in the body, once every member is built, because run() uses them at once.
        thread_ = std::thread([this] { run(); });
    }
    ~AlsaStream() override {
        // The order matters: the thread uses pcm_ until it is joined, so the device is touched
        // here only afterwards. The drop discards frames still queued instead of playing them out.
        stop_.stop();
        thread_.join();
        snd_pcm_drop(pcm_.get());
    }

  private:
    // How far the written sound may run ahead of the clock before the thread pauses.
    static constexpr auto kLead = std::chrono::milliseconds(100);

    void run() {
        pthread_setname_np(pthread_self(), "zunt-audio");
        // Frames times channels: 480 stereo frames need 960 samples.
        const std::size_t samples = period_ * config_.channels;
        if (config_.format == SampleFormat::F32) {
            std::vector<float> block(samples);
            loop(block);
        } else {
            std::vector<std::int16_t> block(samples);
            loop(block);
        }
    }

    template <class Sample>
    void loop(std::vector<Sample>& block) {
        ClockHold hold(config_.rate);
        while (!stop_.stopping()) {
            const auto ahead = hold.ahead();
            if (ahead > kLead) {
                // Waits out the lead, or less when the stream is dropped meanwhile.
                stop_.wait_for(std::min<std::chrono::duration<double>>(ahead - kLead, kLead));
                continue;
            }
            sink_->fill(std::span<Sample>(block), config_.channels);
            snd_pcm_uframes_t done = 0;
            // The device may take only part of a block, so the rest is offered again. done counts
            // frames while the block is indexed in samples, hence the factor of channels.
            while (done < period_) {
                if (stop_.stopping()) return;
                const snd_pcm_sframes_t n = snd_pcm_writei(
                    pcm_.get(), block.data() + done * config_.channels, period_ - done);
                if (n >= 0) {
                    done += static_cast<snd_pcm_uframes_t>(n);
                    continue;
                }
                // For playback, -EPIPE means the device ran dry. The sink is told, and the rest of
                // the same block is still written after recovery.
                if (n == -EPIPE) sink_->underrun();
                // Without blocking, a full buffer also comes back as a negative code, so not each
                // one is a failure. Only a negative result from here ends the thread, after the
                // sink has been given the reason.
                if (int r = wait_or_recover(pcm_.get(), static_cast<int>(n), hold); r < 0) {
                    sink_->error(snd_strerror(r));
                    return;
                }
            }
            // Counted only once the whole block is written, so the lead is measured in full
            // blocks.
            hold.moved(period_);
        }
    }

    Pcm pcm_;
    StreamConfig config_;
    snd_pcm_uframes_t period_;
    std::shared_ptr<OutputSink> sink_;
    StopFlag stop_;
    std::thread thread_;
};

// Holds an opened device until start() hands it to a stream. After that pcm_ is empty and only the
// name remains.
class AlsaOutputDevice final : public OutputDevice {
  public:
    AlsaOutputDevice(Pcm pcm, std::string name) : pcm_(std::move(pcm)), name_(std::move(name)) {}

    std::string name() const override { return name_; }

    std::expected<std::vector<ConfigRange>, std::string> ranges() override {
        if (!pcm_) return std::unexpected("the device is already streaming");
        auto ranges = config_ranges(pcm_.get());
        if (!ranges) return alsa_failure("cannot read the device's configurations", ranges.error());
        return std::move(*ranges);
    }

    std::expected<StreamConfig, std::string> default_config() override {
        auto ranges = config_ranges(pcm_.get());
        if (!ranges) return alsa_failure("cannot read the device's configurations", ranges.error());
        if (auto best = platform::default_config(*ranges)) return *best;
        return std::unexpected("the device offers no output configuration");
    }

    std::expected<std::unique_ptr<AudioStream>, std::string> start(
        const StreamConfig& config, std::shared_ptr<OutputSink> sink) override {
        // Moved out before the check, so one device yields at most one stream and a second call
        // finds the handle empty.
        Pcm pcm = std::move(pcm_);
        if (!pcm) return std::unexpected("the device is already streaming");
        snd_pcm_t* p = pcm.get();
        HwParams hw = hw_params_copy();
        // Each step runs only if the one before succeeded, so e keeps the first failure's code for
        // the message.
        int e = snd_pcm_hw_params_any(p, hw.get());
        const snd_pcm_format_t format =
            config.format == SampleFormat::F32 ? SND_PCM_FORMAT_FLOAT : SND_PCM_FORMAT_S16;
        // snd_pcm_writei needs interleaved access, which is also the layout the sink fills.
        if (e >= 0) e = snd_pcm_hw_params_set_access(p, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED);
        if (e >= 0) e = snd_pcm_hw_params_set_format(p, hw.get(), format);
        if (e >= 0) e = snd_pcm_hw_params_set_channels(p, hw.get(), config.channels);
        // The last argument, 0, asks for exactly this rate. The stream can therefore keep using
        // the caller's config unchanged.
        if (e >= 0) e = snd_pcm_hw_params_set_rate(p, hw.get(), config.rate, 0);
        if (e < 0) return alsa_failure("the device refuses the configuration", e);
        // Blocks of about 10 ms, four to the buffer: a builtin waits at most one block for the
        // engine, and the device holds enough to ride out a slow block.
        snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(64, config.rate / 100);
        int dir = 0;
        // A block size set by the caller is taken exactly or refused. Otherwise ALSA may pick the
        // nearest one it supports and writes it back to period.
        if (config.buffer_frames != 0) {
            period = config.buffer_frames;
            if (e = snd_pcm_hw_params_set_period_size(p, hw.get(), period, 0); e < 0)
                return alsa_failure("the device refuses the block size", e);
        } else {
            snd_pcm_hw_params_set_period_size_near(p, hw.get(), &period, &dir);
        }
        snd_pcm_uframes_t buffer = period * 4;
        snd_pcm_hw_params_set_buffer_size_near(p, hw.get(), &buffer);
        if (e = snd_pcm_hw_params(p, hw.get()); e < 0)
            return alsa_failure("cannot configure the device", e);
        // Read back because the sizes above were requests. The stream's block length and both
        // software thresholds below must match what the device really uses.
        snd_pcm_hw_params_get_period_size(hw.get(), &period, &dir);
        snd_pcm_hw_params_get_buffer_size(hw.get(), &buffer);
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        e = snd_pcm_sw_params_current(p, sw);
        // Wakes a waiting thread only when a whole block has room.
        if (e >= 0) e = snd_pcm_sw_params_set_avail_min(p, sw, period);
        // Playback starts by itself once the buffer is full, so the first blocks build a reserve
        // before any sound is heard. With 480-frame blocks and a buffer of 1920, that is after
        // four blocks.
        if (e >= 0) e = snd_pcm_sw_params_set_start_threshold(p, sw, buffer);
        if (e >= 0) e = snd_pcm_sw_params(p, sw);
        if (e < 0) return alsa_failure("cannot configure the device", e);
        return std::make_unique<AlsaStream>(std::move(pcm), config, period, std::move(sink));
    }

  private:
    Pcm pcm_;
    std::string name_;
};

class AlsaAudio final : public AudioSystem {
  public:
    std::expected<std::unique_ptr<OutputDevice>, std::string> default_output() override {
        snd_pcm_t* p = nullptr;
        const int e = snd_pcm_open(&p, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        // These codes mean there is no such device. They get a fixed message, so a caller can tell
        // a machine without sound output from a device that failed to open.
        if (e == -ENOENT || e == -ENODEV || e == -ENXIO)
            return std::unexpected(std::string(kNoDefaultOutput));
        if (e < 0) return alsa_failure("cannot open the default audio output", e);
        return std::make_unique<AlsaOutputDevice>(Pcm(p), "default");
    }

    // Lists only devices that open for playback now and report at least one configuration, so one
    // that is in use elsewhere may be left out. If ALSA gives no hints, the list is empty.
    std::vector<std::string> output_names() override {
        std::vector<std::string> names;
        void** hints = nullptr;
        if (snd_device_name_hint(-1, "pcm", &hints) < 0) return names;
        for (void** h = hints; *h; ++h) {
            char* name = snd_device_name_get_hint(*h, "NAME");
            char* io = snd_device_name_get_hint(*h, "IOID");
            // ALSA leaves IOID out for a device that works in both directions, so a null value
            // counts as output.
            const bool output = io == nullptr || std::string_view(io) == "Output";
            if (name && output && std::string_view(name) != "null") {
                snd_pcm_t* p = nullptr;
                if (snd_pcm_open(&p, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) >= 0) {
                    Pcm pcm(p);
                    auto ranges = config_ranges(p);
                    if (ranges && !ranges->empty()) names.emplace_back(name);
                }
            }
            // The hint strings belong to the caller and either may be null, which free accepts.
            std::free(name);
            std::free(io);
        }
        snd_device_name_free_hint(hints);
        return names;
    }

    std::expected<std::unique_ptr<OutputDevice>, std::string> open_output(
        std::string_view name) override {
        // Copied because a string_view need not end in a null character, which snd_pcm_open
        // requires.
        const std::string text(name);
        snd_pcm_t* p = nullptr;
        const int e = snd_pcm_open(&p, text.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (e < 0) return alsa_failure("cannot open the audio output", e);
        return std::make_unique<AlsaOutputDevice>(Pcm(p), text);
    }
};

}  // namespace

AudioSystem& alsa_audio() {
    // Runs before the system is handed out, so its ALSA calls come after the messages are
    // silenced. The static object is built once, on the first call, and shared by all callers.
    alsa::silence_alsa_messages();
    static AlsaAudio system;
    return system;
}

}  // namespace zunt::platform
