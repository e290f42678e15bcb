// Key estimation: chroma of the magnitude frames and the profile match.
#include "zunt/music/key.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "frame_chunks.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/music/fft.hpp"

namespace zunt::music {

namespace {

#include "key_profile_table.inc"

// The bins that count (55 Hz ≤ f ≤ 2 kHz) with their pitch classes.
std::vector<std::pair<std::size_t, int>> counted_bins(std::uint32_t rate) {
    std::vector<std::pair<std::size_t, int>> out;
    // Bins lie rate / 1024 Hz apart, about 43.07 Hz at a rate of 44,100.
    const float width = static_cast<float>(rate) * (1.0f / 1024.0f);
    for (std::size_t i = 1; i < MagnitudeFrames::kBins; ++i) {
        const float f = static_cast<float>(i) * width;
        // At 44,100 Hz bin 1 is below the range and bin 2 (86.13 Hz) is the first one kept. A rate
        // of 0 puts every bin at 0 Hz, so the list comes back empty.
        if (!(f >= 55.0f) || f > 2000.0f) continue;
        // Nearest semitone, with 440 Hz as note 69. Bin 41 at 44,100 Hz gives about 93.06, so note
        // 93 and pitch class 93 % 12 = 9, which is A.
        const auto p = canvas::round_sat<std::int32_t>(12.0f * std::log2(f / 440.0f) + 69.0f);
        int pc = p % 12;
        if (pc < 0) pc += 12;
        out.emplace_back(i, pc);
    }
    return out;
}

}  // namespace

Chroma key_chroma(std::span<const float> mono, std::uint32_t rate) {
    Chroma chroma{};
    const auto bins = counted_bins(rate);
    const std::size_t count = magnitude_frame_count(mono.size());
    // With nothing to count, the chroma stays all zero, which key_of_chroma reads as C major.
    if (bins.empty() || count == 0) return chroma;
    // Each task sums its frames in order; the tasks' sums are added in frame order.
    std::vector<std::pair<std::size_t, Chroma>> parts;
    std::mutex parts_lock;
    detail::over_frame_ranges(count, [&](std::size_t begin, std::size_t end) {
        std::vector<float> mags((end - begin) * MagnitudeFrames::kBins);
        detail::frames_into(mono, begin, end - begin, mags);
        Chroma part{};
        for (std::size_t k = 0; k < end - begin; ++k) {
            const float* frame = mags.data() + k * MagnitudeFrames::kBins;
            // Squaring weighs bins by power, so strong partials outweigh a spread of faint ones.
            for (const auto& [bin, pc] : bins) part[pc] += frame[bin] * frame[bin];
        }
        std::lock_guard lock(parts_lock);
        parts.emplace_back(begin, part);
    });
    // Tasks may finish in any order, and a float sum depends on the order of its terms; sorting by
    // first frame keeps the result independent of which task ends first.
    std::sort(parts.begin(), parts.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [begin, part] : parts)
        for (int pc = 0; pc < 12; ++pc) chroma[pc] += part[pc];
    float total = 0.0f;
    for (float v : chroma) total += v;
    // Silence has a total of 0 and stays all zero; dividing would fill the chroma with NaN.
    if (total > 0.0f)
        for (float& v : chroma) v /= total;
    return chroma;
}

std::string key_of_chroma(const Chroma& chroma) {
    float best = std::numeric_limits<float>::lowest();
    int tonic = 0;
    bool minor = false;
    for (int t = 0; t < 12; ++t) {
        float major_score = 0.0f, minor_score = 0.0f;
        for (int k = 0; k < 12; ++k) {
            // Lines the profile's first entry up with tonic t. For t = 9 (A) and k = 0 (C) the
            // index is 3, the minor third. Adding 12 keeps it from going negative when k < t.
            major_score += chroma[k] * kMajorProfile[(k - t + 12) % 12];
            minor_score += chroma[k] * kMinorProfile[(k - t + 12) % 12];
        }
        if (major_score > best) {
            best = major_score;
            tonic = t;
            minor = false;
        }
        // Both comparisons are strict, so a tie keeps the earlier candidate: the lower tonic, and
        // major before minor.
        if (minor_score > best) {
            best = minor_score;
            tonic = t;
            minor = true;
        }
    }
    return std::string(kPitchClassNames[tonic]) + (minor ? " minor" : " major");
}

std::string estimate_key(std::span<const float> mono, std::uint32_t rate) {
    return key_of_chroma(key_chroma(mono, rate));
}

}  // namespace zunt::music
