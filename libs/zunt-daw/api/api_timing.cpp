// Tempo points as scripts see them, and automation written by hand changes.
#include <algorithm>
#include <cmath>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

void tempo_points_sort(std::vector<TempoPoint>& points) {
    // Insertion sort moves a point only past points of larger beat, so NaN beats stay put.
    for (std::size_t i = 1; i < points.size(); ++i) {
        for (std::size_t j = i; j > 0 && points[j].beat < points[j - 1].beat; --j)
            std::swap(points[j], points[j - 1]);
    }
}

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
