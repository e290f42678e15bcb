#pragma once
// Public interface: an in-memory sound system for tests. Its default output device reports the
// configuration ranges a test gives it (or is missing); a started stream has no thread: the test
// pulls blocks from the sink when it wants them, exactly as the device's thread would.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_device.hpp"

namespace zunt::platform {

class FakeAudio final : public AudioSystem {
  public:
    FakeAudio();  // a device of two float channels at 8,000..96,000 Hz

    // The device's ranges; without a value there is no default output device.
    std::optional<std::vector<ConfigRange>> ranges;
    // When set, starting a stream fails with this text.
    std::optional<std::string> start_error;
    // The device's name; other names are not found.
    std::string name = "fake";
    // When set, the device's default configuration fails with this text.
    std::optional<std::string> default_error;
    // When set, starting a stream with a fixed block size fails with this text.
    std::optional<std::string> fixed_block_error;
    // Streams started so far.
    int starts = 0;

    std::expected<std::unique_ptr<OutputDevice>, std::string> default_output() override;
    std::vector<std::string> output_names() override;
    std::expected<std::unique_ptr<OutputDevice>, std::string> open_output(
        std::string_view name) override;

    // The configuration of the last stream started; none before the first.
    std::optional<StreamConfig> started() const;
    // Asks the last stream's sink for `frames` frames, as floats (a 16-bit stream's samples are
    // given as they were written, converted to float unscaled). Empty once the stream is dropped.
    std::vector<float> pull(std::size_t frames);
    // Reports `text` to the last stream's sink, as the device's thread does on an error it
    // cannot recover from.
    void fail_stream(std::string_view text);
    // Tells the last stream's sink that the device ran out of samples, as the device's thread
    // does before it recovers.
    void underrun_stream();

    struct Link;  // shared by the fake and its streams

  private:
    std::shared_ptr<Link> link_;
};

}  // namespace zunt::platform
