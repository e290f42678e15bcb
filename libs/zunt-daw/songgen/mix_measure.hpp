#pragma once
// One rendered stereo signal measured for the mix assistant and the song generator: how loud it
// is (peak, RMS, gated integrated loudness, the level where it plays), how often it plays, where
// its energy sits in the spectrum, how wide it is and whether it clips. Pure: working buffers are
// made per call.

#include <cstdint>
#include <span>

namespace zunt::daw {

struct MixMeasure {
    // dB of each band's share of the six: 20-60, 60-250, 250-800, 800-2,500, 2,500-6,000 and
    // 6,000-20,000 Hz.
    float bands[6] = {-120, -120, -120, -120, -120, -120};
    std::uint64_t clipped_frames = 0;
    float peak_db = -120;      // dBFS
    float rms_db = -120;       // dBFS
    float active_db = -120;    // dBFS over the 100 ms blocks that play
    float loudness = -70;      // LUFS, integrated with gating
    float crest_db = 0;        // peak over RMS
    float centroid_hz = 0;     // spectral centroid
    float side_to_mid_db = 0;  // side energy over mid energy
    float activity = 0;        // share of 100 ms blocks louder than -55 dB
    float correlation = 0;     // of left and right, -1..1
};

// Interleaved stereo samples at `rate` Hz; under 4,096 samples every field keeps its default.
MixMeasure mixai_analyse_tracks(std::span<const float> samples, float rate);

}  // namespace zunt::daw
