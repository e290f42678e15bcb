// The engine on a sound device: mixing device blocks and opening the default output.
#include "zunt/audio/output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace zunt::audio {

namespace {

// Mixes the shared engine into whatever block the sound device asks for. Opening the output builds
// the engine at the stream's rate and gives the stream a sink that shares it. Each fill then locks
// the engine, and the template below mixes at most kMixChunk frames at a time into stack buffers
// and interleaves them through a sample conversion.
template <class Sample, class Convert>
void write_frames(AudioEngine& e, std::span<Sample> out, std::uint16_t channels,
                  Convert convert) noexcept {
    if (channels == 0) return;
    // Whole frames only: 9 samples for 2 channels give 4 frames, and the ninth sample is left as
    // it was.
    const std::size_t frames = out.size() / channels;
    std::array<float, kMixChunk> left, right;
    for (std::size_t done = 0; done < frames; done += kMixChunk) {
        const std::size_t n = std::min(kMixChunk, frames - done);
        audio_engine_mix_block(e, {left.data(), n}, {right.data(), n});
        Sample* o = out.data() + done * channels;
        for (std::size_t f = 0; f < n; ++f, o += channels) {
            if (channels == 1) {
                // Averaging after the mix keeps a sound panned fully to one side audible, at half
                // its level.
                o[0] = convert((left[f] + right[f]) * 0.5f);
                continue;
            }
            o[0] = convert(left[f]);
            o[1] = convert(right[f]);
            // The mix is stereo, so further channels are set to silence rather than left with old
            // data.
            for (std::uint16_t c = 2; c < channels; ++c) o[c] = convert(0.0f);
        }
    }
}

// Feeds a device stream from the shared engine, one lock per block.
class EngineSink final : public platform::OutputSink {
  public:
    explicit EngineSink(std::shared_ptr<SharedEngine> engine) : engine_(std::move(engine)) {}

    void fill(std::span<float> block, std::uint16_t channels) override {
        engine_->with([&](AudioEngine& e) { audio_output_f32(e, block, channels); });
    }
    void fill(std::span<std::int16_t> block, std::uint16_t channels) override {
        engine_->with([&](AudioEngine& e) { audio_output_i16(e, block, channels); });
    }
    void error(std::string_view text) override { audio_stream_error(text); }

  private:
    std::shared_ptr<SharedEngine> engine_;
};

}  // namespace

void audio_output_f32(AudioEngine& e, std::span<float> out, std::uint16_t channels) noexcept {
    write_frames(e, out, channels, [](float x) { return x; });
}

void audio_output_i16(AudioEngine& e, std::span<std::int16_t> out,
                      std::uint16_t channels) noexcept {
    write_frames(e, out, channels, platform::i16_sample);
}

void audio_stream_error(std::string_view text) {
    fmt::print(stderr, "[zunt-audio] stream error: {}\n", text);
}

std::expected<AudioOutput, std::string> open_audio_output(platform::AudioSystem& system) {
    std::shared_ptr<SharedEngine> engine;
    // The rate is known only once a configuration is chosen, so the engine is made inside this
    // callback and kept by the outer pointer, which shares it with the sink.
    auto stream = platform::start_default_output(system, [&](const platform::StreamConfig& c) {
        engine = std::make_shared<SharedEngine>(c.rate);
        return std::make_shared<EngineSink>(engine);
    });
    if (!stream) return std::unexpected(std::move(stream.error()));
    return AudioOutput{std::move(engine), std::move(*stream)};
}

}  // namespace zunt::audio
