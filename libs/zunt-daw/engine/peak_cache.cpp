// Peak overviews and their cache.
#include "zunt/daw/peak_cache.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::daw {

std::vector<float> wave_peaks(std::span<const float> samples, std::size_t bins) {
    std::vector<float> out(bins, 0.0f);
    const std::size_t frames = samples.size() / 2;
    if (bins == 0 || frames == 0) return out;
    // F * i / N without overflow for any file a machine can hold.
    auto edge = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<unsigned __int128>(frames) * i / bins);
    };
    for (std::size_t i = 0; i < bins; ++i) {
        const std::size_t a = edge(i);
        const std::size_t b = std::min(frames, std::max(edge(i + 1), a + 1));
        float peak = 0;
        // A comparison with NaN is false, so NaN samples never become the peak.
        for (const float x : samples.subspan(2 * a, 2 * (b - a))) {
            const float m = std::fabs(x);
            peak = m > peak ? m : peak;
        }
        out[i] = peak;
    }
    return out;
}

const std::vector<float>& PeakCache::peaks(const std::shared_ptr<SharedAudio>& audio,
                                           std::size_t bins) {
    const auto key = std::make_pair(audio.get(), bins);
    auto it = entries_.find(key);
    if (it != entries_.end() && !it->second.audio.expired()) return it->second.peaks;
    // A miss: overviews of audio nobody holds any more go first (one may sit at this address).
    std::erase_if(entries_, [](const auto& e) { return e.second.audio.expired(); });
    Entry& entry = entries_[key];
    entry.audio = audio;
    entry.peaks = wave_peaks(audio->samples, bins);
    return entry.peaks;
}

}  // namespace zunt::daw
