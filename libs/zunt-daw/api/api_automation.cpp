// The bodies of the automation builtins: the lanes of a track or of the master (argument 0: a
// negative number picks the master), their parameter names, their points, and generated shapes.
// Each takes the engine lock once around its use of the project.
#include <algorithm>
#include <cmath>

#include "api_song.hpp"
#include "engine/render_parts.hpp"
#include "zunt/daw/track_edits.hpp"

namespace zunt::daw {
namespace {

// Any number below zero picks the master, -0.5 included. NaN fails the comparison, so it goes on
// to the track lookup.
bool master_selected(std::span<const DawValue> args) {
    return arg_num(args, 0) < 0;
}

// The lanes argument 0 selects; null for a track past the last.
std::vector<AutoLane>* lanes_arg(Project& p, std::span<const DawValue> args) {
    // The pointer refers into the project, so it may be used just while the engine lock is held.
    if (master_selected(args)) return &p.master_automation;
    Track* t = track_arg(p, args);
    return t ? &t->automation : nullptr;
}

// The lane of arguments 0 and 1; null when there is none.
AutoLane* lane_arg(Project& p, std::span<const DawValue> args) {
    // The index is checked against the lane count before the lane is touched. The result points
    // into a vector, so adding or erasing a lane leaves it dangling.
    std::vector<AutoLane>* lanes = lanes_arg(p, args);
    const std::uint64_t i = arg_index(args, 1).index;
    return lanes && i < lanes->size() ? &(*lanes)[i] : nullptr;
}

// "fx<slot>.<param>" naming a parameter that the chain has.
bool names_chain_param(std::string_view name, const FxChain& chain) {
    // Parsing looks at the text alone, so both numbers still need their bounds checked here. With
    // one slot of three parameters, "fx0.2" passes while "fx0.3" and "fx1.0" fail.
    auto target = detail::parse_fx_lane(name);
    return target && target->first < chain.size() &&
           target->second < chain[target->first].params.size();
}

bool instrument_has(const Track& track, std::string_view name) {
    if (!track.instrument) return false;
    const auto params = track.instrument->params();
    return std::ranges::any_of(params, [&](const Param& p) { return p.name == name; });
}

// Whether a lane may carry `name`: on the master, or on a track as a new lane or (`renaming`) as
// a renamed one, which also takes "bend" and the "fl:" names.
bool lane_name_valid(std::string_view name, const Project& p, const Track* track, bool renaming) {
    // A null `track` stands for the master here, so callers must rule out a missing track first.
    if (name == "vol") return true;
    // Pitch bend and the names of imported automation reach a lane only by renaming, even where
    // the instrument has a parameter of that name.
    if (name == "bend" || name.starts_with("fl:")) return renaming && track;
    // The master has neither pan nor an instrument, which leaves its effect chain as the one
    // source of further names.
    if (!track) return names_chain_param(name, p.master_effects);
    return name == "pan" || names_chain_param(name, track->effects) || instrument_has(*track, name);
}

// Flattens points to beat, value, beat, value. `first`, when given, goes in front as one extra
// number, so a list with it has an odd length: the point (1, 0.5) with `first` 0 gives 0, 1, 0.5.
DawValue points_flat(std::span<const AutoPoint> points, std::optional<double> first = {}) {
    DawList out;
    out.reserve(points.size() * 2 + 1);
    if (first) out.push_back(DawValue::num(*first));
    for (const AutoPoint& pt : points) {
        out.push_back(DawValue::num(pt.beat));
        out.push_back(DawValue::num(pt.value));
    }
    return DawValue::list(std::move(out));
}

// The sort is stable, so points on one beat keep their order and a jump written as two such points
// keeps its direction. Beats must not be NaN, which has no place in the ordering.
void sort_points(std::vector<AutoPoint>& points) {
    std::ranges::stable_sort(points, {}, &AutoPoint::beat);
}

// A name's position in the list is the lane index that the other builtins take as argument 1. A
// missing track gives an empty list.
DawResult daw_auto_lanes(DawCall& c) {
    return read_locked(c, [&](DawEngine& e) {
        DawList names;
        if (const auto* lanes = lanes_arg(e.project, c.args))
            for (const AutoLane& lane : *lanes) names.push_back(DawValue::str(lane.param));
        return DawResult::of(DawValue::list(std::move(names)));
    });
}

// A missing lane counts as empty, so a caller can't tell the two apart by this answer.
DawResult daw_auto_lane_empty(DawCall& c) {
    return read_locked(c, [&](DawEngine& e) {
        const AutoLane* lane = lane_arg(e.project, c.args);
        return flag(!lane || lane->points.empty());
    });
}

// Adding a name twice is harmless: the second call returns the index of the lane already there.
// The project is marked as changed just when a lane was really appended, which `added` carries out
// of the locked part.
DawResult daw_auto_lane_add(DawCall& c) {
    const std::string name = arg_str(c.args, 1);
    bool added = false;
    DawResult result = read_locked(c, [&](DawEngine& e) {
        Project& p = e.project;
        const bool master = master_selected(c.args);
        Track* track = master ? nullptr : track_arg(p, c.args);
        // This must come before the name check, which would take the null track for the master,
        // and before `track->automation` is read.
        if (!master && !track) return num(-1);
        if (!lane_name_valid(name, p, track, false)) return num(-1);
        auto& lanes = master ? p.master_automation : track->automation;
        auto same = std::ranges::find(lanes, name, &AutoLane::param);
        if (same != lanes.end()) return num(static_cast<double>(same - lanes.begin()));
        lanes.push_back({name, {}});
        added = true;
        return num(static_cast<double>(lanes.size() - 1));
    });
    if (added) mark(c.state);
    return result;
}

// Later lanes move down by one index. The call marks the project even when the index names no
// lane.
DawResult daw_auto_lane_remove(DawCall& c) {
    return change(c, true, [&](DawEngine& e) {
        auto* lanes = lanes_arg(e.project, c.args);
        const std::uint64_t i = arg_index(c.args, 1).index;
        if (lanes && i < lanes->size())
            lanes->erase(lanes->begin() + static_cast<std::ptrdiff_t>(i));
    });
}

// Looks up the track directly and not through `lanes_arg`, so master lanes can't be renamed here:
// a negative number reads as track 0.
DawResult daw_auto_lane_set_param(DawCall& c) {
    const std::string name = arg_str(c.args, 2);
    bool renamed = false;
    DawResult taken = read_locked(c, [&](DawEngine& e) {
        Track* track = track_arg(e.project, c.args);
        const std::uint64_t i = arg_index(c.args, 1).index;
        if (!track || i >= track->automation.size() ||
            !lane_name_valid(name, e.project, track, true))
            return num(0);
        auto& lanes = track->automation;
        lanes[i].param = name;
        // Keeps the new name from standing twice: another lane that had it goes, with its points.
        // If that lane lay before `i`, the renamed lane's index drops by one; the result 1 means
        // success and is not an index.
        for (std::size_t k = 0; k < lanes.size(); ++k) {
            if (k != i && lanes[k].param == name) {
                lanes.erase(lanes.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
        renamed = true;
        return num(1);
    });
    if (renamed) mark(c.state);
    return taken;
}

DawResult daw_auto_points(DawCall& c) {
    return read_locked(c, [&](DawEngine& e) {
        const AutoLane* lane = lane_arg(e.project, c.args);
        return DawResult::of(points_flat(lane ? std::span(lane->points) : std::span<AutoPoint>()));
    });
}

DawResult daw_auto_points_range(DawCall& c) {
    const double from = arg_num(c.args, 2), to = arg_num(c.args, 3);
    return read_locked(c, [&](DawEngine& e) {
        const AutoLane* lane = lane_arg(e.project, c.args);
        if (!lane) return DawResult::of(points_flat({}, 0.0));
        const auto& pts = lane->points;
        // The points are sorted by beat, so this count is also the index of the first point at or
        // after `from`.
        const auto below = static_cast<std::size_t>(
            std::ranges::count_if(pts, [&](const AutoPoint& p) { return p.beat < from; }));
        const auto upto = static_cast<std::size_t>(
            std::ranges::count_if(pts, [&](const AutoPoint& p) { return p.beat <= to; }));
        const std::size_t first = below > 0 ? below - 1 : 0;
        const std::size_t last = std::min(upto + 1, pts.size());
        // A reversed range can put `first` past `last`, and the unsigned length would then wrap.
        // From 9 to 0 over beats 0 to 3 gives `first` 3 and `last` 2, so nothing is shown.
        const auto shown = first < last ? std::span(pts).subspan(first, last - first)
                                        : std::span<const AutoPoint>();
        return DawResult::of(points_flat(shown, static_cast<double>(first)));
    });
}

// Replaces all points of the lane. An argument that is no list returns early, leaving the project
// unmarked.
DawResult daw_auto_set_points(DawCall& c) {
    if (c.args.size() < 3 || !c.args[2].as_list()) return DawResult::unit();
    const DawList& items = *c.args[2].as_list();
    std::vector<AutoPoint> points;
    points.reserve(items.size() / 2);
    // Stepping by pairs ignores a lone last number.
    for (std::size_t k = 0; k + 1 < items.size(); k += 2) {
        const double* beat = items[k].as_num();
        const double* value = items[k + 1].as_num();
        // A bad item drops its whole pair, so the pairs after it stay aligned.
        if (!beat || !value) continue;
        const auto v = static_cast<float>(*value);
        // The value is tested after narrowing, because a finite double such as 1e300 doesn't fit a
        // float.
        if (std::isfinite(*beat) && std::isfinite(v)) points.push_back({*beat, v});
    }
    sort_points(points);
    return change(c, true, [&](DawEngine& e) {
        if (AutoLane* lane = lane_arg(e.project, c.args)) lane->points = std::move(points);
    });
}

// A number clamped to lo..hi, NaN reading as lo.
double clamp_or_low(double x, double lo, double hi) {
    // The comparison is false for NaN, which therefore becomes `lo`; `std::clamp` would pass it
    // through.
    return x >= lo ? std::min(x, hi) : lo;
}

// Generates the points before taking the lock, then swaps them in for what the lane had in the
// range. The result is the number generated, also when the lane is missing.
DawResult daw_auto_shape(DawCall& c) {
    constexpr double kLongestShape = 4096;
    const std::string shape = arg_str(c.args, 2);
    const double from = clamp_or_low(arg_num(c.args, 3), 0, HUGE_VAL);
    const double to = arg_num(c.args, 4);
    // Written as a negation so that a NaN end is refused along with an infinite or too early one.
    // An infinite `from` fails here too.
    if (!(std::isfinite(to) && to > from)) return num(0);
    const double period = clamp_or_low(arg_num(c.args, 5), 0.125, HUGE_VAL);
    const auto lo = static_cast<float>(clamp_or_low(arg_num(c.args, 6), 0, 1));
    const auto hi = static_cast<float>(clamp_or_low(arg_num(c.args, 7), 0, 1));
    // Clamped before the cast, since converting a double outside the 32-bit range is undefined.
    const auto seed = static_cast<std::uint32_t>(clamp_or_low(arg_num(c.args, 8), 0, 4294967295.0));
    std::vector<AutoPoint> points =
        auto_shape_points(shape, from, std::min(to, from + kLongestShape), period, lo, hi, seed);
    const double count = static_cast<double>(points.size());
    change(c, true, [&](DawEngine& e) {
        AutoLane* lane = lane_arg(e.project, c.args);
        if (!lane) return;
        auto_points_erase_range(lane->points, from, to);
        lane->points.insert(lane->points.end(), points.begin(), points.end());
        // The new points were appended at the end, so on a shared beat the stable sort leaves them
        // after the old ones.
        sort_points(lane->points);
    });
    return num(count);
}

constexpr DawArmEntry kAutomationArms[] = {
    {"daw_auto_lanes", daw_auto_lanes},
    {"daw_auto_lane_empty", daw_auto_lane_empty},
    {"daw_auto_lane_add", daw_auto_lane_add},
    {"daw_auto_lane_remove", daw_auto_lane_remove},
    {"daw_auto_lane_set_param", daw_auto_lane_set_param},
    {"daw_auto_points", daw_auto_points},
    {"daw_auto_points_range", daw_auto_points_range},
    {"daw_auto_set_points", daw_auto_set_points},
    {"daw_auto_shape", daw_auto_shape},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const DawArmEntry> automation_arms() {
    return kAutomationArms;
}

}  // namespace zunt::daw
