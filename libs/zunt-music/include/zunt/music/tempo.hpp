#pragma once
// Tempo and onsets of mono samples: where notes start, how fast a piece goes and where its beats
// fall. Everything rests on the short-time magnitude spectrum (`magnitude_frames`: a 1024-point
// symmetric Hann window every 512 samples, 512 bins, not normalised), shared with the key
// estimate. Its spectral flux, normalised to 0..1, is the onset envelope; the tempo is the lag of
// the envelope's best autocorrelation between 60 and 200 beats per minute, weighted towards the
// middle of that range and folded into 70..170; onsets are local peaks of the envelope above its
// neighbourhood's mean.
//
// The frames are independent, so they are computed in chunks on the worker pool; each thread
// transforms with its own plan, and the results do not depend on how the work was split.
// Arithmetic is in f32. No result is kept between calls, and every function is safe to call from any thread:
// scripts call them on loaded tracks, the workstation and the song generator on audio of their
// own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zunt::music {

struct MagnitudeFrames {
    static constexpr std::size_t kSize = 1024;  // transform length
    static constexpr std::size_t kHop = 512;    // samples between frame starts
    static constexpr std::size_t kBins = 512;   // magnitudes kept per frame (bins 0..511)

    std::size_t count = 0;
    std::vector<float> bins;  // count × kBins magnitudes, frame after frame

    std::span<const float> frame(std::size_t k) const {
        return std::span(bins).subspan(k * kBins, kBins);
    }
};

// ⌊(n − 1024) ÷ 512⌋ + 1 frames, none below 1024 samples; samples after the last whole frame are
// not used.
std::size_t magnitude_frame_count(std::size_t samples);
MagnitudeFrames magnitude_frames(std::span<const float> mono);

// Spectral flux per frame (the first 0), divided by its largest value when that is above 0 (NaN
// skipped); empty below two frames.
std::vector<float> onset_envelope(std::span<const float> mono);

// Beats per minute rounded to 0.1, 0 when no tempo can be found: fewer than 16 envelope frames,
// a lag range that is empty at this rate, or an envelope without any flux (silence).
float estimate_bpm(std::span<const float> mono, std::uint32_t rate);
float estimate_bpm_of_envelope(std::span<const float> envelope, std::uint32_t rate);
// The tempo that a best lag of the envelope reports: doubled below 70, halved above 170, rounded
// to 0.1 (halves away from zero).
float tempo_of_lag(std::uint32_t rate, std::size_t lag);

// Onset times in seconds, increasing; empty below three envelope frames or at rate 0.
std::vector<float> detect_onsets(std::span<const float> mono, std::uint32_t rate);
std::vector<float> onsets_of_envelope(std::span<const float> envelope, std::uint32_t rate);

// Beat times in seconds up to the length of the samples, each rounded to 1 ms: one every 60 ÷ bpm
// from the first onset's place within a period (0 without onsets); empty when there is no tempo.
std::vector<float> beat_grid(std::span<const float> mono, std::uint32_t rate);

}  // namespace zunt::music
