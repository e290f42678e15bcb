// The bodies of the routing builtins: sends, side-chains, ducking and modulation links between
// tracks, addressed by their place in the project's route list (the order they were added in).
// A route that would close a loop is refused, and so is one naming a track that is not there.
#include <algorithm>
#include <mutex>

#include "api_arms.hpp"
#include "zunt/daw/track_edits.hpp"

namespace zunt::daw {
namespace {

RouteKind route_kind_of(double k) {
    if (k > 2.5) return RouteKind::Mod;
    if (k > 1.5) return RouteKind::Duck;
    if (k > 0.5) return RouteKind::Sidechain;
    return RouteKind::Send;
}

DawResult daw_route_add(DawCall& c) {
    const RouteKind kind = route_kind_of(arg_num(c.args, 0));
    const std::uint64_t from = arg_index(c.args, 1).index, to = arg_index(c.args, 2).index;
    double answer = -1;
    bool added = false;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        Project& p = c.engine.project;
        if (from >= p.tracks.size() || to >= p.tracks.size() ||
            project_route_creates_cycle(p, from, to))
            return num(-1);
        auto same = std::ranges::find_if(p.routes, [&](const Route& r) {
            return r.kind == kind && r.from == from && r.to == to;
        });
        if (same != p.routes.end()) {
            answer = static_cast<double>(same - p.routes.begin());
        } else {
            p.routes.push_back(Route{{}, from, to, kind == RouteKind::Send ? 0.5f : 1.0f, kind});
            answer = static_cast<double>(p.routes.size() - 1);
            added = true;
        }
    }
    if (added) mark(c.state);
    return num(answer);
}

DawResult daw_route_count(DawCall& c) {
    return read_locked(
        c, [](DawEngine& e) { return num(static_cast<double>(e.project.routes.size())); });
}

DawResult daw_route_get(DawCall& c) {
    const std::uint64_t index = arg_index(c.args, 0).index;
    const std::string key = arg_str(c.args, 1);
    return read_locked(c, [&](DawEngine& e) {
        if (index >= e.project.routes.size()) return num(0);
        const Route& r = e.project.routes[index];
        if (key == "from") return num(static_cast<double>(r.from));
        if (key == "to") return num(static_cast<double>(r.to));
        if (key == "kind") return num(static_cast<double>(static_cast<int>(r.kind)));
        if (key == "amount") return num(r.amount);
        return num(0);
    });
}

// Marks in every case, even when nothing changed.
DawResult daw_route_set(DawCall& c) {
    const std::uint64_t index = arg_index(c.args, 0).index;
    const std::string key = arg_str(c.args, 1);
    const double value = arg_num(c.args, 2);
    return change(c, true, [&](DawEngine& e) {
        if (key != "amount" || index >= e.project.routes.size()) return;
        e.project.routes[index].amount = static_cast<float>(std::clamp(value, 0.0, 2.0));
    });
}

// Marks in every case, even when nothing changed.
DawResult daw_route_remove(DawCall& c) {
    const std::uint64_t index = arg_index(c.args, 0).index;
    return change(c, true, [&](DawEngine& e) {
        auto& routes = e.project.routes;
        if (index < routes.size())
            routes.erase(routes.begin() + static_cast<std::ptrdiff_t>(index));
    });
}

constexpr DawArmEntry kRouteArms[] = {
    {"daw_route_add", daw_route_add},       {"daw_route_count", daw_route_count},
    {"daw_route_get", daw_route_get},       {"daw_route_set", daw_route_set},
    {"daw_route_remove", daw_route_remove},
};

}  // namespace

std::span<const DawArmEntry> route_arms() {
    return kRouteArms;
}

}  // namespace zunt::daw
