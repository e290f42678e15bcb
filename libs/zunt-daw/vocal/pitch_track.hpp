#pragma once
// The analysis front end of every vocal tool: a sung mono recording becomes a fundamental
// frequency per 5 ms frame (`track_pitch`), and that track becomes sung notes
// (`vocal_notes_from_pitch`). The tracker is a normalised difference-function (YIN) estimator on
// the signal decimated to about 12 kHz, so its window stays near 400 samples and its lags near
// 160 whatever the input rate; median smoothing and the removal of lone voiced frames follow. The
// note finder groups stable voiced runs by their median pitch, lets short blips and gaps pass and
// merges touching notes on one key. Both are pure functions: no state, no locks, no I/O.
//
// Signal arithmetic (block means, sums of squares, differences) is single precision; rates, sizes
// and the final division are double precision. The difference function is worked out eight lags
// at a time, each lag summing in the scalar order, so the vector path changes no value.

#include <span>
#include <vector>

namespace zunt::daw {

struct PitchTrack {
    std::vector<float> frames;  // Hz per frame, 0 = unvoiced; never empty
    double frame_period = 0;    // seconds between frame centres; frame i sits at i × period
};

struct VocalNote {
    double start = 0;       // seconds: the first voiced frame's time
    double end = 0;         // seconds: one frame period past the last voiced frame
    double pitch = 0;       // MIDI note number with fraction: the median of the note's frames
    float strength = 0.8f;  // 0..1; callers use it as the velocity of a note made from it
};

// 69 + 12 × log2(hz / 440) for hz > 0; NaN (unvoiced) otherwise.
double hz_to_midi(double hz);

// The pitch of mono samples at `rate` Hz. A rate that is not a positive finite number gives a
// single unvoiced frame.
PitchTrack track_pitch(std::span<const float> mono, float rate);

// Steps 2 and 3 of the tracker on its raw frames: every voiced frame from the third to the
// third-last becomes the upper median of the voiced frames within two of it, then a voiced frame
// between two unvoiced ones is cleared (the first and last frames excepted); decisions read the
// values before each step, so nothing cascades.
std::vector<float> pitch_frames_cleaned(std::span<const float> raw);

// The sung notes of a track, in time order, not overlapping.
std::vector<VocalNote> vocal_notes_from_pitch(const PitchTrack& track);

}  // namespace zunt::daw
