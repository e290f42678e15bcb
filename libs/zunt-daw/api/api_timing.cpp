// Tempo points as scripts see them, and automation written by hand changes.
#include <algorithm>
#include <cmath>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// Keeps `points` sorted by beat with no two points within a millionth of a beat where it inserts,
// and needs them sorted already for the binary search. With points at 0, 4 and 8, adding beat
// 4.0000005 finds the point at 4, since the difference of -0.0000005 is above -0.000001, and gives
// it the new tempo. The stored beat stays 4.
TempoAdd tempo_point_add(std::vector<TempoPoint>& points, double beat, double bpm) {
    constexpr double kSameBeat = 0.000001;
    // The rounded difference grows with the point's beat, so the points below the window around
    // `beat` come first and the first point past them is the only one that can lie within it.
    const auto near = std::ranges::partition_point(
        points, [&](const TempoPoint& p) { return p.beat - beat <= -kSameBeat; });
    if (near != points.end() && near->beat - beat < kSameBeat) {
        near->bpm = bpm;
        return TempoAdd::Replaced;
    }
    // The limit is checked after the replacement, so a full list still takes a new tempo at a beat
    // it already holds.
    if (points.size() >= kMaxTempoPoints) return TempoAdd::Full;
    points.insert(near, {beat, bpm});
    return TempoAdd::Added;
}

// The list is flat, beat then tempo, in the order of the points: {0, 120} and {4, 90} become 0,
// 120, 4, 90.
DawValue tempo_points_list(const std::vector<TempoPoint>& points) {
    DawList items;
    items.reserve(points.size() * 2);
    for (const TempoPoint& p : points) {
        items.push_back(DawValue::num(p.beat));
        items.push_back(DawValue::num(p.bpm));
    }
    return DawValue::list(std::move(items));
}

void automation_write(DawEngine& engine, bool master, std::size_t track, std::string_view name,
                      double value) {
    if (!std::isfinite(value) || !engine.auto_write || !engine.playing) return;
    const double now = engine.song_position;
    // The stretch from `from` to now is overwritten. A touch of the same parameter less than two
    // beats ago continues the gesture: touched at 4 and now at 5, the points strictly between 4
    // and 5 go. After a longer pause or a jump backwards `from` stays at now, and only points
    // within 0.04 beats of now go.
    double from = now;
    auto touch = std::ranges::find_if(engine.touched, [&](const TouchedParam& t) {
        return t.master == master && (master || t.track == track) && t.name == name;
    });
    if (touch != engine.touched.end()) {
        if (now >= touch->beat && now - touch->beat < 2) from = touch->beat;
        touch->beat = now;
        touch->counter = engine.sample_counter;
    } else {
        engine.touched.push_back({master, track, std::string(name), now, engine.sample_counter});
    }
    std::vector<AutoLane>* lanes = &engine.project.master_automation;
    if (!master) {
        if (track >= engine.project.tracks.size()) return;
        lanes = &engine.project.tracks[track].automation;
    }
    auto lane = std::ranges::find_if(*lanes, [&](const AutoLane& l) { return l.param == name; });
    if (lane == lanes->end()) {
        lanes->push_back(AutoLane{std::string(name), {}});
        // Appending may move the lanes in memory, so the iterator is taken again.
        lane = lanes->end() - 1;
    }
    auto& points = lane->points;
    std::erase_if(points, [&](const AutoPoint& p) {
        return std::abs(p.beat - now) < 0.04 || (p.beat > from && p.beat < now);
    });
    const auto at = std::ranges::upper_bound(points, now, {}, &AutoPoint::beat);
    points.insert(at, AutoPoint{now, static_cast<float>(value)});
}

}  // namespace zunt::daw
