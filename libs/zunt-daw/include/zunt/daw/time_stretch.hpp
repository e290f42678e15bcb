#pragma once
// Time stretch and pitch shift of decoded audio, done ahead of playback. A warped or pitched audio
// clip plays from a rendition: the whole file transformed once for one key (pitch in cents, time
// ratio in per mille) and kept in the file's rendition cache. The stretch is a waveform-similarity
// overlap-add (Hann windows of 2,048 frames, synthesis hop 512, a similarity search on a mono
// guide decimated by 4); a pitch shift is a stretch by the pitch factor followed by linear
// interpolation at the inverse rate, so length and pitch stay independent.
//
// These functions are pure apart from `store_rendition` and `trim_renditions`, which edit a cache
// its caller has locked.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {

// Renditions a file keeps; storing one more drops the oldest stored.
inline constexpr std::size_t kMaxRenditions = 8;

// The key playback looks for: cents = pitch x 100, ratio = warp x 1000 / bpm clamped to
// 200..4000, or 1000 when the warp or the bpm is 1 or less. Both round halves away from zero,
// saturate at the 32-bit range and read NaN as 0.
RenditionKey rendition_key(float pitch, double warp, double bpm);

// Interleaved stereo `x` stretched to about `factor` times its length. Audio under 4,096 frames
// and factors within 1e-4 of 1 come back as copies. A raised `stop` ends the work between
// blocks with an empty result.
std::vector<float> stretch_wsola(std::span<const float> x, double factor,
                                 const std::atomic<bool>* stop = nullptr);

// Interleaved stereo `x` shifted by `cents` at about the same length: stretched by the pitch
// factor, then read back at the inverse rate with linear interpolation.
std::vector<float> pitch_shift(std::span<const float> x, std::int32_t cents,
                               const std::atomic<bool>* stop = nullptr);

// The samples of a rendition for `key`: the pitch shift, then the stretch by ratio / 1000.
std::vector<float> render_rendition(std::span<const float> x, RenditionKey key,
                                    const std::atomic<bool>* stop = nullptr);

// Whether `key` is stored or being computed. The caller holds the cache's mutex.
bool rendition_known(const RenditionCache& cache, RenditionKey key);

// A rendition of `audio` (its name, path and rate) holding `samples`.
std::shared_ptr<const SharedAudio> rendition_of(const SharedAudio& audio,
                                                std::vector<float> samples);

// Stores `rendition` under `key` (replacing one with the same key) and trims the cache. The
// caller holds the cache's mutex.
void store_rendition(RenditionCache& cache, RenditionKey key,
                     std::shared_ptr<const SharedAudio> rendition);

// Drops the oldest stored renditions that no offline render holds while more than
// `kMaxRenditions` are kept; the newest stays. The caller holds the cache's mutex.
void trim_renditions(RenditionCache& cache);

// The rendition of `audio` for `key` as last stored, without the cache's mutex: for the live
// render, which must not wait on a worker or an offline render. Null when none is stored.
std::shared_ptr<const SharedAudio> published_rendition(const SharedAudio& audio,
                                                       RenditionKey key);

}  // namespace zunt::daw
