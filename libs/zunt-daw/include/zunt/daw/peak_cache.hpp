#pragma once
// Waveform overviews of decoded audio: `wave_peaks` cuts a file's frames into bins and keeps the
// largest absolute sample of each, and `PeakCache` keeps each (audio, bin count) overview once
// computed, so a redraw costs a lookup. An entry holds its audio weakly: when the last clip and
// map entry let the audio go, its overviews go at the next miss instead of keeping every file
// ever drawn decoded for the rest of the run.

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {

// `bins` peaks over the frames of interleaved stereo `samples`: bin i covers the frames from
// floor(F i / N) to max(floor(F (i + 1) / N), that + 1), at most F; NaN samples are skipped.
// Empty for 0 bins; zeros when there are no frames.
std::vector<float> wave_peaks(std::span<const float> samples, std::size_t bins);

class PeakCache {
public:
    // The overview of `audio` at `bins` bins, computed on the first call.
    const std::vector<float>& peaks(const std::shared_ptr<SharedAudio>& audio, std::size_t bins);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::weak_ptr<SharedAudio> audio;
        std::vector<float> peaks;
    };
    std::map<std::pair<const SharedAudio*, std::size_t>, Entry> entries_;
};

}  // namespace zunt::daw
