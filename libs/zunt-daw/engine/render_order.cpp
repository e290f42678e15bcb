// The order in which tracks render: sources before targets, cycles broken by index, and the
// waves of tracks that may render at the same time. Rebuilt only when the routes or the track
// count change.
#include <algorithm>
#include <bit>

#include "render_parts.hpp"

namespace zunt::daw {

// Only the track count and each route's from, to and kind enter the hash, so a change to anything
// else leaves the stored order standing. The rotation makes the sequence of routes count too.
std::uint64_t engine_route_hash(const Project& project) {
    std::uint64_t h = project.tracks.size() + 0x9E3779B97F4A7C15ull;
    for (const Route& r : project.routes) {
        // The fields stay apart while `to` is below 65536 and `kind` below 16: from 1, to 2 gives
        // 1048576 + 32, plus the kind.
        const std::uint64_t mix = (static_cast<std::uint64_t>(r.from) << 20) |
                                  (static_cast<std::uint64_t>(r.to) << 4) |
                                  static_cast<std::uint64_t>(r.kind);
        h = (std::rotl(h, 7) ^ mix) * 0x100000001B3ull;
    }
    return h;
}

namespace detail {

namespace {

// Sweeps the tracks by index, placing those with no unplaced source, until a sweep places none.
// With three tracks and a route 2 to 0, the first sweep places 1 and 2, the second 0.
std::vector<std::size_t> dependency_order(const Project& project) {
    const std::size_t n = project.tracks.size();
    std::vector<std::size_t> indegree(n, 0);
    for (const Route& r : project.routes)
        if (r.from < n && r.to < n) ++indegree[r.to];
    std::vector<std::size_t> order;
    std::vector<bool> placed(n, false);
    for (bool placed_any = true; placed_any;) {
        placed_any = false;
        for (std::size_t t = 0; t < n; ++t) {
            if (placed[t] || indegree[t] != 0) continue;
            order.push_back(t);
            placed[t] = true;
            placed_any = true;
            for (const Route& r : project.routes)
                if (r.from == t && r.to < n && indegree[r.to] > 0) --indegree[r.to];
        }
    }
    // What is left sits on a cycle or downstream of one; it goes last, by index, so the order
    // still names each track once.
    for (std::size_t t = 0; t < n; ++t)
        if (!placed[t]) order.push_back(t);
    return order;
}

std::vector<std::vector<std::size_t>> dependency_waves(const Project& project,
                                                       const std::vector<std::size_t>& order) {
    const std::size_t n = project.tracks.size();
    std::vector<std::size_t> place(n, 0), level(n, 0);
    for (std::size_t k = 0; k < order.size(); ++k) place[order[k]] = k;
    std::size_t highest = 0;
    // Walking in render order means the level of an earlier source is already final. Routes from a
    // later-placed track are skipped, which is how a cycle is cut: with 0 to 1 and 1 to 0, track 0
    // gets level 0 and track 1 level 1.
    for (std::size_t t : order) {
        for (const Route& r : project.routes)
            if (r.to == t && route_valid(r, n) && place[r.from] < place[t])
                level[t] = std::max(level[t], level[r.from] + 1);
        highest = std::max(highest, level[t]);
    }
    std::vector<std::vector<std::size_t>> waves(n == 0 ? 0 : highest + 1);
    for (std::size_t t : order) waves[level[t]].push_back(t);
    for (auto& wave : waves) std::sort(wave.begin(), wave.end());
    return waves;
}

}  // namespace

void update_render_order(DawEngine& engine) {
    const std::uint64_t h = engine_route_hash(engine.project);
    if (h != engine.route_hash) {
        engine.render_order = dependency_order(engine.project);
        // Emptied so that the count below no longer matches and the waves are rebuilt from the new
        // order.
        engine.render_waves.clear();
        engine.route_hash = h;
    }
    std::size_t entries = 0;
    for (const auto& wave : engine.render_waves) entries += wave.size();
    if (entries != engine.project.tracks.size())
        engine.render_waves = dependency_waves(engine.project, engine.render_order);
}

}  // namespace detail

}  // namespace zunt::daw
