// The "daw_duck_" builtins: key-triggered ducking. A duck is a route of kind duck (source track,
// target track, keys, amount) plus a "Ducker" on the target's chain; both are made under one
// engine lock, so the render thread never sees the route without its effect. The builtins also
// read and tune the first Ducker of a track in decibels and milliseconds, draw its curve, remove
// ducks and suggest key groups by the track's instrument.
#include "api_duck.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <mutex>

#include "api_arms.hpp"
#include "dsp/ducker.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/track_edits.hpp"

namespace zunt::daw {
namespace {

// Bounds how many loop passes of one clip duck_keys counts.
constexpr std::size_t kDuckMostRepeats = 512;

// A suggestion offered by duck_keys. The keys are in the text form that duck_keys_parse reads, so
// a script can hand them on to "daw_duck_add"; an empty text stands for every key.
struct KeyGroup {
    std::string_view name;
    std::string_view keys;
};

constexpr KeyGroup kDrumGroups[] = {
    {"Kick", "35,36"},  {"Snare", "37,38,40"},         {"Clap", "39"},    {"Closed hat", "42,44"},
    {"Open hat", "46"}, {"Toms", "41,43,45,47,48,50"}, {"Every hit", ""},
};
constexpr KeyGroup kMelodicGroups[] = {
    {"Every note", ""},
    {"Low notes (below C3)", "0-47"},
    {"High notes (C4 and up)", "60-127"},
};

// A key number of a keys item; none when it does not read or is negative.
std::optional<double> key_number(std::string_view text) {
    // Fractions are cut, so "36.9" gives 36. A huge finite number such as 1e300 passes here and is
    // limited by the range code in duck_keys_parse.
    const auto x = parse_decimal(text);
    if (!x || !std::isfinite(*x) || *x < 0) return std::nullopt;
    return std::trunc(*x);
}

// The settings in the builtins' units, from a Ducker's first five normalised values.
struct DuckUnits {
    double depth_db, attack_ms, hold_ms, release_ms, curve;
};

DuckUnits units_of(std::span<const FxParamSpec> p) {
    // A missing parameter reads as 0. The times grow with the square of the stored value: an
    // attack of 0.08 gives 0.0064 * 0.04 + 0.0005 = 0.000756 s, or 0.756 ms, and a release of 0.2
    // gives 76.8 ms.
    const auto v = [&](std::size_t i) { return i < p.size() ? double{p[i].value} : 0.0; };
    return {v(0) * 30, (v(1) * v(1) * 0.04 + 0.0005) * 1000, v(2) * 200,
            (v(3) * v(3) * 1.17 + 0.03) * 1000, v(4)};
}

// The normalised value of setting `i` (depth, attack, hold, release, curve) given in its unit,
// clamped to 0..1. A time below the shortest maps to the shortest.
float setting_unit(std::size_t i, double x) {
    // The inverse of units_of, so the constants of both must change together. An attack of 20.5 ms
    // gives (0.0205 - 0.0005) / 0.04 = 0.5 and a stored value of about 0.707. The inner max keeps
    // the square root off negative numbers: 0.1 ms becomes 0, which reads back as 0.5 ms.
    double v = 0;
    switch (i) {
        case 0: v = x / 30; break;
        case 1: v = std::sqrt(std::max((x / 1000 - 0.0005) / 0.04, 0.0)); break;
        case 2: v = x / 200; break;
        case 3: v = std::sqrt(std::max((x / 1000 - 0.03) / 1.17, 0.0)); break;
        default: v = x; break;
    }
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

// The order is shared by the parameter slots, the cases of setting_unit, the fields of DuckUnits
// and the script's arguments, so a change here has to be made in all of them.
constexpr std::string_view kDuckSettingNames[] = {"depth", "attack", "hold", "release", "curve"};

bool is_ducker(const FxSlot& slot) {
    return slot.effect && slot.effect->name() == "Ducker";
}

std::optional<std::size_t> first_ducker(const FxChain& chain) {
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (is_ducker(chain[i])) return i;
    return std::nullopt;
}

// The first Ducker of a track; null for a track that has none or is not there.
FxSlot* track_ducker(Project& p, std::uint64_t track) {
    // Call with the engine's lock held and keep it while using the result: the pointer leads into
    // the chain's own storage and goes stale when the chain grows or loses a slot.
    if (track >= p.tracks.size()) return nullptr;
    FxChain& chain = p.tracks[track].effects;
    const auto slot = first_ducker(chain);
    return slot ? &chain[*slot] : nullptr;
}

// The result reads back through duck_keys_parse to the same keys when they are sorted and below
// 128; no keys give "".
std::string keys_text(std::span<const std::uint8_t> keys) {
    std::string out;
    for (std::uint8_t k : keys) {
        if (!out.empty()) out += ',';
        out += fmt::format("{}", k);
    }
    return out;
}

DawResult duck_empty_list() {
    return DawResult::of(DawValue::list({}));
}

DawResult duck_add(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    // The arguments are read and the key text parsed before the lock is taken, which keeps the
    // time it is held short.
    const std::uint64_t from = arg_index(args, 0).index, to = arg_index(args, 1).index;
    std::vector<std::uint8_t> keys = duck_keys_parse(arg_str(args, 2));
    const auto amount =
        static_cast<float>(args.size() < 4 ? 1.0 : std::clamp(arg_num(args, 3), 0.0, 2.0));
    double route_index = 0, slot_index = 0;
    {
        std::lock_guard hold(e.lock);
        Project& p = e.project;
        // Both indexes are checked before the cycle test uses them. A refusal returns before
        // anything is changed or marked.
        if (from == to || from >= p.tracks.size() || to >= p.tracks.size() ||
            project_route_creates_cycle(p, from, to))
            return duck_empty_list();
        // A pair of tracks has one duck: adding it again replaces the keys and amount of the
        // existing route, so its index stays the same.
        auto same = std::ranges::find_if(p.routes, [&](const Route& r) {
            return r.kind == RouteKind::Duck && r.from == from && r.to == to;
        });
        if (same != p.routes.end()) {
            same->keys = std::move(keys);
            same->amount = amount;
        } else {
            p.routes.push_back(Route{std::move(keys), from, to, amount, RouteKind::Duck});
            // push_back may have moved the routes, so the iterator is taken afresh before the
            // index is computed from it.
            same = p.routes.end() - 1;
        }
        route_index = static_cast<double>(same - p.routes.begin());
        FxChain& chain = p.tracks[to].effects;
        // Ducks from several sources onto one target share its first Ducker; a new one is made
        // only when the chain has none.
        auto slot = first_ducker(chain);
        if (!slot && chain.size() >= kMaxChainEffects) {
            // The route stays even though the effect could not be added: the script gets the
            // route's index with -1 as the slot, and the status text gives the reason.
            state.status = fmt::format("Ducker not added: {}", fx_chain_limit_text());
        } else if (!slot) {
            std::optional<FxSlot> made = fx_create("Ducker", e.sample_rate);
            if (made) {
                chain.push_back(std::move(*made));
                slot = chain.size() - 1;
            }
        }
        slot_index = slot ? static_cast<double>(*slot) : -1;
    }
    mark(state);
    return DawResult::of(DawValue::list({DawValue::num(route_index), DawValue::num(slot_index)}));
}

// Gives 1, or 0 when the track has no Ducker. Settings left off the end keep their values, so a
// call with a track and 6 changes just the depth to 6 dB.
DawResult duck_set(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::uint64_t track = arg_index(args, 0).index;
    {
        std::lock_guard hold(e.lock);
        FxSlot* slot = track_ducker(e.project, track);
        if (!slot) return num(0);
        for (std::size_t i = 0; i < std::size(kDuckSettingNames); ++i)
            if (i + 1 < args.size())
                fx_slot_set_param(*slot, i, setting_unit(i, arg_num(args, i + 1)));
    }
    mark(state);
    return num(1);
}

DawResult duck_get(DawEngine& e, std::span<const DawValue> args) {
    const std::uint64_t track = arg_index(args, 0).index;
    // Held until the return because the slot points into the chain, whose parameters are read
    // below.
    std::lock_guard hold(e.lock);
    const FxSlot* slot = track_ducker(e.project, track);
    if (!slot) return duck_empty_list();
    const DuckUnits u = units_of(slot->params);
    const double values[] = {u.depth_db, u.attack_ms, u.hold_ms, u.release_ms, u.curve};
    return DawResult::of(list_from_numbers(values));
}

DawResult duck_shape(std::span<const DawValue> args) {
    dsp::DuckerSettings s;
    // No track comes first here, so argument i is setting i, while duck_set reads it from i + 1.
    // Going through setting_unit gives the drawn curve the same limits as a Ducker that is set to
    // these values.
    for (std::size_t i = 0; i < std::size(kDuckSettingNames); ++i)
        dsp::ducker_apply_param(s, kDuckSettingNames[i], setting_unit(i, arg_num(args, i)));
    // The number of points, cut to a whole number and held to 2..256: 64.9 gives 64 and 1000 gives
    // 256.
    const double count = std::clamp(std::trunc(arg_num(args, 5)), 2.0, 256.0);
    const auto curve = dsp::ducker_curve(s, static_cast<std::size_t>(count));
    DawList out;
    out.reserve(curve.size());
    for (float g : curve) out.push_back(DawValue::num(g));
    return DawResult::of(DawValue::list(std::move(out)));
}

// The index counts routes of every kind, as duck_add and duck_list report it. After a removal the
// later routes move down by one, so indexes a script still holds may be out of date.
DawResult duck_remove(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::uint64_t index = arg_index(args, 0).index;
    const bool remove_effect = arg_num(args, 1) > 0.5;
    {
        std::lock_guard hold(e.lock);
        Project& p = e.project;
        if (index >= p.routes.size() || p.routes[index].kind != RouteKind::Duck) return num(0);
        // Read before the erase, after which the same index names the next route or none.
        const std::size_t target = p.routes[index].to;
        p.routes.erase(p.routes.begin() + static_cast<std::ptrdiff_t>(index));
        // Other ducks onto the same track rely on the same effect, so it may go only with the last
        // of them. The erase then takes every Ducker on the chain, not just the first.
        const bool still_ducked = std::ranges::any_of(
            p.routes, [&](const Route& r) { return r.kind == RouteKind::Duck && r.to == target; });
        if (remove_effect && !still_ducked && target < p.tracks.size())
            std::erase_if(p.tracks[target].effects, is_ducker);
    }
    mark(state);
    return num(1);
}

// Answers a flat list of three values per group: its name, its keys text and how many notes of the
// track it would catch. A track that does not exist gives an empty list.
DawResult duck_keys(DawEngine& e, std::span<const DawValue> args) {
    const std::uint64_t track = arg_index(args, 0).index;
    std::lock_guard hold(e.lock);
    const Project& p = e.project;
    if (track >= p.tracks.size()) return duck_empty_list();
    const Track& t = p.tracks[track];
    const std::span<const KeyGroup> groups = t.instrument_kind == "drums"
                                                 ? std::span<const KeyGroup>(kDrumGroups)
                                                 : std::span<const KeyGroup>(kMelodicGroups);
    DawList out;
    for (const KeyGroup& g : groups) {
        const std::vector<std::uint8_t> keys = duck_keys_parse(g.keys);
        double count = 0;
        for (const Clip& clip : t.clips) {
            const auto* content = std::get_if<NoteContent>(&clip.content);
            if (!content) continue;
            double repeats = 1;
            // A last, partial pass counts as a whole one. A clip of 16 beats looping every 4
            // counts 4 times; one of 1000 looping every 0.25 would count 4000 times and is held to
            // 512.
            if (const auto loop = clip_loop(clip))
                repeats = std::min(std::ceil(clip.length / *loop), double{kDuckMostRepeats});
            std::size_t matching = 0;
            // The binary search depends on duck_keys_parse returning its keys in ascending order.
            // An empty list matches every note.
            for (std::size_t i = 0; i < content->notes.size(); ++i)
                if (keys.empty() || std::ranges::binary_search(keys, content->notes[i].key))
                    ++matching;
            count += static_cast<double>(matching) * repeats;
        }
        out.push_back(DawValue::str(std::string(g.name)));
        out.push_back(DawValue::str(std::string(g.keys)));
        out.push_back(DawValue::num(count));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// Five values per duck: route index, source, target, keys text, and the slot of the target's first
// Ducker or -1. The index skips over the sends but still counts them, so it fits duck_remove.
DawResult duck_list(DawEngine& e) {
    std::lock_guard hold(e.lock);
    const Project& p = e.project;
    DawList out;
    for (std::size_t i = 0; i < p.routes.size(); ++i) {
        const Route& r = p.routes[i];
        if (r.kind != RouteKind::Duck) continue;
        std::optional<std::size_t> slot;
        if (r.to < p.tracks.size()) slot = first_ducker(p.tracks[r.to].effects);
        out.push_back(DawValue::num(static_cast<double>(i)));
        out.push_back(DawValue::num(static_cast<double>(r.from)));
        out.push_back(DawValue::num(static_cast<double>(r.to)));
        out.push_back(DawValue::str(keys_text(r.keys)));
        out.push_back(DawValue::num(slot ? static_cast<double>(*slot) : -1.0));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

}  // namespace

std::vector<std::uint8_t> duck_keys_parse(std::string_view text) {
    // A mark per key: a long text of wide ranges costs no more memory than a short one.
    std::bitset<128> marked;
    const auto add_range = [&](double lo, double hi) {
        if (lo > hi) std::swap(lo, hi);
        // The ends stay doubles until they are bounded, since 1e300 does not fit an integer.
        // "125-200" marks 125 to 127, and "300-400" marks nothing because it starts above 127.
        for (double k = lo; k <= std::min(hi, 127.0); ++k) marked.set(static_cast<std::size_t>(k));
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(" ,;", at);
        const std::string_view item =
            text.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (item.empty()) continue;
        // Searching from the second character leaves a leading minus with its number, so "-3" is
        // read as a negative key and skipped, not taken as a range.
        const std::size_t dash = item.find('-', 1);
        if (dash == std::string_view::npos) {
            if (const auto k = key_number(item)) add_range(*k, *k);
            continue;
        }
        const auto a = key_number(item.substr(0, dash)), b = key_number(item.substr(dash + 1));
        if (a && b) add_range(*a, *b);
    }
    std::vector<std::uint8_t> keys;
    // Walking the marks upwards gives the sorted order, free of duplicates, that callers rely on.
    for (std::size_t k = 0; k < marked.size(); ++k)
        if (marked[k]) keys.push_back(static_cast<std::uint8_t>(k));
    return keys;
}

DawResult daw_duck_dispatch(DawState& state, std::string_view name,
                            std::span<const DawValue> args) {
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    if (name == "daw_duck_add") return duck_add(state, *engine, args);
    if (name == "daw_duck_set") return duck_set(state, *engine, args);
    if (name == "daw_duck_get") return duck_get(*engine, args);
    if (name == "daw_duck_shape") return duck_shape(args);
    if (name == "daw_duck_remove") return duck_remove(state, *engine, args);
    if (name == "daw_duck_keys") return duck_keys(*engine, args);
    if (name == "daw_duck_list") return duck_list(*engine);
    // Reached by the bare prefix too, since daw_call sends each name that begins with it here.
    return unknown_builtin(name);
}

}  // namespace zunt::daw
