// The in-memory sound system of the tests.
#include "platform/audio/fake_audio.hpp"

namespace zunt::platform {

// Stands in for the sound system without a thread or hardware. Starting a device puts the
// configuration and sink into a Link that the fake and the stream both hold; pull, fail_stream and
// underrun_stream then call that sink on the test's own thread. Dropping the stream clears the
// sink but keeps the Link, so started still answers while the sink calls do nothing.
struct FakeAudio::Link {
    StreamConfig config;
    std::shared_ptr<OutputSink> sink;  // reset when the stream is dropped
};

namespace {

class FakeStream final : public AudioStream {
  public:
    explicit FakeStream(std::shared_ptr<FakeAudio::Link> link) : link_(std::move(link)) {}
    // The sink goes even though the fake still holds the Link, which keeps the promise that no
    // sink is called after its stream is gone.
    ~FakeStream() override { link_->sink.reset(); }

  private:
    std::shared_ptr<FakeAudio::Link> link_;
};

class FakeDevice final : public OutputDevice {
  public:
    FakeDevice(FakeAudio& audio, std::shared_ptr<FakeAudio::Link>& link)
        : audio_(audio), link_(link) {}

    std::string name() const override { return audio_.name; }

    std::expected<std::vector<ConfigRange>, std::string> ranges() override {
        // Relies on `ranges` having a value, which default_output and open_output check before
        // they make a device.
        return *audio_.ranges;
    }

    std::expected<StreamConfig, std::string> default_config() override {
        if (audio_.default_error) return std::unexpected(*audio_.default_error);
        if (auto best = platform::default_config(*audio_.ranges)) return *best;
        return std::unexpected("the device offers no output configuration");
    }

    std::expected<std::unique_ptr<AudioStream>, std::string> start(
        const StreamConfig& config, std::shared_ptr<OutputSink> sink) override {
        // Counted before the error checks, so a refused start counts as well.
        ++audio_.starts;
        if (audio_.start_error) return std::unexpected(*audio_.start_error);
        if (audio_.fixed_block_error && config.buffer_frames != 0)
            return std::unexpected(*audio_.fixed_block_error);
        // `link_` is a reference to the fake's own pointer, so this assignment is what makes the
        // new stream visible to pull. An earlier stream keeps its Link alive but can no longer be
        // reached through the fake.
        link_ = std::make_shared<FakeAudio::Link>(FakeAudio::Link{config, std::move(sink)});
        return std::make_unique<FakeStream>(link_);
    }

  private:
    FakeAudio& audio_;
    // Both references point into the fake, which must therefore outlive its devices.
    std::shared_ptr<FakeAudio::Link>& link_;
};

}  // namespace

FakeAudio::FakeAudio() {
    ranges.emplace(1, ConfigRange{2, SampleFormat::F32, 8000, 96000});
}

std::expected<std::unique_ptr<OutputDevice>, std::string> FakeAudio::default_output() {
    if (!ranges) return std::unexpected(std::string(kNoDefaultOutput));
    return std::make_unique<FakeDevice>(*this, link_);
}

std::vector<std::string> FakeAudio::output_names() {
    if (!ranges || ranges->empty()) return {};
    return {name};
}

std::expected<std::unique_ptr<OutputDevice>, std::string> FakeAudio::open_output(
    std::string_view wanted) {
    if (!ranges || wanted != name) return std::unexpected("no audio output of that name");
    return std::make_unique<FakeDevice>(*this, link_);
}

std::optional<StreamConfig> FakeAudio::started() const {
    if (!link_) return std::nullopt;
    return link_->config;
}

std::vector<float> FakeAudio::pull(std::size_t frames) {
    if (!link_ || !link_->sink) return {};
    const std::uint16_t channels = link_->config.channels;
    if (link_->config.format == SampleFormat::F32) {
        // Samples, not frames: 256 frames of two channels make a block of 512.
        std::vector<float> block(frames * channels);
        link_->sink->fill(std::span<float>(block), channels);
        return block;
    }
    std::vector<std::int16_t> block(frames * channels);
    link_->sink->fill(std::span<std::int16_t>(block), channels);
    // Values keep their 16-bit scale: a sample of 16384 comes back as 16384.0, not 0.5.
    return std::vector<float>(block.begin(), block.end());
}

void FakeAudio::fail_stream(std::string_view text) {
    if (link_ && link_->sink) link_->sink->error(text);
}

void FakeAudio::underrun_stream() {
    if (link_ && link_->sink) link_->sink->underrun();
}

}  // namespace zunt::platform
