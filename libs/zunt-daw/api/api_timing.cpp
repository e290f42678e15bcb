// Tempo-map timing, the content end, and automation written by hand changes.
#include <algorithm>
#include <cmath>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

double beat_to_secs(const Project& project, double beat) {
    if (!(beat > 0)) return 0.0;
    const auto& points = project.tempo_map;
    if (points.empty()) return beat * 60.0 / project.bpm;
    double tempo = project.bpm;
    if (points.front().beat <= 0) {
        for (const TempoPoint& p : points)
            if (p.beat <= 0) tempo = p.bpm;
    }
    double pos = 0, secs = 0;
    for (const TempoPoint& p : points) {
        if (pos < p.beat && p.beat < beat) {
            secs += (p.beat - pos) * 60.0 / tempo;
            tempo = p.bpm;
            pos = p.beat;
        }
    }
    return secs + (beat - pos) * 60.0 / tempo;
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
