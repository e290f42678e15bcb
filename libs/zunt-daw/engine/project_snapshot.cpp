// The live project taken as a document: every record copied field by field, the instruments and
// effects asked for what they keep beyond their parameters.
#include <cmath>

#include "zunt/daw/project_doc.hpp"

namespace zunt::daw {
namespace {

// A float that has a JSON form, else the value its key reads as when absent.
template <class F>
F finite_or(F x, F absent) {
    // Both arguments share one type, so callers must write 0.0 for a double and 0.0f for a float;
    // a mix does not compile.
    return std::isfinite(x) ? x : absent;
}

// Works on its own copy and drops an entry without a finite value, rather than storing a made-up
// number under the parameter's name.
std::vector<SavedParam> finite_params(std::vector<SavedParam> params) {
    std::erase_if(params, [](const SavedParam& p) { return !std::isfinite(p.value); });
    return params;
}

NoteDoc note_to_doc(const Note& n) {
    NoteDoc d;
    d.start = finite_or(n.start, 0.0);
    d.len = finite_or(n.length, 0.0);
    d.key = n.key;
    d.vel = finite_or(n.velocity, 0.0f);
    d.pan = finite_or(n.pan, 0.0f);
    // Cutoff and reso fall back to 0.5, unlike the other numbers of a note, which fall back to 0.
    d.cutoff = finite_or(n.cutoff, 0.5f);
    d.reso = finite_or(n.reso, 0.5f);
    d.lyric = n.lyric;
    return d;
}

// Indexed by the numeric value of a route's kind in project_to_doc, so the order here must follow
// that enumeration.
constexpr const char* kRouteWords[] = {"send", "sidechain", "duck", "mod"};

}  // namespace

// Serves arrangement and session clips alike and gives one record per clip, in order.
std::vector<ClipDoc> clip_to_doc(std::span<const Clip> clips) {
    std::vector<ClipDoc> out;
    out.reserve(clips.size());
    for (const Clip& clip : clips) {
        ClipDoc& d = out.emplace_back();
        d.name = clip.name;
        d.start = finite_or(clip.start, 0.0);
        d.len = finite_or(clip.length, 0.0);
        d.loop_len = finite_or(clip.loop_length, 0.0);
        d.lyric_text = clip.lyric_text;
        d.lyric_lang = clip.lyric_lang;
        d.tag = clip.tag;
        // One branch at most runs; the fields of the other content keep the defaults of ClipDoc.
        if (const auto* notes = std::get_if<NoteContent>(&clip.content)) {
            d.midi_notes.reserve(notes->notes.size());
            for (const Note& n : notes->notes) d.midi_notes.push_back(note_to_doc(n));
        } else if (const auto* audio = std::get_if<AudioContent>(&clip.content)) {
            // A clip may have no audio object, and then its path is empty.
            d.audio_path = audio->audio ? audio->audio->path : std::string();
            d.offset_s = finite_or(audio->offset, 0.0);
            d.gain = finite_or(audio->gain, 1.0f);
            d.pitch = finite_or(audio->pitch, 0.0f);
            d.warp = finite_or(audio->warp, 0.0f);
        }
    }
    return out;
}

std::vector<FxDoc> fx_slot_to_doc(std::span<const FxSlot> slots) {
    std::vector<FxDoc> out;
    out.reserve(slots.size());
    for (const FxSlot& slot : slots) {
        FxDoc& d = out.emplace_back();
        d.name = slot.name;
        for (const FxParamSpec& p : slot.params)
            if (std::isfinite(p.value)) d.params.push_back({std::string(p.name), p.value});
        // A slot without parameters of its own passes on the ones it keeps aside, so saving does
        // not lose them.
        if (slot.params.empty()) d.params = slot.unbuilt_params;
        d.bypass = slot.bypass;
        if (slot.effect) {
            // The effect's status text is taken as the path of its source.
            d.source = slot.effect->status_text();
            d.config = slot.effect->query("config");
        }
        // Runs after the effect was asked, so it covers both a slot without an effect and an
        // effect that names no source.
        if (d.source.empty()) d.source = slot.unread_source;
    }
    return out;
}

// A point needs both numbers: {NaN, 1} is dropped whole. The lane itself stays, even if no point
// is left.
std::vector<AutoDoc> auto_lane_to_doc(std::span<const AutoLane> lanes) {
    std::vector<AutoDoc> out;
    out.reserve(lanes.size());
    for (const AutoLane& lane : lanes) {
        AutoDoc& d = out.emplace_back();
        d.param = lane.param;
        d.points.reserve(lane.points.size());
        for (const AutoPoint& p : lane.points)
            if (std::isfinite(p.beat) && std::isfinite(p.value)) d.points.emplace_back(p.beat, p.value);
    }
    return out;
}

// Reads the project without changing it. Each track gives one record, in order, and the helpers
// above are shared between the tracks and the master.
ProjectDoc project_to_doc(const Project& project) {
    ProjectDoc doc;
    doc.name = project.name;
    doc.tempo_bpm = finite_or(project.bpm, 0.0);
    for (const TempoPoint& p : project.tempo_map)
        if (std::isfinite(p.beat) && std::isfinite(p.bpm)) doc.tempo_map.emplace_back(p.beat, p.bpm);
    doc.master_level = finite_or(project.master_level, 0.0f);
    doc.limiter = project.limiter;
    doc.master_effects = fx_slot_to_doc(project.master_effects);
    doc.master_auto = auto_lane_to_doc(project.master_automation);
    doc.loop_on = project.loop_on;
    doc.loop_start = finite_or(project.loop_start, 0.0);
    doc.loop_end = finite_or(project.loop_end, 0.0);
    doc.meta = project.meta;
    for (const Route& r : project.routes) {
        const auto kind = static_cast<std::size_t>(r.kind);
        // A kind beyond the table is written as "send" instead of reading past its end.
        doc.routes.push_back({kind < std::size(kRouteWords) ? kRouteWords[kind] : "send", r.from,
                              r.to, finite_or(r.amount, 0.0f), r.keys});
    }
    doc.scenes = project.scenes;
    doc.slots = project.slots;
    doc.session_only = project.session_only;
    // Falls back to 4 beats, the same value a new project starts with.
    doc.performance_launch_quantize_beats = finite_or(project.launch_quantum, 4.0);
    doc.tracks.reserve(project.tracks.size());
    for (const Track& track : project.tracks) {
        TrackDoc& t = doc.tracks.emplace_back();
        t.name = track.name;
        t.color = track.color;
        t.kind = track.kind == TrackKind::Audio ? "audio" : "instrument";
        t.instrument = track.instrument_kind;
        t.patch = track.patch;
        // A live instrument is asked for its present state. Without one, the parameters and
        // configuration kept on the track are written back, so a track whose instrument is absent
        // keeps its settings through a save.
        if (track.instrument) {
            t.state = finite_params(track.instrument->save_params());
            // The configuration is asked for with these two kinds alone; for other live
            // instruments the field keeps its default.
            if (track.instrument_kind == "script" || track.instrument_kind == "sampler")
                t.config = track.instrument->query("config");
        } else {
            t.state = track.unbuilt_params;
            t.config = track.unbuilt_config;
        }
        t.level = finite_or(track.level, 0.0f);
        t.pan = finite_or(track.pan, 0.0f);
        t.muted = track.muted;
        t.solo = track.solo;
        t.effects = fx_slot_to_doc(track.effects);
        t.clips = clip_to_doc(track.clips);
        t.session = clip_to_doc(track.session_clips);
        t.automation = auto_lane_to_doc(track.automation);
    }
    return doc;
}

}  // namespace zunt::daw
