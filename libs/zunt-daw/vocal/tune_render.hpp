#pragma once
// The tuned-voice render: a sung recording re-sung so that it follows a list of pitch targets.
// Each sung frame is pulled towards the target under it, in the octave nearest to what was sung;
// the corrections are smoothed over time, vibrato, tremolo and per-note fades can be added, and
// with alignment on the voice is time-warped so that sung onsets land on the targets' starts.
// The resynthesis is pitch-synchronous overlap-add (PSOLA): Hann-windowed grains of two pitch
// periods centred on pitch marks (one waveform peak per period), laid at a hop of one period
// scaled by the pitch ratio, so the cost is linear in the length. Plain buffers in and out; no
// locks: callers copy what they need out of the project first.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "vocal/pitch_track.hpp"
#include "vocal/tune_settings.hpp"

namespace zunt::daw {

struct VocalTuneResult {
    std::vector<float> samples;  // interleaved stereo, as many frames as the input
    std::size_t notes = 0;       // targets given
    std::size_t anchors = 0;     // alignment anchors used
    double voiced = 0;           // share of the input's pitch frames that are voiced
    double median_hz = 0;        // upper median of the input's voiced pitches; 0 when none
    double cents_before = 0;     // mean distance of the corrected input frames from their targets
    double cents_after = 0;      // the same measured on the output
};

// (target or output time, audio time) in seconds, both increasing.
using TimeMap = std::vector<std::pair<double, double>>;

struct LevelEnvelope {
    std::vector<float> levels;  // root mean square per hop
    double period = 0;          // seconds per level
};

// (left + right) × 0.5 per frame.
std::vector<float> mono_from_stereo(std::span<const float> stereo);
// Levels every millisecond (at least one sample) over four hops from two hops back.
LevelEnvelope rms_envelope(std::span<const float> mono, double rate);
// The root mean square of the samples from `start` to `end` seconds; 0 for an empty range.
double span_rms(std::span<const float> mono, double rate, double start, double end);

// `frames` output frames of `source` (stereo; `mono` its mix) re-laid along `time_map` with the
// per-frame pitch `ratios` (frames of `pitch`; 1 beyond them).
std::vector<float> psola_render(std::span<const float> source, std::span<const float> mono,
                                const PitchTrack& pitch, double rate, const TimeMap& time_map,
                                std::span<const float> ratios, std::size_t frames);

VocalTuneResult vocal_tune_render(std::span<const float> stereo, double rate,
                                  std::span<const PitchTarget> targets,
                                  const VocalTuneSettings& settings);

}  // namespace zunt::daw
