// The music engine on a sound device.
#include "zunt/music/music_output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace zunt::music {

namespace {

// Renders one engine frame for each whole device frame, so the engine's time moves on by
// out.size() / channels frames. Samples left over at the end that don't make up a whole frame are
// neither rendered nor written.
template <class Sample, class Convert>
void write_frames(MusicEngine& e, std::span<Sample> out, std::uint16_t channels,
                  Convert convert) noexcept {
    // With zero channels the pointer below would never advance and the loop would not end.
    if (channels == 0) return;
    for (Sample* o = out.data(); o + channels <= out.data() + out.size(); o += channels) {
        const auto [left, right] = music_render_frame(e);
        o[0] = convert(left);
        // A single channel carries the left side alone, not a mix of both.
        if (channels >= 2) o[1] = convert(right);
        for (std::uint16_t c = 2; c < channels; ++c) o[c] = convert(0.0f);
    }
}

// Holds a share of the engine, so the engine outlives any block the sink is still asked to fill.
class MusicSink final : public platform::OutputSink {
  public:
    explicit MusicSink(std::shared_ptr<SharedMusicEngine> engine) : engine_(std::move(engine)) {}
    void fill(std::span<float> block, std::uint16_t channels) override {
        music_fill_f32(*engine_, block, channels);
    }
    void fill(std::span<std::int16_t> block, std::uint16_t channels) override {
        music_fill_i16(*engine_, block, channels);
    }
    void error(std::string_view text) override {
        fmt::print(stderr, "[zunt-music] stream error: {}\n", text);
    }

  private:
    std::shared_ptr<SharedMusicEngine> engine_;
};

}  // namespace

void music_output_f32(MusicEngine& e, std::span<float> out, std::uint16_t channels) noexcept {
    write_frames(e, out, channels, [](float x) { return x; });
}

void music_output_i16(MusicEngine& e, std::span<std::int16_t> out,
                      std::uint16_t channels) noexcept {
    write_frames(e, out, channels, platform::i16_sample);
}

void music_fill_f32(SharedMusicEngine& se, std::span<float> out, std::uint16_t channels) noexcept {
    // When the engine is busy the whole block is silence and no frame is rendered, so the music is
    // delayed by a block rather than losing a piece.
    if (!se.try_with([&](MusicEngine& e) { music_output_f32(e, out, channels); }))
        std::ranges::fill(out, 0.0f);
}

void music_fill_i16(SharedMusicEngine& se, std::span<std::int16_t> out,
                    std::uint16_t channels) noexcept {
    if (!se.try_with([&](MusicEngine& e) { music_output_i16(e, out, channels); }))
        std::ranges::fill(out, std::int16_t{0});
}

Result<MusicOutput> open_music_output(platform::AudioSystem& system) {
    std::shared_ptr<SharedMusicEngine> engine;
    // The engine is built inside this callback because its rate must be the one chosen for the
    // stream; the outer pointer keeps a second share of it for the caller.
    auto stream = platform::start_default_output(system, [&](const platform::StreamConfig& c) {
        engine = std::make_shared<SharedMusicEngine>(c.rate);
        return std::make_shared<MusicSink>(engine);
    });
    // Compared before the next line moves the error text away.
    if (!stream && stream.error() == platform::kNoDefaultOutput) return fail("no output device");
    if (!stream) return fail(std::move(stream.error()));
    return MusicOutput{std::move(engine), std::move(*stream)};
}

}  // namespace zunt::music
