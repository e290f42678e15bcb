// Building the live project from its document: the master section, the tracks with their
// instruments, effects, automation and clips, then the checks of the routes and the launcher grid
// against the tracks that were built.
#include "zunt/daw/project_load.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "constructor_tables.hpp"
#include "io_error.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/patch_text.hpp"
#include "zunt/daw/script_room.hpp"

namespace zunt::daw {
namespace {

template <class F>
F clamp_or(F x, F lo, F hi, F not_finite) {
    return std::isfinite(x) ? std::clamp(x, lo, hi) : not_finite;
}

std::vector<TempoPoint> tempo_map_from_doc(const ProjectDoc& doc, LoadProblems* problems) {
    std::vector<TempoPoint> map;
    for (const auto& [beat, bpm] : doc.tempo_map)
        if (std::isfinite(beat) && beat >= 0 && std::isfinite(bpm))
            map.push_back({beat, std::clamp(bpm, 20.0, 400.0)});
    std::ranges::stable_sort(map, {}, &TempoPoint::beat);
    if (map.size() > kMaxTempoPoints) {
        if (problems)
            problems->add(fmt::format("{} tempo point(s) left out: {}",
                                      map.size() - kMaxTempoPoints, tempo_map_limit_text()));
        map.resize(kMaxTempoPoints);
    }
    return map;
}

RouteKind route_kind(std::string_view word) {
    if (word == "mod") return RouteKind::Mod;
    if (word == "duck") return RouteKind::Duck;
    if (word == "sidechain") return RouteKind::Sidechain;
    return RouteKind::Send;
}

// The problems of one part of the project, each line led by where it sits.
struct PartProblems {
    LoadProblems* out;
    std::string where;

    void add(std::string_view what) const {
        if (out) out->add(fmt::format("{}: {}", where, what));
    }
};

FxChain chain_from_docs(std::span<const FxDoc> docs, const std::optional<std::string>& base,
                        float rate, const FxSourceFetch& sources, const PartProblems& problems) {
    // The reader refuses longer chains; a document made in memory is held to the bound here.
    FxChain chain;
    std::vector<std::string> unknown;
    for (const FxDoc& d : docs.first(std::min(docs.size(), kMaxChainEffects))) {
        auto slot = fx_slot_from_doc(d, base, rate, sources);
        if (!slot) {
            unknown.push_back(d.name);
            continue;
        }
        // An effect that could not read its file keeps the source it was made with.
        if (!d.source.empty() && slot->effect && slot->effect->status_text().empty()) {
            problems.add(fmt::format("effect \"{}\": source {} cannot be read", d.name, d.source));
            slot->unread_source = project_file_reference(d.source, base);
        }
        // A script effect whose source does not compile passes the sound through.
        if (std::string error = slot->effect ? slot->effect->query("error") : ""; !error.empty())
            problems.add(fmt::format("effect \"{}\": script: {}", d.name, error));
        chain.push_back(std::move(*slot));
    }
    if (!unknown.empty()) problems.add(fmt::format("{} left out", fx_unknown_text(unknown)));
    return chain;
}

// What a track's instrument is built from, after a patch file has had its say.
struct InstrumentPlan {
    std::string word;
    std::vector<SavedParam> params;
    FxChain patch_effects;
    bool patch_unread = false;  // the patch file it names could not be read
};

InstrumentPlan plan_instrument(const TrackDoc& doc, const std::optional<std::string>& base,
                               float rate, const PartProblems& problems) {
    InstrumentPlan plan{doc.instrument, doc.state, {}};
    if (!doc.state.empty() || doc.patch.empty() || doc.instrument == "sf2") return plan;
    auto text = read_patch_file(resolve_project_path(doc.patch, base));
    if (!text) {
        problems.add(io_error_with_context(fmt::format("patch {}", doc.patch), text.error()));
        plan.patch_unread = true;
        return plan;
    }
    PatchRecord record = patch_text_parse(*text);
    // A patch with more effects than a chain holds counts as one that cannot be read.
    std::vector<std::string> unknown;
    auto effects = fx_chain_from_names(record.fx, rate, &unknown);
    if (!effects) {
        problems.add(fmt::format("patch {}: {}", doc.patch, effects.error()));
        return plan;
    }
    if (!unknown.empty())
        problems.add(fmt::format("patch {}: {} left out", doc.patch, fx_unknown_text(unknown)));
    plan.word = std::move(record.type);
    plan.params = std::move(record.params);
    plan.patch_effects = std::move(*effects);
    return plan;
}

// The file a SoundFont track names, as found from the working directory or below `base`, made
// absolute when it is found; one that is not found stays the file the document named.
std::string soundfont_file(const std::string& patch, const std::optional<std::string>& base) {
    const std::string found = resolve_project_path(patch, base);
    std::error_code ec;
    if (found.empty() || !std::filesystem::exists(found, ec))
        return project_file_reference(patch, base);
    const std::filesystem::path absolute = std::filesystem::absolute(found, ec);
    return ec ? found : absolute.lexically_normal().string();
}

// Why each SoundFont file that one load could not play failed, by file: tracks naming it after
// the first are told the same without reading it again.
using FailedFonts = std::map<std::string, std::string, std::less<>>;

// The track's instrument (null where a SoundFont or kind cannot be had, as `problems` then says),
// or why the configuration the document keeps for it builds none.
Result<std::unique_ptr<Instrument>> build_instrument(const TrackDoc& doc, const std::string& word,
                                                     const std::optional<std::string>& base,
                                                     float rate, const ZoneSampleLoader& samples,
                                                     const PartProblems& problems,
                                                     FailedFonts& failed_fonts) {
    if (!doc.config.empty())
        if (auto configured = instrument_from_config(word, doc.config, base, rate, samples)) {
            if (*configured && **configured && word == "sampler")
                if (std::string error = (**configured)->query("error"); !error.empty())
                    problems.add(fmt::format("sample {}", error));
            return std::move(*configured);
        }
    if (word == "sf2") {
        const std::string file = soundfont_file(doc.patch, base);
        auto known = failed_fonts.find(file);
        if (known == failed_fonts.end()) {
            auto loaded = soundfont_file_instrument(file, rate);
            if (loaded) return std::move(*loaded);
            // A file that cannot be opened is named by the reason; one that does not read is not.
            const std::string& why = loaded.error();
            known = failed_fonts
                        .emplace(file, why.starts_with(file + ": ")
                                           ? fmt::format("soundfont {}", why)
                                           : fmt::format("soundfont {}: {}", file, why))
                        .first;
        }
        problems.add(known->second);
        return nullptr;
    }
    auto made = instrument_create(word.empty() ? "synth" : word, rate);
    if (!made) problems.add(fmt::format("no instrument \"{}\"", word));
    return made;
}

Track track_from_doc(const TrackDoc& doc, const std::optional<std::string>& base, float rate,
                     AudioMap& audio, const ZoneSampleLoader& samples, const FxSourceFetch& sources,
                     const PartProblems& problems, FailedFonts& failed_fonts) {
    const bool is_audio = doc.kind == "audio";
    InstrumentPlan plan;
    std::unique_ptr<Instrument> instrument;
    std::string unbuilt;
    if (!is_audio) {
        plan = plan_instrument(doc, base, rate, problems);
        auto built = build_instrument(doc, plan.word, base, rate, samples, problems, failed_fonts);
        if (built)
            instrument = std::move(*built);
        else
            unbuilt = std::move(built.error());
        if (instrument) instrument->load_params(plan.params);
    }
    // A SoundFont track names the bank it plays by where it was found, and one it could not play
    // as the file the document named; so does a track whose patch file could not be read.
    std::string patch = doc.patch;
    if (plan.word == "sf2")
        patch = instrument && !instrument->source_path().empty() ? instrument->source_path()
                                                                 : soundfont_file(doc.patch, base);
    else if (plan.patch_unread)
        patch = project_file_reference(doc.patch, base);
    Track track = track_new(doc.name, is_audio ? TrackKind::Audio : TrackKind::Instrument,
                            doc.color, std::move(instrument));
    if (!unbuilt.empty()) {
        // Kept as read, so that saving the project gives the user's text back, but for the files
        // a sampler's zones name, which stay the files the document named.
        track.unbuilt_config = doc.config;
        if (plan.word == "sampler")
            if (auto rebased = sampler_config_move_files(doc.config, [&](const std::string& file) {
                    std::optional<std::string> moved;
                    if (std::string named = project_file_reference(file, base); named != file)
                        moved = std::move(named);
                    return moved;
                }))
                track.unbuilt_config = std::move(*rebased);
        track.unbuilt_params = doc.state;
        problems.add(fmt::format("is silent: {}", unbuilt));
    }
    track.instrument_kind = !plan.word.empty() || is_audio ? plan.word : "synth";
    track.patch = std::move(patch);
    track.level = clamp_or(doc.level, 0.0f, 2.0f, 0.8f);
    track.pan = clamp_or(doc.pan, -1.0f, 1.0f, 0.0f);
    track.muted = doc.muted;
    track.solo = doc.solo;
    track.effects = doc.effects.empty()
                        ? std::move(plan.patch_effects)
                        : chain_from_docs(doc.effects, base, rate, sources, problems);
    track.automation = auto_lanes_from_docs(doc.automation);
    // Each missing file is told once, however many clips name it.
    std::set<std::string_view> missing;
    const auto clip_of = [&](const ClipDoc& c) {
        auto clip = clip_from_doc(c, base, audio);
        if (!clip && missing.insert(c.audio_path).second)
            problems.add(fmt::format("audio {} cannot be read", c.audio_path));
        return clip;
    };
    for (const ClipDoc& c : doc.clips)
        if (auto clip = clip_of(c)) track.clips.push_back(std::move(*clip));
    for (const ClipDoc& c : doc.session) {
        if (auto clip = clip_of(c)) {
            track.session_clips.push_back(std::move(*clip));
        } else {
            const double length = c.len >= 1 ? c.len : 1.0;  // also for a length not a number
            track.session_clips.push_back(clip_new(c.name + " (missing)", 0, length));
        }
    }
    return track;
}

// Routes between tracks that exist, not to themselves, with amounts within 0..4.
void check_routes(Project& project) {
    const std::size_t n = project.tracks.size();
    std::erase_if(project.routes,
                  [&](const Route& r) { return r.from >= n || r.to >= n || r.from == r.to; });
    for (Route& r : project.routes) r.amount = clamp_or(r.amount, 0.0f, 4.0f, 0.5f);
}

// Grid cells name session clips that exist, else they are empty.
void check_grid(Project& project) {
    auto& rows = project.slots;
    if (rows.size() > kMaxSceneRows) rows.resize(kMaxSceneRows);
    for (auto& row : rows) {
        if (row.size() > kMaxSlotColumns) row.resize(kMaxSlotColumns);
        for (std::size_t j = 0; j < row.size(); ++j) {
            const bool valid =
                j < project.tracks.size() && row[j] >= 0 &&
                static_cast<std::size_t>(row[j]) < project.tracks[j].session_clips.size();
            if (!valid) row[j] = -1;
        }
    }
    if (project.scenes.size() > kMaxSceneRows) project.scenes.resize(kMaxSceneRows);
}

}  // namespace

std::optional<Clip> clip_from_doc(const ClipDoc& doc, const std::optional<std::string>& base,
                                  AudioMap& audio) {
    Clip clip;
    if (!doc.audio_path.empty()) {
        auto shared = project_audio_fetch(doc.audio_path, base, audio);
        if (!shared) return std::nullopt;
        clip.content = AudioContent{doc.gain, doc.pitch, doc.warp, doc.offset_s, std::move(shared)};
    } else {
        NoteContent notes;
        notes.notes.reserve(doc.midi_notes.size());
        for (const NoteDoc& n : doc.midi_notes)
            notes.notes.push_back({n.lyric, n.start, n.len, n.vel, n.pan, n.cutoff, n.reso, n.key});
        clip.content = std::move(notes);
    }
    clip.name = doc.name;
    clip.lyric_text = doc.lyric_text;
    clip.lyric_lang = doc.lyric_lang;
    clip.tag = doc.tag;
    clip.start = doc.start;
    clip.length = doc.len;
    clip.loop_length = doc.loop_len;
    return clip;
}

std::vector<AutoLane> auto_lanes_from_docs(std::span<const AutoDoc> docs) {
    std::vector<AutoLane> lanes;
    lanes.reserve(docs.size());
    for (const AutoDoc& d : docs) {
        AutoLane& lane = lanes.emplace_back();
        lane.param = d.param;
        for (const auto& [beat, value] : d.points)
            if (std::isfinite(beat) && std::isfinite(value)) lane.points.push_back({beat, value});
        std::ranges::stable_sort(lane.points, {}, &AutoPoint::beat);
    }
    return lanes;
}

void LoadProblems::add(std::string line) {
    if (lines.size() < kMostLines)
        lines.push_back(std::move(line));
    else
        ++more;
}

std::string LoadProblems::text() const {
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "" : "; ") + line;
    if (more > 0) out += fmt::format("; {} more", more);
    return out;
}

Project project_from_doc(const ProjectDoc& doc, const std::optional<std::string>& base, float rate,
                         AudioMap& audio, const ZoneSampleLoader& samples,
                         const FxSourceFetch& sources, LoadProblems* problems) {
    // The scripts of the project share one room for their delay lines; those past it stay silent.
    const ScriptRoom room(script_room_limit());
    Project p;
    p.name = doc.name;
    p.tempo_map = tempo_map_from_doc(doc, problems);
    p.bpm = clamp_or(doc.tempo_bpm, 20.0, 400.0, 120.0);
    p.limiter = doc.limiter;
    p.master_level = clamp_or(doc.master_level, 0.0f, 2.0f, 0.9f);
    p.loop_on = doc.loop_on;
    p.loop_start = doc.loop_start;
    p.loop_end = doc.loop_end > doc.loop_start ? doc.loop_end : doc.loop_start + 16;
    p.meta = doc.meta;
    p.master_effects =
        chain_from_docs(doc.master_effects, base, rate, sources, {problems, "master"});
    p.master_automation = auto_lanes_from_docs(doc.master_auto);
    for (const RouteDoc& r : doc.routes) {
        Route route;
        route.keys = r.keys;
        route.from = r.from;
        route.to = r.to;
        route.amount = r.amount;
        route.kind = route_kind(r.kind);
        p.routes.push_back(std::move(route));
    }
    p.scenes = doc.scenes;
    p.slots = doc.slots;
    p.session_only = doc.session_only;
    p.launch_quantum = clamp_or(doc.performance_launch_quantize_beats, 0.0, 64.0, 4.0);
    p.tracks.reserve(doc.tracks.size());
    FailedFonts failed_fonts;
    for (const TrackDoc& t : doc.tracks) {
        const PartProblems where{
            problems,
            problems ? fmt::format("track {} \"{}\"", p.tracks.size() + 1, t.name) : std::string()};
        p.tracks.push_back(
            track_from_doc(t, base, rate, audio, samples, sources, where, failed_fonts));
    }
    check_routes(p);
    check_grid(p);
    return p;
}

Project engine_swap_project(DawEngine& engine, Project project) {
    engine_stop(engine);
    std::swap(engine.project, project);
    engine.song_position = 0;
    if (engine.armed_track && *engine.armed_track >= engine.project.tracks.size())
        engine.armed_track.reset();
    engine_sync_track_state(engine);
    return project;
}

void engine_load_project(DawEngine& engine, const ProjectDoc& doc,
                         const std::optional<std::string>& base, AudioMap& audio,
                         const ZoneSampleLoader& samples, const FxSourceFetch& sources) {
    engine_swap_project(engine,
                        project_from_doc(doc, base, engine.sample_rate, audio, samples, sources));
}

FxSourceFetch project_fx_sources(const ProjectDoc& doc, const std::optional<std::string>& base,
                                 float rate) {
    std::vector<const FxDoc*> docs;
    for (const FxDoc& d : doc.master_effects) docs.push_back(&d);
    for (const TrackDoc& t : doc.tracks)
        for (const FxDoc& d : t.effects) docs.push_back(&d);
    return fx_prepare_doc_sources(docs, base, rate);
}

std::unique_ptr<DawEngine> job_engine_from_doc(const ProjectDoc& doc,
                                               const std::optional<std::string>& base, float rate,
                                               AudioMap& audio, const ZoneSampleLoader& samples) {
    auto engine = std::make_unique<DawEngine>(rate);
    engine_load_project(*engine, doc, base, audio, samples);
    return engine;
}

}  // namespace zunt::daw
