#pragma once
// Public interface: an in-memory capture system for tests. Its devices report the ranges a test
// gives them and fail where the test says; a started stream has no thread: the test plays blocks
// and errors into the sink itself, exactly as the device's thread would.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/capture_device.hpp"

namespace zunt::platform {

struct FakeCaptureDevice {
    std::string name;
    std::vector<ConfigRange> ranges;          // none: no capture configuration
    std::optional<std::string> ranges_error;  // reading the ranges fails with this text
    std::optional<std::string> build_error;   // building a stream fails with this text
    std::optional<std::string> start_error;   // starting a stream fails with this text
    bool one_opener = false;  // building fails (kDeviceNotAvailable) while a stream of it lives
};

class FakeCapture final : public CaptureSystem {
  public:
    FakeCapture();  // no discovered devices; "default" with two float channels at 8,000..96,000 Hz

    // The devices discovery finds, in order; those without ranges (or whose ranges fail) are
    // left out, as the ALSA layer leaves them out.
    std::vector<FakeCaptureDevice> devices;
    // The default device; without a value the system has none.
    std::optional<FakeCaptureDevice> default_device;
    // When set, discovery fails with this text.
    std::optional<std::string> discovery_error;

    std::expected<std::vector<std::unique_ptr<CaptureDevice>>, std::string> capture_devices()
        override;
    std::unique_ptr<CaptureDevice> default_capture() override;

    // The devices asked for their ranges, in order.
    std::vector<std::string> asked;
    // Streams started and not yet dropped.
    std::size_t live_streams() const;
    // The configuration of the last stream started; none before the first.
    std::optional<StreamConfig> started() const;
    // Plays a block of `samples` interleaved samples in the last started stream's format into
    // its sink, if it is still alive; false otherwise.
    bool feed(const void* data, std::size_t samples);
    template <class T>
    bool feed(const std::vector<T>& samples) {
        return feed(samples.data(), samples.size());
    }
    // Reports `text` to the last started stream's sink, as the device's thread does.
    void fail_stream(std::string_view text);

    struct Link;  // shared by the fake and its streams

  private:
    std::vector<std::shared_ptr<Link>> links_;  // every stream built, in order
};

}  // namespace zunt::platform
