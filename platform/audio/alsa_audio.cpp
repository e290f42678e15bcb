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
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.hpp"

namespace zunt::platform {

namespace {

using std::chrono::steady_clock;

void silent_alsa_message(const char*, int, const char*, int, const char*, ...) {}

std::unexpected<std::string> alsa_failure(std::string_view what, int err) {
    return std::unexpected(std::string(what) + ": " + snd_strerror(err));
}

struct PcmCloser {
    void operator()(snd_pcm_t* p) const noexcept { snd_pcm_close(p); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* p) const noexcept { snd_pcm_hw_params_free(p); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

HwParams hw_params_copy(const snd_pcm_hw_params_t* from = nullptr) {
    snd_pcm_hw_params_t* p = nullptr;
    if (snd_pcm_hw_params_malloc(&p) < 0) throw std::bad_alloc();
    if (from) snd_pcm_hw_params_copy(p, from);
    return HwParams(p);
}

struct FormatPair {
    SampleFormat ours;
    snd_pcm_format_t alsa;
};
// ALSA names no 64-bit integer format.
constexpr FormatPair kFormats[] = {
    {SampleFormat::I8, SND_PCM_FORMAT_S8},     {SampleFormat::I16, SND_PCM_FORMAT_S16},
    {SampleFormat::I32, SND_PCM_FORMAT_S32},   {SampleFormat::U8, SND_PCM_FORMAT_U8},
    {SampleFormat::U16, SND_PCM_FORMAT_U16},   {SampleFormat::U32, SND_PCM_FORMAT_U32},
    {SampleFormat::F32, SND_PCM_FORMAT_FLOAT}, {SampleFormat::F64, SND_PCM_FORMAT_FLOAT64},
};

// Channel counts beyond this are not offered: no engine here writes that many.
constexpr unsigned kMaxChannels = 32;

// The ranges of the device: for the channel counts that can win (1, 2, the fewest and the most),
// each format with the span of rates it allows.
std::expected<std::vector<ConfigRange>, std::string> config_ranges(snd_pcm_t* pcm) {
    HwParams any = hw_params_copy();
    if (int e = snd_pcm_hw_params_any(pcm, any.get()); e < 0)
        return alsa_failure("cannot read the device's configurations", e);
    unsigned cmin = 0, cmax = 0;
    snd_pcm_hw_params_get_channels_min(any.get(), &cmin);
    snd_pcm_hw_params_get_channels_max(any.get(), &cmax);
    cmax = std::min(cmax, kMaxChannels);
    std::vector<unsigned> counts;
    for (unsigned c : {cmin, 1u, 2u, cmax}) {
        if (c >= 1 && c >= cmin && c <= cmax && std::ranges::find(counts, c) == counts.end())
            counts.push_back(c);
    }
    std::vector<ConfigRange> out;
    for (unsigned c : counts) {
        HwParams hc = hw_params_copy(any.get());
        if (snd_pcm_hw_params_set_channels(pcm, hc.get(), c) < 0) continue;
        for (const FormatPair& f : kFormats) {
            HwParams hf = hw_params_copy(hc.get());
            if (snd_pcm_hw_params_set_format(pcm, hf.get(), f.alsa) < 0) continue;
            unsigned rmin = 0, rmax = 0;
            int dir = 0;
            snd_pcm_hw_params_get_rate_min(hf.get(), &rmin, &dir);
            snd_pcm_hw_params_get_rate_max(hf.get(), &rmax, &dir);
            out.push_back({static_cast<std::uint16_t>(c), f.ours, rmin, rmax});
        }
    }
    return out;
}

class AlsaStream final : public AudioStream {
  public:
    AlsaStream(Pcm pcm, StreamConfig config, snd_pcm_uframes_t period,
               std::shared_ptr<OutputSink> sink)
        : pcm_(std::move(pcm)), config_(config), period_(period), sink_(std::move(sink)) {
        thread_ = std::thread([this] { run(); });
    }
    ~AlsaStream() override {
        {
            std::lock_guard<std::mutex> lock(stop_mutex_);
            stop_ = true;
        }
        stop_wake_.notify_all();
        thread_.join();
        snd_pcm_drop(pcm_.get());
    }

  private:
    static constexpr auto kLead = std::chrono::milliseconds(100);

    bool stopping() {
        std::lock_guard<std::mutex> lock(stop_mutex_);
        return stop_;
    }

    void run() {
        pthread_setname_np(pthread_self(), "zunt-audio");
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
        steady_clock::time_point anchor = steady_clock::now();
        std::uint64_t frames_since_anchor = 0;
        while (!stopping()) {
            const auto ahead = std::chrono::duration<double>(
                                   static_cast<double>(frames_since_anchor) / config_.rate) -
                               (steady_clock::now() - anchor);
            if (ahead > kLead) {
                // Waits out the lead, or less when the stream is dropped meanwhile.
                std::unique_lock<std::mutex> lock(stop_mutex_);
                stop_wake_.wait_for(lock,
                                    std::min<std::chrono::duration<double>>(ahead - kLead, kLead),
                                    [this] { return stop_; });
                continue;
            }
            sink_->fill(std::span<Sample>(block), config_.channels);
            snd_pcm_uframes_t done = 0;
            while (done < period_) {
                if (stopping()) return;
                const snd_pcm_sframes_t n = snd_pcm_writei(
                    pcm_.get(), block.data() + done * config_.channels, period_ - done);
                if (n >= 0) {
                    done += static_cast<snd_pcm_uframes_t>(n);
                    continue;
                }
                int err = static_cast<int>(n);
                if (err == -EAGAIN) {
                    // The device makes us wait: it keeps time itself.
                    anchor = steady_clock::now();
                    frames_since_anchor = 0;
                    err = snd_pcm_wait(pcm_.get(), 50);
                    if (err >= 0) continue;
                }
                if (int r = snd_pcm_recover(pcm_.get(), err, 1); r < 0) {
                    sink_->error(snd_strerror(r));
                    return;
                }
            }
            frames_since_anchor += period_;
        }
    }

    Pcm pcm_;
    StreamConfig config_;
    snd_pcm_uframes_t period_;
    std::shared_ptr<OutputSink> sink_;
    std::mutex stop_mutex_;
    std::condition_variable stop_wake_;
    bool stop_ = false;  // under stop_mutex_
    std::thread thread_;
};

class AlsaOutputDevice final : public OutputDevice {
  public:
    explicit AlsaOutputDevice(Pcm pcm) : pcm_(std::move(pcm)) {}

    std::expected<StreamConfig, std::string> default_config() override {
        auto ranges = config_ranges(pcm_.get());
        if (!ranges) return std::unexpected(std::move(ranges.error()));
        if (auto best = platform::default_config(*ranges)) return *best;
        return std::unexpected("the device offers no output configuration");
    }

    std::expected<std::unique_ptr<AudioStream>, std::string> start(
        const StreamConfig& config, std::shared_ptr<OutputSink> sink) override {
        Pcm pcm = std::move(pcm_);
        if (!pcm) return std::unexpected("the device is already streaming");
        snd_pcm_t* p = pcm.get();
        HwParams hw = hw_params_copy();
        int e = snd_pcm_hw_params_any(p, hw.get());
        const snd_pcm_format_t format =
            config.format == SampleFormat::F32 ? SND_PCM_FORMAT_FLOAT : SND_PCM_FORMAT_S16;
        if (e >= 0) e = snd_pcm_hw_params_set_access(p, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED);
        if (e >= 0) e = snd_pcm_hw_params_set_format(p, hw.get(), format);
        if (e >= 0) e = snd_pcm_hw_params_set_channels(p, hw.get(), config.channels);
        if (e >= 0) e = snd_pcm_hw_params_set_rate(p, hw.get(), config.rate, 0);
        if (e < 0) return alsa_failure("the device refuses the configuration", e);
        // Blocks of about 10 ms, four to the buffer: a builtin waits at most one block for the
        // engine, and the device holds enough to ride out a slow block.
        snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(64, config.rate / 100);
        snd_pcm_uframes_t buffer = period * 4;
        int dir = 0;
        snd_pcm_hw_params_set_period_size_near(p, hw.get(), &period, &dir);
        snd_pcm_hw_params_set_buffer_size_near(p, hw.get(), &buffer);
        if (e = snd_pcm_hw_params(p, hw.get()); e < 0)
            return alsa_failure("cannot configure the device", e);
        snd_pcm_hw_params_get_period_size(hw.get(), &period, &dir);
        snd_pcm_hw_params_get_buffer_size(hw.get(), &buffer);
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        e = snd_pcm_sw_params_current(p, sw);
        if (e >= 0) e = snd_pcm_sw_params_set_avail_min(p, sw, period);
        if (e >= 0) e = snd_pcm_sw_params_set_start_threshold(p, sw, buffer);
        if (e >= 0) e = snd_pcm_sw_params(p, sw);
        if (e < 0) return alsa_failure("cannot configure the device", e);
        return std::make_unique<AlsaStream>(std::move(pcm), config, period, std::move(sink));
    }

  private:
    Pcm pcm_;
};

class AlsaAudio final : public AudioSystem {
  public:
    std::expected<std::unique_ptr<OutputDevice>, std::string> default_output() override {
        snd_pcm_t* p = nullptr;
        const int e = snd_pcm_open(&p, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (e == -ENOENT || e == -ENODEV || e == -ENXIO)
            return std::unexpected(std::string(kNoDefaultOutput));
        if (e < 0) return alsa_failure("cannot open the default audio output", e);
        return std::make_unique<AlsaOutputDevice>(Pcm(p));
    }
};

}  // namespace

AudioSystem& alsa_audio() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(silent_alsa_message); });
    static AlsaAudio system;
    return system;
}

}  // namespace zunt::platform
