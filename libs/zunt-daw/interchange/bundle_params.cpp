// The stems bundle's parameters document, built from the job's project.

#include "interchange/bundle_params.hpp"

#include <cmath>

namespace zunt::daw {

namespace {

using Json = nlohmann::json;

// A number as the document holds it: a 64-bit float, or null when it is not finite.
Json bundle_number(double v) {
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

// Turns the lookup's null pointer into a JSON null, so a track without a file still has its key in
// the document.
Json bundle_name_or_null(const std::string* name) {
    return name != nullptr ? Json(*name) : Json(nullptr);
}

// Works for any list whose entries have `track` and `name`, so stems and files share it. `track`
// is the 0-based index into project.tracks, and the first match wins. The pointer refers into the
// caller's list and is valid only while that list is.
template <typename List>
const std::string* bundle_file_of(const List& list, std::size_t track) {
    for (const auto& f : list)
        if (f.track == track) return &f.name;
    return nullptr;
}

Json bundle_lanes(const std::vector<AutoLane>& lanes, double start) {
    Json out = Json::array();
    for (const AutoLane& lane : lanes) out.push_back(auto_lane_to_json(lane, start));
    return out;
}

// Indexed by the numeric value of Route::kind, so the order here must follow that enum.
constexpr const char* kRouteKindWords[] = {"send", "sidechain", "duck", "mod"};

}  // namespace

Json fx_slots_to_json(const FxChain& chain) {
    Json out = Json::array();
    for (const FxSlot& slot : chain) {
        Json params = Json::object();
        // Keyed by name, so the slot's parameter order is not kept and a repeated name would leave
        // only its last value.
        for (const FxParamSpec& p : slot.params)
            params[std::string(p.name)] = bundle_number(p.value);
        out.push_back(
            Json{{"bypass", slot.bypass}, {"name", slot.name}, {"params", std::move(params)}});
    }
    return out;
}

Json auto_lane_to_json(const AutoLane& lane, double start) {
    Json points = Json::array();
    // Points before `start` are kept with negative beats: with start 8, beat 10 becomes 2 and beat
    // 4 becomes -4.
    for (const AutoPoint& p : lane.points)
        points.push_back(Json::array({bundle_number(p.beat - start), bundle_number(p.value)}));
    return Json{{"param", lane.param}, {"points", std::move(points)}};
}

// Lists every project track, including those with no stem or MIDI file, whose file keys are then
// null.
Json bundle_params_json(const Project& project, std::span<const BundleStem> stems,
                        std::span<const BundleFile> midi, double start, double end,
                        std::span<const BundleFile> instruments) {
    Json tracks = Json::array();
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const Track& t = project.tracks[i];
        // Stays an empty array when the track has no instrument. Name and value pairs, unlike the
        // effects' object, keep the order of save_params and any repeated names.
        Json state = Json::array();
        if (t.instrument)
            for (const SavedParam& p : t.instrument->save_params())
                state.push_back(Json::array({p.name, bundle_number(p.value)}));
        Json track = Json::object();
        track["automation"] = bundle_lanes(t.automation, start);
        track["effects"] = fx_slots_to_json(t.effects);
        // Counted from 1, while the file lookups below take the 0-based `i`.
        track["index"] = i + 1;
        track["instrument"] = t.instrument_kind;
        track["instrument_state"] = std::move(state);
        track["kind"] = t.kind == TrackKind::Audio ? "audio" : "instrument";
        track["midi"] = bundle_name_or_null(bundle_file_of(midi, i));
        track["mute"] = t.muted;
        track["name"] = t.name;
        track["pan"] = bundle_number(t.pan);
        track["patch"] = bundle_name_or_null(bundle_file_of(instruments, i));
        track["solo"] = t.solo;
        track["soundfont"] = t.instrument_kind == "sf2" ? Json(t.patch) : Json(nullptr);
        track["stem"] = bundle_name_or_null(bundle_file_of(stems, i));
        track["volume"] = bundle_number(t.level);
        tracks.push_back(std::move(track));
    }
    Json routes = Json::array();
    for (const Route& r : project.routes) {
        Json keys = Json::array();
        for (const std::uint8_t k : r.keys) keys.push_back(k);
        // A value past the four words is written as "send" instead of reading beyond the table: 1
        // gives "sidechain", 4 gives "send".
        const auto kind = std::size_t(r.kind);
        // Both ends are shifted by one to match the tracks' "index": a route from 0 to 2 is
        // written as 1 to 3.
        routes.push_back(Json{{"amount", bundle_number(r.amount)},
                              {"from", r.from + 1},
                              {"keys", std::move(keys)},
                              {"kind", kind < 4 ? kRouteKindWords[kind] : "send"},
                              {"to", r.to + 1}});
    }
    // Shifted like the automation points and not clipped to the range, so a tempo set before
    // `start` stays as a negative beat.
    Json tempo_map = Json::array();
    for (const TempoPoint& p : project.tempo_map)
        tempo_map.push_back(Json::array({bundle_number(p.beat - start), bundle_number(p.bpm)}));
    Json doc = Json::object();
    doc["bpm"] = bundle_number(project.bpm);
    doc["format"] = "ZidiDuroded stems bundle 1";
    doc["master"] = Json{{"automation", bundle_lanes(project.master_automation, start)},
                         {"effects", fx_slots_to_json(project.master_effects)},
                         {"limiter", project.limiter},
                         {"volume", bundle_number(project.master_level)}};
    doc["note"] =
        "Stems are rendered through each track's own effects (not the master chain); volume and "
        "pan are already in the stems unless the stem is dry.";
    doc["project"] = project.name;
    // These are project beats, not shifted: adding the first to a tempo or automation beat gives
    // its place in the project.
    doc["range_beats"] = Json::array({bundle_number(start), bundle_number(end)});
    doc["routes"] = std::move(routes);
    doc["tempo_map"] = std::move(tempo_map);
    // A constant, not read from the project.
    doc["time_signature"] = Json::array({4, 4});
    doc["tracks"] = std::move(tracks);
    return doc;
}

}  // namespace zunt::daw
