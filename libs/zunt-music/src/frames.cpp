// Magnitude frames: the window, the per-chunk transforms and the list of every frame.
#include <algorithm>
#include <vector>

#include "frame_chunks.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/music/fft.hpp"

namespace zunt::music {

namespace detail {

namespace {
constexpr std::size_t kFramesPerTask = 64;  // about 64 transforms: far above a task's overhead
}

std::span<const float> frame_window() {
    static const std::vector<float> w = hann_window(MagnitudeFrames::kSize);
    return w;
}

void frames_into(std::span<const float> mono, std::size_t first, std::size_t count,
                 std::span<float> out) {
    thread_local RealFft fft(MagnitudeFrames::kSize);
    const std::span<const float> w = frame_window();
    std::span<float> in = fft.input();
    for (std::size_t k = 0; k < count; ++k) {
        // Nothing here checks the end of the track: the caller must keep first + count within
        // magnitude_frame_count(mono.size()), or this reads past the samples.
        const float* x = mono.data() + (first + k) * MagnitudeFrames::kHop;
        for (std::size_t i = 0; i < MagnitudeFrames::kSize; ++i) in[i] = x[i] * w[i];
        // Each frame gets a slice of kBins values, and magnitudes() stops there, leaving out the
        // transform's last bin.
        fft.magnitudes(out.subspan(k * MagnitudeFrames::kBins, MagnitudeFrames::kBins));
    }
}

void over_frame_ranges(std::size_t count,
                       const std::function<void(std::size_t, std::size_t)>& body) {
    canvas::parallel_ranges(count, kFramesPerTask, body);
}

}  // namespace detail

std::size_t magnitude_frame_count(std::size_t samples) {
    // Without this test the unsigned subtraction below would wrap for a short track.
    if (samples < MagnitudeFrames::kSize) return 0;
    // Only full frames count: kSize samples give one, kHop more give two, and a remainder shorter
    // than a hop is dropped.
    return (samples - MagnitudeFrames::kSize) / MagnitudeFrames::kHop + 1;
}

MagnitudeFrames magnitude_frames(std::span<const float> mono) {
    MagnitudeFrames frames;
    frames.count = magnitude_frame_count(mono.size());
    frames.bins.resize(frames.count * MagnitudeFrames::kBins);
    // The list has its final size before the tasks start, and each task writes only its own
    // frames, so no lock is needed: with 512 bins, frames 64 to 127 fill elements 32,768 to
    // 65,535.
    detail::over_frame_ranges(frames.count, [&](std::size_t begin, std::size_t end) {
        detail::frames_into(
            mono, begin, end - begin,
            std::span(frames.bins)
                .subspan(begin * MagnitudeFrames::kBins, (end - begin) * MagnitudeFrames::kBins));
    });
    return frames;
}

}  // namespace zunt::music
