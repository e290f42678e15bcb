// Choosing the device, building its stream and the stream's data callback.
#include "zunt/mic/open.hpp"

#include <cstdio>

#include "zunt/mic/recorder.hpp"

namespace zunt::mic {

namespace {

using platform::SampleFormat;

// Blocks from the device, on the stream's capture thread alone.
class MicSink final : public platform::CaptureSink {
  public:
    // Takes the capture's shared cells and not the capture itself, so the callback has no
    // reference back to a MicCapture that may be going away.
    MicSink(const MicCapture& capture, std::shared_ptr<MicRecorder> recorder,
            std::uint16_t channels)
        : peak_(capture.peak),
          rms_(capture.rms),
          samples_(capture.samples),
          recorder_(std::move(recorder)),
          channels_(channels) {}

    // Conversion comes first because the window and the recorder both read the same scratch_. The
    // window gets the samples as converted; gain is applied only in the recorder.
    void data(const platform::RawBlock& block) override {
        convert_block(block, scratch_);
        mic_feed_block(*peak_, *rms_, *samples_, scratch_, channels_);
        // A plain capture has no recorder. A channel count of 0 is passed on as 1, the same
        // reading mic_feed_block gives it.
        if (recorder_)
            mic_record_block(*recorder_, scratch_, channels_ == 0 ? std::uint16_t{1} : channels_);
    }

    void error(std::string_view text) override {
        const std::string line = "[zunt-mic] stream error: " + std::string(text) + "\n";
        std::fputs(line.c_str(), stderr);
    }

  private:
    std::vector<float> scratch_;  // cleared and refilled per block, its storage kept
    Shared<float> peak_;
    Shared<float> rms_;
    Shared<std::vector<float>> samples_;
    std::shared_ptr<MicRecorder> recorder_;  // the workstation's, or none
    std::uint16_t channels_;
};

// The data must really hold values of type T, and out must already have block.samples elements.
// The offset is taken off before scaling: the U8 value 255 gives (255 - 128) / 128 = 0.9921875,
// and 0 gives -1.
template <class T>
void convert(const platform::RawBlock& block, std::vector<float>& out, float offset, float scale) {
    const T* in = static_cast<const T*>(block.data);
    for (std::size_t i = 0; i < block.samples; ++i)
        out[i] = (static_cast<float>(in[i]) - offset) * scale;
}

std::unexpected<MicOpenError> stream_failed(std::string text) {
    return std::unexpected(MicOpenError{MicOpenError::Kind::StreamFailed, std::move(text)});
}

}  // namespace

std::string MicOpenError::text() const {
    switch (kind) {
        case Kind::NoDevice: return "no microphone device found";
        case Kind::StreamFailed: return "mic stream error: " + detail;
        case Kind::Unsupported: return "unsupported: " + detail;
    }
    return detail;
}

// Gates both convert_block and mic_build_stream. A format added here also needs its case in
// convert_block, or the buffer would be sized without being filled.
bool converts(SampleFormat f) noexcept {
    switch (f) {
        case SampleFormat::I8:
        case SampleFormat::I16:
        case SampleFormat::I32:
        case SampleFormat::U8:
        case SampleFormat::U16:
        case SampleFormat::F32: return true;
        default: return false;
    }
}

void convert_block(const platform::RawBlock& block, std::vector<float>& out) {
    // A refused format empties the buffer, so samples of an earlier block cannot be taken for this
    // one's.
    out.resize(converts(block.format) ? block.samples : 0);
    // Every scale is a power of two, so the product is the quotient exactly.
    switch (block.format) {
        case SampleFormat::I8: convert<std::int8_t>(block, out, 0, 1.0f / 128); break;
        case SampleFormat::I16: convert<std::int16_t>(block, out, 0, 1.0f / 32768); break;
        case SampleFormat::I32: convert<std::int32_t>(block, out, 0, 1.0f / 2147483648.0f); break;
        case SampleFormat::U8: convert<std::uint8_t>(block, out, 128, 1.0f / 128); break;
        case SampleFormat::U16: convert<std::uint16_t>(block, out, 32768, 1.0f / 32768); break;
        case SampleFormat::F32: convert<float>(block, out, 0, 1); break;
        default: break;
    }
}

// Goes through configuration, format check, build and start, and the first failure ends it. The
// rate and channel count are stored before the stream can deliver a block, so a candidate that
// fails later still leaves its values in the capture until another one overwrites them.
std::expected<std::unique_ptr<platform::CaptureStream>, MicOpenError> mic_build_stream(
    MicCapture& capture, platform::CaptureDevice& device, std::shared_ptr<MicRecorder> sink) {
    auto config = platform::default_capture_config(device);
    if (!config) return stream_failed(std::move(config.error()));
    capture.sample_rate->store(config->rate);
    capture.channels->store(config->channels);
    if (!converts(config->format))
        return std::unexpected(MicOpenError{
            MicOpenError::Kind::Unsupported,
            "input format " + std::string(platform::sample_format_name(config->format))});
    auto stream = device.build_input(
        *config, std::make_shared<MicSink>(capture, std::move(sink), config->channels));
    if (!stream) return stream_failed(std::move(stream.error()));
    // On a failed start the built stream is destroyed on return, so nothing of this candidate
    // stays open.
    if (auto started = (*stream)->start(); !started) return stream_failed(started.error());
    return std::move(*stream);
}

// Candidates are the devices with the requested name, then the system default, then the remaining
// discovered ones; the first that builds and starts is used.
std::expected<void, MicOpenError> mic_start_capture(MicCapture& capture,
                                                    std::shared_ptr<MicRecorder> sink,
                                                    platform::CaptureSystem& system) {
    const std::string default_name(platform::kDefaultCaptureName);
    auto found = system.capture_devices();
    std::vector<std::unique_ptr<platform::CaptureDevice>> discovered;
    // A failed discovery is not fatal: the list stays empty and the default device is still tried.
    if (found) discovered = std::move(*found);
    std::vector<std::unique_ptr<platform::CaptureDevice>> candidates;
    if (capture.device)
        for (auto& d : discovered)
            if (d->name() == *capture.device) candidates.push_back(std::move(d));
    if (auto d = system.default_capture()) candidates.push_back(std::move(d));
    // Entries moved out above are null now, so d is tested before its name is read. With no
    // requested name the last comparison is true for every device and excludes none.
    for (auto& d : discovered)
        if (d && d->name() != default_name && d->name() != capture.device)
            candidates.push_back(std::move(d));
    discovered.clear();  // devices not tried are released here

    std::optional<MicOpenError> last;
    for (auto& device : candidates) {
        // Each attempt gets its own copy of the sink pointer, so a failed candidate does not use
        // up the recorder.
        auto stream = mic_build_stream(capture, *device, sink);
        if (!stream) {
            last = std::move(stream.error());
            // The failed device is released before the next one is tried.
            device.reset();
            continue;
        }
        capture.active_device->store(device->name());
        std::lock_guard<std::mutex> lock(capture.stream.mutex);
        // The new stream has already started here, so an open that fails on every candidate never
        // reaches this line and leaves the earlier stream in place.
        capture.stream.value.reset();
        capture.stream.value = std::move(*stream);
        return {};
    }
    // Only the last candidate's error is reported. With no candidates there is none, and the
    // default-constructed error stands for "no microphone device found".
    return std::unexpected(last.value_or(MicOpenError{}));
}

// Names keep the order of discovery, and a failed discovery gives an empty list, not an error.
std::vector<std::string> mic_list_devices(platform::CaptureSystem& system) {
    std::vector<std::string> names;
    if (auto found = system.capture_devices())
        for (const auto& d : *found) names.push_back(d->name());
    return names;
}

}  // namespace zunt::mic
