#pragma once
// Tuning a clear melody onto a scale, like a pitch corrector with a retune time: the pitch track
// of a take is cut into held notes, each note gets the nearest pitch of the scale as its target
// and a correction in cents, and the corrections become a per-frame curve whose note-to-note
// transitions follow a cubic with two control points. The key builtins render the take along
// that curve; everything here is a pure function of the frames, so the plan can be read and
// tested apart from the tracker and the renderer.
//
// Frame pitches are MIDI numbers with fraction (69 = 440 Hz), NaN for a frame without a pitch.
// Every step is linear in the frames: the note reference is the median of at most 8 values and
// the outlier test looks at most 3 frames ahead.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

using ScaleFlags = std::array<bool, 12>;

struct MelodySegment {
    std::size_t first = 0;  // first frame
    std::size_t end = 0;    // one past the last accepted frame
    double pitch = 0;       // upper median of its accepted frames
    int target = 0;         // a whole MIDI number
    double correction = 0;  // cents
};

// The target scale as the audio itself sounds it: flag k is the target's flag of k plus the
// clip's transposition rounded to whole semitones, so the tuned take lands in the target key once
// the clip's pitch is applied.
ScaleFlags sounding_scale(const ScaleFlags& target, float clip_pitch);

// The held notes of a pitch track: a frame joins a note within 0.75 semitone of the median of its
// last 8 values; a frame further off is an outlier unless another of the next two is off too,
// which starts a new note; a gap of more than 3 frames ends one. Notes of fewer than 6 frames
// are dropped. Targets and corrections are left at 0.
std::vector<MelodySegment> melody_segments(std::span<const double> frame_pitch);

// The scale pitch within 3 semitones of `pitch` nearest to it (the lower on ties); the rounded
// pitch when none of those is in the scale.
int nearest_scale_pitch(double pitch, const ScaleFlags& scale);

// How far off the notes were and will be, in cents on average over the segments.
struct TuningPlanFigures {
    double before = 0;
    double after = 0;
};

// Gives each segment its target (keeping the previous note's target while it is within 0.18
// semitone of being as near as the nearest) and its correction: `strength` (0..1) of the offset,
// none below 4 cents.
TuningPlanFigures plan_scale_targets(std::vector<MelodySegment>& segments, const ScaleFlags& scale,
                                     double strength);

// One correction in cents per frame plus two: each segment's over its frames, and between
// segments at most 0.06 s apart a transition of `retune` seconds centred in the gap, shaped by
// the cubic from 0 to 1 through the control points p1 and p2 (overshoot allowed to 5 per cent).
std::vector<double> correction_curve(std::span<const MelodySegment> segments,
                                     std::size_t frame_count, double frame_period, double retune,
                                     double p1, double p2);

// The mean distance in cents of the pitched frames from their nearest scale pitch; `none` when no
// frame has a pitch.
double scale_deviation(std::span<const double> frame_pitch, const ScaleFlags& scale, double none);

// The file stem of a take tuned into a key: its display name without trailing " (in key)" and
// then trailing " (tuned)" marks, so tuning a tuned take again counts up instead of stacking marks.
std::string key_tuned_stem(std::string_view display_name);

}  // namespace zunt::daw
