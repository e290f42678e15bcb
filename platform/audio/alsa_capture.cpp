// The ALSA layer for capture: devices found through ALSA's name hints, their capture ranges, and
// an input stream whose own thread reads blocks of about 10 ms and hands them to the sink.
//
// Devices are opened without blocking and stay so: the thread reads whatever the device holds, up
// to its whole buffer (reading less than a converting plugin has taken from its slave loses the
// rest), and waits for more with `snd_pcm_wait` and a timeout, so a stop request is seen within a
// few tens of milliseconds even when the device stalls. A device that never makes the thread wait
// (ALSA's null device, or its file device reading a recording) is held to the clock: no block is
// handed on before its time has passed, so a recording is heard at its own pace and the thread does
// not spin a core.
//
// Discovery opens each hinted device for capture only to read its ranges and closes it again:
// holding a hardware device open would make "default", which usually shares that hardware, fail
// as busy. A device is opened for good when it is first asked for its ranges to build a stream.
#include <alsa/asoundlib.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio/alsa_pcm.hpp"
#include "platform/audio/capture_device.hpp"

namespace zunt::platform {

namespace {

using namespace alsa;

// The layer's text for an ALSA error code.
std::string capture_failure_text(int err) {
    switch (-err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case EBUSY: return std::string(kDeviceNotAvailable);
        case EINVAL: return std::string(kInvalidArgument);
        default: return std::string(kBackendSpecific) + snd_strerror(err);
    }
}

std::unexpected<std::string> capture_failure(int err) {
    return std::unexpected(capture_failure_text(err));
}

class AlsaCaptureStream final : public CaptureStream {
  public:
    AlsaCaptureStream(Pcm pcm, StreamConfig config, snd_pcm_uframes_t buffer,
                      std::shared_ptr<CaptureSink> sink)
        : pcm_(std::move(pcm)), config_(config), buffer_(buffer), sink_(std::move(sink)) {}

    ~AlsaCaptureStream() override {
        if (thread_.joinable()) {
            stop_.stop();
            thread_.join();
        }
        snd_pcm_drop(pcm_.get());
    }

    std::expected<void, std::string> start() override {
        if (thread_.joinable()) return {};
        if (int e = snd_pcm_start(pcm_.get()); e < 0) return capture_failure(e);
        thread_ = std::thread([this] { run(); });
        return {};
    }

  private:
    void run() {
        pthread_setname_np(pthread_self(), "zunt-mic");
        const std::size_t frame_bytes =
            static_cast<std::size_t>(snd_pcm_frames_to_bytes(pcm_.get(), 1));
        std::vector<std::byte> block(buffer_ * frame_bytes);
        ClockHold hold(config_.rate);
        while (!stop_.stopping()) {
            const snd_pcm_sframes_t n = snd_pcm_readi(pcm_.get(), block.data(), buffer_);
            if (n > 0) {
                sink_->data(
                    {config_.format, block.data(), static_cast<std::size_t>(n) * config_.channels});
                hold.moved(static_cast<std::uint64_t>(n));
            }
            if (n >= 0) {
                // Data without waiting: no faster than the clock.
                const auto ahead = hold.ahead();
                if (ahead.count() > 0) stop_.wait_for(ahead);
                if (n == 0 && ahead.count() <= 0) stop_.wait_for(std::chrono::milliseconds(5));
                continue;
            }
            if (int r = wait_or_recover(pcm_.get(), static_cast<int>(n), hold); r < 0) {
                sink_->error(capture_failure_text(r));
                return;
            }
        }
    }

    Pcm pcm_;
    StreamConfig config_;
    snd_pcm_uframes_t buffer_;  // frames the device holds, the most one read takes
    std::shared_ptr<CaptureSink> sink_;
    StopFlag stop_;
    std::thread thread_;
};

class AlsaCaptureDevice final : public CaptureDevice {
  public:
    explicit AlsaCaptureDevice(std::string name) : name_(std::move(name)) {}

    const std::string& name() const override { return name_; }

    std::expected<std::vector<ConfigRange>, std::string> capture_ranges() override {
        if (auto opened = open(); !opened) return std::unexpected(std::move(opened.error()));
        auto ranges = config_ranges(pcm_.get());
        if (!ranges) return capture_failure(ranges.error());
        return std::move(*ranges);
    }

    std::expected<std::unique_ptr<CaptureStream>, std::string> build_input(
        const StreamConfig& config, std::shared_ptr<CaptureSink> sink) override {
        if (auto opened = open(); !opened) return std::unexpected(std::move(opened.error()));
        Pcm pcm = std::move(pcm_);
        snd_pcm_t* p = pcm.get();
        HwParams hw = hw_params_copy();
        if (int e = snd_pcm_hw_params_any(p, hw.get()); e < 0) return capture_failure(e);
        const snd_pcm_format_t format = alsa_format(config.format);
        if (format == SND_PCM_FORMAT_UNKNOWN ||
            snd_pcm_hw_params_set_access(p, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
            snd_pcm_hw_params_set_format(p, hw.get(), format) < 0 ||
            snd_pcm_hw_params_set_channels(p, hw.get(), config.channels) < 0 ||
            snd_pcm_hw_params_set_rate(p, hw.get(), config.rate, 0) < 0)
            return std::unexpected(std::string(kStreamConfigNotSupported));
        // Blocks of about 10 ms, four to the buffer.
        snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(64, config.rate / 100);
        snd_pcm_uframes_t buffer = period * 4;
        int dir = 0;
        snd_pcm_hw_params_set_period_size_near(p, hw.get(), &period, &dir);
        snd_pcm_hw_params_set_buffer_size_near(p, hw.get(), &buffer);
        if (int e = snd_pcm_hw_params(p, hw.get()); e < 0) return capture_failure(e);
        snd_pcm_hw_params_get_period_size(hw.get(), &period, &dir);
        snd_pcm_hw_params_get_buffer_size(hw.get(), &buffer);
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        int e = snd_pcm_sw_params_current(p, sw);
        if (e >= 0) e = snd_pcm_sw_params_set_avail_min(p, sw, period);
        if (e >= 0) e = snd_pcm_sw_params(p, sw);
        if (e < 0) return capture_failure(e);
        return std::make_unique<AlsaCaptureStream>(std::move(pcm), config, buffer, std::move(sink));
    }

  private:
    std::expected<void, std::string> open() {
        if (pcm_) return {};
        if (spent_) return std::unexpected(std::string(kDeviceNotAvailable));
        snd_pcm_t* p = nullptr;
        if (int e = snd_pcm_open(&p, name_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
            e < 0)
            return capture_failure(e);
        pcm_.reset(p);
        spent_ = true;
        return {};
    }

    std::string name_;
    Pcm pcm_;             // open from the first question until a stream takes it
    bool spent_ = false;  // opened once already: a device builds one stream
};

// Whether the named device opens for capture and reports a capture range.
bool captures(const char* name) {
    snd_pcm_t* p = nullptr;
    if (snd_pcm_open(&p, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return false;
    Pcm pcm(p);
    auto ranges = config_ranges(p);
    return ranges && !ranges->empty();
}

class AlsaCapture final : public CaptureSystem {
  public:
    std::expected<std::vector<std::unique_ptr<CaptureDevice>>, std::string> capture_devices()
        override {
        void** hints = nullptr;
        if (int e = snd_device_name_hint(-1, "pcm", &hints); e < 0) return capture_failure(e);
        std::vector<std::unique_ptr<CaptureDevice>> out;
        for (void** h = hints; *h; ++h) {
            char* name = snd_device_name_get_hint(*h, "NAME");
            if (!name) continue;
            const std::string text(name);
            std::free(name);
            if (text == "null" || !captures(text.c_str())) continue;
            out.push_back(std::make_unique<AlsaCaptureDevice>(text));
        }
        snd_device_name_free_hint(hints);
        return out;
    }

    std::unique_ptr<CaptureDevice> default_capture() override {
        return std::make_unique<AlsaCaptureDevice>(std::string(kDefaultCaptureName));
    }
};

}  // namespace

std::expected<StreamConfig, std::string> default_capture_config(CaptureDevice& device) {
    auto ranges = device.capture_ranges();
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    if (auto best = default_config(*ranges)) return *best;
    return std::unexpected(std::string(kStreamTypeNotSupported));
}

CaptureSystem& alsa_capture() {
    alsa::silence_alsa_messages();
    static AlsaCapture system;
    return system;
}

}  // namespace zunt::platform
