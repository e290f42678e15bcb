// The project model's constructors and its two shared lookups: the tempo at a beat and an
// automation lane's value at a beat.
#include "zunt/daw/project.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zunt::daw {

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
    const auto specs = fx_param_specs(name);
    return fx_slot_new(std::move(name), specs, std::move(effect));
}

FxSlot fx_slot_new(std::string name, std::span<const FxParamSpec> specs,
                   std::unique_ptr<Effect> effect) {
    FxSlot slot;
    slot.params.assign(specs.begin(), specs.end());
    if (effect)
        for (const FxParamSpec& param : specs) effect->set_param(param.name, param.value);
    slot.name = std::move(name);
    slot.effect = std::move(effect);
    return slot;
}

void fx_slot_set_param(FxSlot& slot, std::size_t index, float value) {
    if (!std::isfinite(value) || index >= slot.params.size()) return;
    value = std::clamp(value, 0.0f, 1.0f);
    slot.params[index].value = value;
    if (slot.effect) slot.effect->set_param(slot.params[index].name, value);
}

std::uint64_t track_serial_next() {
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

std::int32_t project_slot(const Project& project, std::size_t row, std::size_t column) {
    if (row >= project.slots.size() || column >= project.slots[row].size()) return -1;
    return project.slots[row][column];
}

void project_slot_set(Project& project, std::size_t row, std::size_t column, std::int32_t clip) {
    if (row >= kMaxSceneRows || column >= kMaxSlotColumns) return;
    if (project.slots.size() <= row) project.slots.resize(row + 1);
    auto& cells = project.slots[row];
    if (cells.size() <= column) cells.resize(column + 1, -1);
    cells[column] = clip;
}

double tempo_at(const Project& project, double beat) {
    const auto& map = project.tempo_map;
    if (map.empty() || beat < map.front().beat) return project.bpm;
    std::size_t i = 0;
    while (i + 1 < map.size() && map[i + 1].beat <= beat) ++i;
    return map[i].bpm;
}

double seconds_between(const Project& project, double start, double end) {
    if (!(start < end)) return 0;
    double tempo = tempo_at(project, start);
    double position = start;
    double seconds = 0;
    for (const TempoPoint& p : project.tempo_map) {
        if (p.beat > position && p.beat < end) {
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

double content_end_beat(const std::vector<Track>& tracks) {
    double end = 0;
    for (const Track& t : tracks)
        for (const Clip& c : t.clips) {
            const double e = c.start + c.length;
            if (e > end) end = e;  // NaN ends never win
        }
    return end;
}

std::optional<float> lane_value_at(const AutoLane& lane, double beat) {
    const auto& pts = lane.points;
    if (pts.empty()) return std::nullopt;
    if (beat <= pts.front().beat) return pts.front().value;
    if (beat >= pts.back().beat) return pts.back().value;
    auto upper = std::upper_bound(pts.begin(), pts.end(), beat,
                                  [](double b, const AutoPoint& p) { return b < p.beat; });
    const AutoPoint& hi = *upper;
    const AutoPoint& lo = *(upper - 1);
    const double fraction = (beat - lo.beat) / std::max(hi.beat - lo.beat, 1e-9);
    return lo.value + (hi.value - lo.value) * static_cast<float>(fraction);
}

}  // namespace zunt::daw
