#pragma once
// Bar heights for music visualisers: one transform of a track's mono samples centred on a time,
// reduced to G bands spaced logarithmically from 30 Hz up to 16 kHz (or half the rate when that
// is lower), each the mean magnitude of its bins scaled so that a full-scale sine centred on a bin
// reads about 1. Visualisers ask every frame with the same size, so each thread keeps its last
// plan and window (made on first use, replaced when the size changes, dropped with the thread).
// Arithmetic in f32; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zunt::music {

inline constexpr std::size_t kMinBandFft = 64;
inline constexpr std::size_t kMaxBandFft = 65536;
inline constexpr std::size_t kMaxBandCount = 65536;  // larger band counts count as this

// The transform size used for a requested size: the smallest power of two at or above it, within
// 64 .. 65,536.
std::size_t band_fft_size(std::uint64_t requested);

// G levels for the frame of `band_fft_size(size)` samples centred on `seconds` (negative and NaN
// count as 0; samples past the end as silence). G zeros at rate 0, without samples, or G = 0.
std::vector<float> track_band_levels(std::span<const float> mono, std::uint32_t rate,
                                     std::uint64_t size, std::size_t bands, float seconds);

}  // namespace zunt::music
