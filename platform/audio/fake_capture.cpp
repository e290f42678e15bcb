// The in-memory capture system of the tests.
#include "platform/audio/fake_capture.hpp"

namespace zunt::platform {

// Plays the capture side of the sound system in memory, with the test supplying the blocks. Each
// successful build_input appends a Link to a list shared by the fake and its devices, and start
// marks that Link as started. feed and fail_stream search the list from its end for a started Link
// and call its sink directly. Links stay in the list after their streams are dropped; an empty
// sink is what tells a dropped stream from a live one.
struct FakeCapture::Link {
    std::string device;
    StreamConfig config;
    std::shared_ptr<CaptureSink> sink;  // reset when the stream is dropped
    bool started = false;
};

namespace {

class FakeInputStream final : public CaptureStream {
  public:
    FakeInputStream(std::shared_ptr<FakeCapture::Link> link, std::optional<std::string> start_error)
        : link_(std::move(link)), start_error_(std::move(start_error)) {}
    ~FakeInputStream() override { link_->sink.reset(); }

    std::expected<void, std::string> start() override {
        // A refused start leaves the Link unstarted, so feed passes over it and live_streams does
        // not count it.
        if (start_error_) return std::unexpected(*start_error_);
        link_->started = true;
        return {};
    }

  private:
    std::shared_ptr<FakeCapture::Link> link_;
    std::optional<std::string> start_error_;
};

// Holds its own copy of the device description, so later edits to the fake's list do not reach it,
// but refers to the fake's `asked` and `links_`, so the fake must outlive it.
class FakeInputDevice final : public CaptureDevice {
  public:
    FakeInputDevice(FakeCaptureDevice device, std::vector<std::string>& asked,
                    std::vector<std::shared_ptr<FakeCapture::Link>>& links)
        : device_(std::move(device)), asked_(asked), links_(links) {}

    const std::string& name() const override { return device_.name; }

    std::expected<std::vector<ConfigRange>, std::string> capture_ranges() override {
        // Recorded before the error check, so a failing query shows up in `asked` too.
        asked_.push_back(device_.name);
        if (device_.ranges_error) return std::unexpected(*device_.ranges_error);
        return device_.ranges;
    }

    std::expected<std::unique_ptr<CaptureStream>, std::string> build_input(
        const StreamConfig& config, std::shared_ptr<CaptureSink> sink) override {
        if (device_.build_error) return std::unexpected(*device_.build_error);
        // The device is busy while a stream of the same name still has its sink, even one that was
        // never started. Dropping that stream frees the name again.
        if (device_.one_opener)
            for (const auto& l : links_)
                if (l->device == device_.name && l->sink)
                    return std::unexpected(std::string(kDeviceNotAvailable));
        links_.push_back(std::make_shared<FakeCapture::Link>(
            FakeCapture::Link{device_.name, config, std::move(sink), false}));
        return std::make_unique<FakeInputStream>(links_.back(), device_.start_error);
    }

  private:
    FakeCaptureDevice device_;
    std::vector<std::string>& asked_;
    std::vector<std::shared_ptr<FakeCapture::Link>>& links_;
};

}  // namespace

FakeCapture::FakeCapture()
    : default_device(FakeCaptureDevice{std::string(kDefaultCaptureName),
                                       {{2, SampleFormat::F32, 8000, 96000}},
                                       std::nullopt,
                                       std::nullopt,
                                       std::nullopt,
                                       false}) {}

std::expected<std::vector<std::unique_ptr<CaptureDevice>>, std::string>
FakeCapture::capture_devices() {
    if (discovery_error) return std::unexpected(*discovery_error);
    std::vector<std::unique_ptr<CaptureDevice>> out;
    for (const FakeCaptureDevice& d : devices)
        if (!d.ranges_error && !d.ranges.empty())
            out.push_back(std::make_unique<FakeInputDevice>(d, asked, links_));
    return out;
}

std::unique_ptr<CaptureDevice> FakeCapture::default_capture() {
    if (!default_device) return nullptr;
    return std::make_unique<FakeInputDevice>(*default_device, asked, links_);
}

std::size_t FakeCapture::live_streams() const {
    std::size_t n = 0;
    // Adds 1 for a stream that was started and still has its sink; built but unstarted streams and
    // dropped ones add 0.
    for (const auto& l : links_) n += l->started && l->sink;
    return n;
}

std::optional<StreamConfig> FakeCapture::started() const {
    // Newest means last built, not last started: if A is built before B and started after it, B's
    // configuration is returned.
    for (auto it = links_.rbegin(); it != links_.rend(); ++it)
        if ((*it)->started) return (*it)->config;
    return std::nullopt;
}

bool FakeCapture::feed(const void* data, std::size_t samples) {
    for (auto it = links_.rbegin(); it != links_.rend(); ++it) {
        if (!(*it)->started) continue;
        // The newest started stream decides alone. If it has been dropped the block is refused,
        // even when an older stream is still live.
        if (!(*it)->sink) return false;
        (*it)->sink->data({(*it)->config.format, data, samples});
        return true;
    }
    return false;
}

void FakeCapture::fail_stream(std::string_view text) {
    for (auto it = links_.rbegin(); it != links_.rend(); ++it) {
        if (!(*it)->started) continue;
        // As in feed, a dropped newest stream ends the search: the text goes nowhere rather than
        // to an older sink.
        if ((*it)->sink) (*it)->sink->error(text);
        return;
    }
}

}  // namespace zunt::platform
