// The bodies of the clip launcher builtins: scene names, the grid and its session clips, launches
// and stops filed for the render thread, the state report, session-only mode, the launch quantum,
// automatic scenes and session recording. Launches, stops and the record switch touch engine state
// only, so they never mark the project changed.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "api_song.hpp"
#include "zunt/daw/launcher.hpp"

namespace zunt::daw {
namespace {

// Rows count from 0, so with 1024 rows the last usable one is 1023. Builtins that fill a cell
// check against this before calling place_session_clip.
constexpr std::uint64_t kLastSceneRow = kMaxSceneRows - 1;

std::uint64_t index_at(DawCall& c, std::size_t i) {
    return arg_index(c.args, i).index;
}

// Takes a number counted from 1, while scene indexes count from 0: callers pass the index plus
// one.
std::string scene_default_name(std::size_t number) {
    return fmt::format("Scene {}", number);
}

// The session clip a grid cell names; null for an empty cell, one outside the grid or an index
// that names no clip of the track.
const Clip* slot_clip(const Project& p, std::uint64_t scene, std::uint64_t track) {
    if (scene >= p.slots.size() || track >= p.tracks.size()) return nullptr;
    const std::int32_t v = project_slot(p, scene, track);
    const auto& clips = p.tracks[track].session_clips;
    // The pointer leads into the track's clip list, so it holds only while the lock is held and no
    // clip is added to or removed from that list.
    return v >= 0 && static_cast<std::size_t>(v) < clips.size() ? &clips[v] : nullptr;
}

bool holds_audio(const Clip& clip) {
    return std::holds_alternative<AudioContent>(clip.content);
}

// Puts a new session clip on a track and in its grid cell, naming the scenes up to its row.
// Returns its index; the caller marks the project changed.
DawResult place_session_clip(DawEngine& e, std::uint64_t scene, std::uint64_t track, Clip clip) {
    // The caller must have checked both indexes: the track is used unchecked, and names are added
    // until the scene's row has one. In a project without scenes, row 5 adds "Scene 1" to "Scene
    // 6".
    Project& p = e.project;
    auto& clips = p.tracks[track].session_clips;
    clips.push_back(std::move(clip));
    // Taken after the push, so it is the new clip's own position, which is what the grid cell
    // stores.
    const auto index = static_cast<std::int32_t>(clips.size() - 1);
    while (p.scenes.size() <= scene) p.scenes.push_back(scene_default_name(p.scenes.size() + 1));
    project_slot_set(p, scene, track, index);
    return num(index);
}

// Runs `make` under the lock; marks the project changed unless it answered -1 (refused).
template <class F>
DawResult mark_unless_refused(DawCall& c, F&& make) {
    DawResult r = read_locked(c, make);
    // Index 0 is a success and marks the project too. The mark comes after read_locked has
    // returned, once the answer is known.
    if (const double* x = r.value.as_num(); x && *x >= 0) mark(c.state);
    return r;
}

DawResult daw_perf_scenes(DawCall& c) {
    return read_locked(
        c, [](DawEngine& e) { return num(static_cast<double>(e.project.scenes.size())); });
}

DawResult daw_perf_scene_add(DawCall& c) {
    // The name is read before the lock is taken and moved into the list inside it, so it must not
    // be used after the call.
    std::string name = arg_str(c.args, 0);
    return mark_unless_refused(c, [&](DawEngine& e) {
        auto& scenes = e.project.scenes;
        // Refused with -1 when full, which also leaves the project unmarked.
        if (scenes.size() >= kMaxSceneRows) return num(-1);
        // The default name is built from the size before the push: with two scenes present an
        // empty name becomes "Scene 3", and the answer is index 2.
        scenes.push_back(name.empty() ? scene_default_name(scenes.size() + 1) : std::move(name));
        return num(static_cast<double>(scenes.size() - 1));
    });
}

DawResult daw_perf_scene_remove(DawCall& c) {
    const std::uint64_t scene = index_at(c, 0);
    // The project is marked even when the index names no scene and nothing is removed.
    return change(c, true, [&](DawEngine& e) {
        Project& p = e.project;
        if (scene >= p.scenes.size()) return;
        p.scenes.erase(p.scenes.begin() + static_cast<std::ptrdiff_t>(scene));
        // The grid can have fewer rows than there are scene names, since adding a scene only adds
        // a name. The row is therefore checked on its own; when it exists it must go along with
        // the name, or the later rows would slide under the wrong names.
        if (scene < p.slots.size())
            p.slots.erase(p.slots.begin() + static_cast<std::ptrdiff_t>(scene));
    });
}

DawResult daw_perf_scene_name(DawCall& c) {
    const std::uint64_t scene = index_at(c, 0);
    return read_locked(c, [&](DawEngine& e) {
        const auto& scenes = e.project.scenes;
        // A scene out of range answers an empty string rather than an error.
        return DawResult::of(DawValue::str(scene < scenes.size() ? scenes[scene] : std::string()));
    });
}

DawResult daw_perf_scene_set_name(DawCall& c) {
    const std::uint64_t scene = index_at(c, 0);
    std::string name = arg_str(c.args, 1);
    return change(c, true, [&](DawEngine& e) {
        if (scene < e.project.scenes.size()) e.project.scenes[scene] = std::move(name);
    });
}

DawResult daw_perf_slot(DawCall& c) {
    const std::uint64_t scene = index_at(c, 0), track = index_at(c, 1);
    return read_locked(c, [&](DawEngine& e) { return num(project_slot(e.project, scene, track)); });
}

DawResult daw_perf_slot_info(DawCall& c) {
    const std::uint64_t scene = index_at(c, 0), track = index_at(c, 1);
    return read_locked(c, [&](DawEngine& e) {
        // The list stays empty when the cell has no clip; otherwise it holds name, length and 1
        // for audio or 0 for notes, in that order.
        DawList info;
        if (const Clip* clip = slot_clip(e.project, scene, track)) {
            info.push_back(DawValue::str(clip->name));
            info.push_back(DawValue::num(clip->length));
            info.push_back(DawValue::num(holds_audio(*clip) ? 1 : 0));
        }
        return DawResult::of(DawValue::list(std::move(info)));
    });
}

DawResult daw_perf_slot_new(DawCall& c) {
    const std::uint64_t scene = index_at(c, 0), track = index_at(c, 1);
    return mark_unless_refused(c, [&](DawEngine& e) {
        const auto& tracks = e.project.tracks;
        // The new clip is a note pattern, so an audio track refuses it. The track's range is
        // tested before its kind is read.
        if (scene > kLastSceneRow || track >= tracks.size() ||
            tracks[track].kind == TrackKind::Audio)
            return num(-1);
        const double length = arg_num(c.args, 2);
        // A length below 1, or one that is not a number, fails the comparison and becomes 1 beat.
        return place_session_clip(e, scene, track,
                                  clip_new("Pattern", 0, length >= 1 ? length : 1));
    });
}

DawResult daw_perf_slot_from_clip(DawCall& c) {
    const std::uint64_t scene = index_at(c, 0), track = index_at(c, 1), index = index_at(c, 2);
    return mark_unless_refused(c, [&](DawEngine& e) {
        const auto& tracks = e.project.tracks;
        if (scene > kLastSceneRow || track >= tracks.size() || index >= tracks[track].clips.size())
            return num(-1);
        // The arrangement keeps its clip and the grid gets a separate copy. Its start becomes 0
        // because a session clip has no place on the timeline. No check of the content is needed,
        // as the clip stays on its own track.
        Clip copy = tracks[track].clips[index];
        copy.start = 0;
        return place_session_clip(e, scene, track, std::move(copy));
    });
}

DawResult daw_perf_slot_copy(DawCall& c) {
    const std::uint64_t from_scene = index_at(c, 0), from_track = index_at(c, 1);
    const std::uint64_t to_scene = index_at(c, 2), to_track = index_at(c, 3);
    return mark_unless_refused(c, [&](DawEngine& e) {
        Project& p = e.project;
        if (to_scene > kLastSceneRow) return num(-1);
        const std::int32_t source = project_slot(p, from_scene, from_track);
        // A negative value means an empty cell and must be caught before the cast to an unsigned
        // index.
        if (source < 0) return num(-1);
        std::optional<Clip> copy =
            project_session_clip_copy(p, from_track, static_cast<std::size_t>(source));
        // The tests run in an order that matters: the copy must exist before it is looked into,
        // and the target track must be in range before its kind is read. Audio goes only onto
        // audio tracks and notes only onto the others.
        if (!copy || to_track >= p.tracks.size() ||
            holds_audio(*copy) != (p.tracks[to_track].kind == TrackKind::Audio))
            return num(-1);
        // The copy is held by value, so it stays valid when source and target are the same track
        // and the push moves that track's clip list.
        return place_session_clip(e, to_scene, to_track, std::move(*copy));
    });
}

DawResult daw_perf_slot_clear(DawCall& c) {
    const std::uint64_t scene = index_at(c, 0), track = index_at(c, 1);
    return change(c, true, [&](DawEngine& e) {
        Project& p = e.project;
        const std::int32_t v = project_slot(p, scene, track);
        if (v < 0) return;
        // Removing a clip shifts the later ones down, and the cells that name them follow. With
        // clips A, B and C and cells holding 1 and 2, clearing the first removes B, and the cell
        // that held 2 then holds 1, still naming C.
        project_remove_session_clip(p, track, static_cast<std::size_t>(v));
        project_slot_set(p, scene, track, -1);
    });
}

DawResult daw_perf_launch(DawCall& c) {
    const std::uint64_t scene = index_at(c, 0), track = index_at(c, 1);
    // The builtin takes scene then track, but perf_launch_slot takes track then scene.
    return change(c, false, [&](DawEngine& e) { perf_launch_slot(e, track, scene); });
}

DawResult daw_perf_launch_scene(DawCall& c) {
    const std::uint64_t scene = index_at(c, 0);
    // A scene past the grid is passed on as it is and works as a stop for every track.
    return change(c, false, [&](DawEngine& e) { perf_launch_scene(e, scene); });
}

DawResult daw_perf_stop_track(DawCall& c) {
    const std::uint64_t track = index_at(c, 0);
    return change(c, false, [&](DawEngine& e) { perf_queue_track_stop(e, track); });
}

DawResult daw_perf_stop_all(DawCall& c) {
    return change(c, false, [](DawEngine& e) { perf_stop_all(e); });
}

DawResult daw_perf_state(DawCall& c) {
    const std::uint64_t track = index_at(c, 0);
    return read_locked(c, [&](DawEngine& e) {
        // Playing and queued are scene rows, with -1 for none and -2 in queued for a waiting stop.
        // An idle track reads -1, -1, 0; one waiting to start row 2 reads -1, 2, 0.
        const SlotStatus s = perf_slot_status(e, track);
        const double items[] = {static_cast<double>(s.playing), static_cast<double>(s.queued),
                                s.progress};
        return DawResult::of(list_from_numbers(items));
    });
}

DawResult daw_perf_only(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return flag(e.project.session_only); });
}

DawResult daw_perf_set_only(DawCall& c) {
    const bool on = arg_num(c.args, 0) > 0.5;
    return change(c, true, [&](DawEngine& e) { e.project.session_only = on; });
}

DawResult daw_perf_quant(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return num(e.project.launch_quantum); });
}

DawResult daw_perf_set_quant(DawCall& c) {
    // Not a number or endless reads as no quantum: launches then take the clock as it is.
    const double beats = arg_num(c.args, 0);
    // The finite test has to come first, since std::max would let an endless value through and,
    // with the arguments in this order, one that is not a number too. A negative value such as -2
    // becomes 0.
    const double quantum = std::isfinite(beats) ? std::max(beats, 0.0) : 0.0;
    return change(c, true, [&](DawEngine& e) { e.project.launch_quantum = quantum; });
}

DawResult daw_perf_auto(DawCall& c) {
    const double x = arg_num(c.args, 0);
    // Clamped before the cast, because converting a double outside the range of the byte is
    // undefined. So 300 becomes 255, -3 and not-a-number become 0, and 1.9 is cut to 1.
    const auto mode = static_cast<std::uint8_t>(x >= 0 ? std::min(x, 255.0) : 0.0);
    DawResult r = read_locked(c, [&](DawEngine& e) {
        perf_auto_scenes(e, mode);
        return num(static_cast<double>(e.project.scenes.size()));
    });
    // There is no refused answer here, so the project is marked whatever the count, unlike in
    // mark_unless_refused.
    mark(c.state);
    return r;
}

DawResult daw_perf_rec(DawCall& c) {
    const bool on = arg_num(c.args, 0) > 0.5;
    // This only sets the switch. The recorded copies reach the arrangement later, from the render,
    // for example when a track's queued stop comes due.
    return change(c, false, [&](DawEngine& e) { e.launcher_records = on; });
}

// Pairs each builtin's name with its body. A new launcher builtin needs a row here, or
// launcher_arms won't hand it out.
constexpr DawArmEntry kLauncherArms[] = {
    {"daw_perf_scenes", daw_perf_scenes},
    {"daw_perf_scene_add", daw_perf_scene_add},
    {"daw_perf_scene_remove", daw_perf_scene_remove},
    {"daw_perf_scene_name", daw_perf_scene_name},
    {"daw_perf_scene_set_name", daw_perf_scene_set_name},
    {"daw_perf_slot", daw_perf_slot},
    {"daw_perf_slot_info", daw_perf_slot_info},
    {"daw_perf_slot_new", daw_perf_slot_new},
    {"daw_perf_slot_from_clip", daw_perf_slot_from_clip},
    {"daw_perf_slot_copy", daw_perf_slot_copy},
    {"daw_perf_slot_clear", daw_perf_slot_clear},
    {"daw_perf_launch", daw_perf_launch},
    {"daw_perf_launch_scene", daw_perf_launch_scene},
    {"daw_perf_stop_track", daw_perf_stop_track},
    {"daw_perf_stop_all", daw_perf_stop_all},
    {"daw_perf_state", daw_perf_state},
    {"daw_perf_only", daw_perf_only},
    {"daw_perf_set_only", daw_perf_set_only},
    {"daw_perf_quant", daw_perf_quant},
    {"daw_perf_set_quant", daw_perf_set_quant},
    {"daw_perf_auto", daw_perf_auto},
    {"daw_perf_rec", daw_perf_rec},
};

}  // namespace

// The span views a constant table that lives as long as the program, so callers may keep it.
std::span<const DawArmEntry> launcher_arms() {
    return kLauncherArms;
}

}  // namespace zunt::daw
