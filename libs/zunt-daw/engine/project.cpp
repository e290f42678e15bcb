// The project model's constructors and its shared lookups: the tempo at a beat, the tempo map in
// frames and an automation lane's value at a beat.
#include "zunt/daw/project.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {

// Gives a loop length only when it is at least 0.25 and shorter than the clip. For a clip of
// length 4, a loop of 1 counts, while 0.1 and 4 both mean no loop. A NaN length fails the
// comparisons and also gives none.
std::optional<double> clip_loop(const Clip& clip) {
    if (clip.loop_length >= 0.25 && clip.loop_length < clip.length) return clip.loop_length;
    return std::nullopt;
}

Clip clip_new(std::string name, double start, double length) {
    Clip clip;
    clip.name = std::move(name);
    clip.start = start;
    clip.length = length;
    return clip;
}

FxSlot fx_slot_new(std::string name, std::unique_ptr<Effect> effect) {
    // Looked up first, since the next line moves the name away.
    const auto specs = fx_param_specs(name);
    return fx_slot_new(std::move(name), specs, std::move(effect));
}

FxSlot fx_slot_new(std::string name, std::span<const FxParamSpec> specs,
                   std::unique_ptr<Effect> effect) {
    FxSlot slot;
    slot.params.assign(specs.begin(), specs.end());
    // The effect gets the same starting values the slot stores, so the two agree from the
    // beginning. A slot without an effect still keeps its parameters.
    if (effect)
        for (const FxParamSpec& param : specs) effect->set_param(param.name, param.value);
    slot.name = std::move(name);
    slot.effect = std::move(effect);
    return slot;
}

void fx_slot_set_param(FxSlot& slot, std::size_t index, float value) {
    // NaN has to be turned away here, because std::clamp would let it through to the slot and the
    // effect.
    if (!std::isfinite(value) || index >= slot.params.size()) return;
    value = std::clamp(value, 0.0f, 1.0f);
    slot.params[index].value = value;
    if (slot.effect) slot.effect->set_param(slot.params[index].name, value);
}

std::uint64_t track_serial_next() {
    // Relaxed order is enough: serials only have to differ between threads, and they order no
    // other memory. The first one handed out is 1.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Track track_new(std::string name, TrackKind kind, std::uint32_t color,
                std::unique_ptr<Instrument> instrument) {
    Track track;
    track.name = std::move(name);
    track.kind = kind;
    track.color = color;
    track.instrument = std::move(instrument);
    track.held_notes.reserve(64);
    return track;
}

// Rows may differ in length, so anything outside the stored cells reads as -1, the same value that
// fills unused cells.
std::int32_t project_slot(const Project& project, std::size_t row, std::size_t column) {
    if (row >= project.slots.size() || column >= project.slots[row].size()) return -1;
    return project.slots[row][column];
}

// Grows the grid only as far as the cell needs. Setting row 2, column 3 in an empty grid leaves
// rows 0 and 1 empty and makes row 2 hold -1, -1, -1, clip. The bounds check comes first so that a
// huge index can't cause a huge resize.
void project_slot_set(Project& project, std::size_t row, std::size_t column, std::int32_t clip) {
    if (row >= kMaxSceneRows || column >= kMaxSlotColumns) return;
    if (project.slots.size() <= row) project.slots.resize(row + 1);
    auto& cells = project.slots[row];
    if (cells.size() <= column) cells.resize(column + 1, -1);
    cells[column] = clip;
}

// Expects the map in beat order, as the scan stops at the first point past the beat. Before the
// first point the project's own bpm holds.
double tempo_at(const Project& project, double beat) {
    const auto& map = project.tempo_map;
    if (map.empty() || beat < map.front().beat) return project.bpm;
    std::size_t i = 0;
    while (i + 1 < map.size() && map[i + 1].beat <= beat) ++i;
    return map[i].bpm;
}

// Adds up the stretches between tempo points, each at the tempo in force before it ends. With 120
// bpm and a point of 60 bpm at beat 4, beats 2 to 6 take 1 s + 2 s = 3 s.
double seconds_between(const Project& project, double start, double end) {
    // Written as a negation so that a NaN bound gives 0 too.
    if (!(start < end)) return 0;
    double tempo = tempo_at(project, start);
    double position = start;
    double seconds = 0;
    // A point on the position itself still sets the tempo, so that of points on one beat the
    // last rules, as in `tempo_at`.
    for (const TempoPoint& p : project.tempo_map) {
        if (p.beat >= position && p.beat < end) {
            seconds += (p.beat - position) * 60.0 / tempo;
            tempo = p.bpm;
            position = p.beat;
        }
    }
    return seconds + (end - position) * 60.0 / tempo;
}

double beat_to_secs(const Project& project, double beat) {
    return seconds_between(project, 0, beat);
}

// The inverse of `seconds_between`: with 120 bpm and 60 bpm from beat 4, 3 s from beat 2 use 1 s
// to reach the point and 2 s after it, giving 4 beats.
double beats_lasting(const Project& project, double start, double seconds) {
    if (!(seconds > 0)) return 0;
    double tempo = tempo_at(project, start);
    double position = start;
    double left = seconds;
    // As in `seconds_between`, a point on the position itself still sets the tempo.
    for (const TempoPoint& p : project.tempo_map) {
        if (!(p.beat >= position)) continue;
        const double span = (p.beat - position) * 60.0 / tempo;
        // The time runs out before this point or right on it, so the rest is converted at the
        // current tempo.
        if (!(span < left)) break;
        left -= span;
        tempo = p.bpm;
        position = p.beat;
    }
    return (position - start) + left * tempo / 60.0;
}

// Audio with no frames or no valid rate still gets a quarter of a beat, so the clip never has zero
// length.
double audio_clip_beats(const Project& project, double start, const SharedAudio& audio) {
    const double seconds = audio.rate > 0 ? static_cast<double>(audio.frames()) / audio.rate : 0;
    return std::max(beats_lasting(project, start, seconds), 0.25);
}

// Rebuilds the sorted points and their frame positions only when the map, bpm or rate differ from
// the last call. The queries below read this state, so they answer for the project and rate last
// followed.
void TempoTimeline::follow(const Project& project, double rate) {
    const auto& map = project.tempo_map;
    // Compares bytes, so a NaN inside a point matches itself and doesn't force a rebuild.
    // `source_` keeps the map unfiltered for this comparison.
    const bool same = bpm_ == project.bpm && rate_ == rate && source_.size() == map.size() &&
                      (map.empty() ||
                       std::memcmp(source_.data(), map.data(), map.size() * sizeof(TempoPoint)) == 0);
    if (same) return;
    ++changes_;
    source_ = map;
    bpm_ = project.bpm;
    rate_ = rate;
    points_.clear();
    // Non-finite points must go before sorting: NaN has no order, and the binary searches rely on
    // one.
    for (const TempoPoint& p : map)
        if (std::isfinite(p.beat) && std::isfinite(p.bpm)) points_.push_back(p);
    // Stable, so of points on one beat the last in the map stays last and rules, as in `tempo_at`.
    std::ranges::stable_sort(points_, {}, &TempoPoint::beat);
    frames_.resize(points_.size());
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const double before = i == 0 ? 0 : points_[i - 1].beat;
        const double start = i == 0 ? 0 : frames_[i - 1];
        // The stretch up to a point runs at the tempo before it, hence segment i - 1. At 48000
        // frames per second and 120 bpm, a point at beat 4 lands on frame 96000.
        frames_[i] = start + (points_[i].beat - before) / segment_bpf(static_cast<std::ptrdiff_t>(i) - 1);
    }
}

// Index of the last point at or before the beat, or -1 while the project's bpm still rules.
std::ptrdiff_t TempoTimeline::segment(double beat) const {
    const auto after = std::ranges::upper_bound(points_, beat, {}, &TempoPoint::beat);
    return (after - points_.begin()) - 1;
}

double TempoTimeline::segment_bpf(std::ptrdiff_t s) const {
    const double bpm = s < 0 ? bpm_ : points_[static_cast<std::size_t>(s)].bpm;
    return bpm / 60.0 / rate_;
}

double TempoTimeline::bpm_at(double beat) const {
    const std::ptrdiff_t s = segment(beat);
    return s < 0 ? bpm_ : points_[static_cast<std::size_t>(s)].bpm;
}

double TempoTimeline::beats_per_frame(double beat) const { return segment_bpf(segment(beat)); }

double TempoTimeline::frame_of(double beat) const {
    const std::ptrdiff_t s = segment(beat);
    if (s < 0) return beat / segment_bpf(s);
    const auto i = static_cast<std::size_t>(s);
    return frames_[i] + (beat - points_[i].beat) / segment_bpf(s);
}

// Both ends are exclusive: a point on `from` already sets the tempo there, and one on `to` changes
// nothing before it.
bool TempoTimeline::crosses(double from, double to) const {
    const auto first = std::ranges::upper_bound(points_, from, {}, &TempoPoint::beat);
    return first != points_.end() && first->beat < to;
}

double TempoTimeline::frames_over(double from, double beats) const {
    const double to = from + beats;
    // Within one tempo a plain division avoids the rounding of subtracting two large positions.
    // Zero or negative beats also take the tempo at `from`, without looking at points behind it.
    if (!(beats > 0) || !crosses(from, to)) return beats / beats_per_frame(from);
    return frame_of(to) - frame_of(from);
}

// At 48000 frames per second, with 120 bpm and 60 bpm from beat 4, 48000 frames from beat 3 would
// plainly be 2 beats. That passes the point, so 24000 frames go to beat 4 and the other 24000 give
// half a beat: 1.5 in all.
double TempoTimeline::beats_over(double from, double frames) const {
    const double plain = frames * beats_per_frame(from);
    if (!(frames > 0) || !crosses(from, from + plain)) return plain;
    // Past a point: find the segment holding the target frame.
    const double target = frame_of(from) + frames;
    // Needs `frames_` in ascending order, which holds while the tempos are positive.
    const auto after = std::ranges::upper_bound(frames_, target);
    const std::ptrdiff_t s = (after - frames_.begin()) - 1;
    if (s < 0) return plain;
    const auto i = static_cast<std::size_t>(s);
    return points_[i].beat + (target - frames_[i]) * segment_bpf(s) - from;
}

double content_end_beat(const std::vector<Track>& tracks) {
    double end = 0;
    for (const Track& t : tracks)
        for (const Clip& c : t.clips) {
            const double e = c.start + c.length;
            if (e > end) end = e;  // NaN ends never win
        }
    return end;
}

// Holds the first and last values outside the points and interpolates between them: from 0.2 at
// beat 0 to 1.0 at beat 4, beat 1 gives 0.4. An empty lane has no value.
std::optional<float> lane_value_at(const AutoLane& lane, double beat) {
    const auto& pts = lane.points;
    if (pts.empty()) return std::nullopt;
    if (beat <= pts.front().beat) return pts.front().value;
    if (beat >= pts.back().beat) return pts.back().value;
    // The beat lies strictly between the first and last points here, so there is a point on either
    // side of it.
    auto upper = std::upper_bound(pts.begin(), pts.end(), beat,
                                  [](double b, const AutoPoint& p) { return b < p.beat; });
    const AutoPoint& hi = *upper;
    const AutoPoint& lo = *(upper - 1);
    const double fraction = (beat - lo.beat) / std::max(hi.beat - lo.beat, 1e-9);
    return lo.value + (hi.value - lo.value) * static_cast<float>(fraction);
}

}  // namespace zunt::daw
