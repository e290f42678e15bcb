// Voice skin results: a finished conversion brought into the project, the recording put back,
// the builtins that inspect an installation, and the family's dispatcher; see api_rvc.hpp.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "api_arms.hpp"
#include "api_rvc.hpp"
#include "platform/process/child_process.hpp"
#include "vocal/rvc_models.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// The limit is compared with the number of tracks before the result's own track is appended.
constexpr std::size_t kRvcMostTracks = 255;  // a project this full takes no result track
// Shifts bind tighter than the bitwise or, so this is 10092544 + 21248 + 214 = 10114006.
constexpr std::uint32_t kRvcColour = 154u << 16 | 83u << 8 | 214u;  // a track without a source
constexpr float kRvcLevel = 0.9f;

using MetaPair = std::pair<std::string, std::string>;

// Puts the model in round brackets after the base, "take" and "Tenor" giving "take (Tenor)".
// rvc_import_result recovers the base by cutting at the first " (", so both places must agree on
// this form.
std::string model_named(std::string_view base, std::string_view model) {
    return fmt::format("{} ({})", base, model);
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::max(0.0,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
}

// Builds a separate object with the result's own name and path; the decoded audio is const here
// and keeps its own.
std::shared_ptr<SharedAudio> result_audio(std::string name, const std::string& path,
                                          const SharedAudio& decoded) {
    auto audio = std::make_shared<SharedAudio>();
    audio->name = std::move(name);
    audio->path = path;
    audio->samples = decoded.samples;
    audio->rate = decoded.rate;
    return audio;
}

// A clip's audio, or null for a note clip or a clip without audio.
SharedAudio* clip_audio(Project& p, std::uint64_t track, std::uint64_t clip) {
    // The track test has to come first, because the clip test indexes p.tracks with the same
    // number.
    if (track >= p.tracks.size() || clip >= p.tracks[track].clips.size()) return nullptr;
    auto* content = std::get_if<AudioContent>(&p.tracks[track].clips[clip].content);
    return content ? content->audio.get() : nullptr;
}

// The pointer leads into p.meta, so it holds only under the engine lock and until an entry is
// added or removed; a caller that needs the text longer copies it.
const std::string* meta_value(const Project& p, const std::string& key) {
    auto it = std::ranges::find(p.meta, key, &MetaPair::first);
    return it == p.meta.end() ? nullptr : &it->second;
}

// Enters the result into the audio map, marks the project changed.
void remember_result(DawState& state, const std::shared_ptr<SharedAudio>& audio) {
    // A path that yields no key is left out of the map, but the project is still marked changed.
    if (const auto key = audio_file_key(audio->path)) state.audio_map.files[*key] = audio;
    mark(state);
}

DawResult rvc_info(std::span<const DawValue> args) {
    const std::string folder = arg_str(args, 0);
    const fs::path f(folder);
    std::error_code ec;
    // Either of two layouts counts as an installation. The error_code overloads turn a missing or
    // unreadable folder into false instead of an exception.
    const bool install =
        fs::is_regular_file(f / "vc_infer_pipeline.py", ec) || fs::is_directory(f / "infer", ec);
    const auto python = find_rvc_python(folder);
    // The Python path is given only when the folder also looks like an installation, so an
    // interpreter alone still answers "".
    return DawResult::of(DawValue::list({
        DawValue::str(install && python ? *python : ""),
        DawValue::num(fs::is_regular_file(f / "hubert_base.pt", ec) ? 1 : 0),
        DawValue::num(fs::is_regular_file(f / "rmvpe.pt", ec) ? 1 : 0),
        DawValue::num(0),
    }));
}

// The answer is flat, three texts a model (name, weights, index), so two models give six items and
// a caller steps by three.
DawResult rvc_models(std::span<const DawValue> args) {
    DawList out;
    for (RvcModel& m : rvc_model_scan(arg_str(args, 0))) {
        out.push_back(DawValue::str(std::move(m.name)));
        out.push_back(DawValue::str(std::move(m.weights_path)));
        out.push_back(DawValue::str(std::move(m.index_path)));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

}  // namespace

// The record hangs on the result's path, not on track and clip numbers, so it is still found after
// the clip has moved.
std::string rvc_orig_key(std::string_view result_path) {
    return fmt::format("rvc.orig.{}", result_path);
}

// Takes over a finished job and returns the message to show. The clip is replaced only if it still
// holds the audio the job began with; otherwise the result goes on a new track, so later edits are
// not overwritten.
Result<std::string> rvc_import_result(DawState& state, RvcJob job) {
    job.child.reset();
    // Decoding comes before the undo step and the lock: an unreadable file leaves the project and
    // the undo history as they were, and the engine is not held up by the reading.
    auto decoded = audio_decode_file(job.output_path);
    if (!decoded) return fail(decoded.error());
    (void)daw_call(state, "daw_undo_push", {});
    // This copy keeps the engine, and with it the mutex, alive while the lock is held.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    std::shared_ptr<SharedAudio> audio;
    std::string message;
    {
        std::lock_guard hold(engine->lock);
        Project& p = engine->project;
        const bool same_project = state.project_path == job.project_path;
        if (job.mode == RvcJobMode::ReplaceClip) {
            SharedAudio* now = same_project ? clip_audio(p, job.track, job.clip) : nullptr;
            // Track and clip numbers may name another clip after an edit, so the audio's path has
            // to match as well.
            if (now && now->path == job.clip_audio_path) {
                // This view points into the old audio, which the assignment to the clip below may
                // free, so the new name is built first.
                const std::string_view name = now->name;
                audio = result_audio(model_named(name.substr(0, name.find(" (")), job.model_name),
                                     job.output_path, **decoded);
                std::get<AudioContent>(p.tracks[job.track].clips[job.clip].content).audio = audio;
                const std::string key = rvc_orig_key(job.output_path);
                // An existing record is overwritten, which keeps a single entry for the key;
                // meta_value would return the first of several.
                auto record = std::ranges::find(p.meta, key, &MetaPair::first);
                if (record != p.meta.end())
                    record->second = job.source_text;
                else
                    p.meta.emplace_back(key, job.source_text);
                message = fmt::format("Voice skin: the clip now sings with {} ({:.0f} s)",
                                      job.model_name, seconds_since(job.started));
            }
        }
        // Reached by a job that asked for a new track, and by a replacement whose clip is gone or
        // changed.
        if (!audio) {
            if (p.tracks.size() > kRvcMostTracks) return fail("no room for another track");
            // The source still there is the one the job started from: it lends its colour and
            // level, and a rendered part falls silent.
            const bool source_here = same_project && job.track < p.tracks.size() &&
                                     p.tracks[job.track].name == job.track_name;
            const bool mutes = source_here && job.mode == RvcJobMode::NewTrack;
            // For a replacement the source text is the recording's path, as rvc_restore loads it,
            // so the name is taken from the clip's audio instead.
            std::string base = job.source_text;
            if (job.mode == RvcJobMode::ReplaceClip) {
                const std::string_view n = job.clip_audio_name;
                base = std::string(n.substr(0, n.find(" (")));
            }
            const std::string name = model_named(base, job.model_name);
            Track track = track_new(name, TrackKind::Audio,
                                    source_here ? p.tracks[job.track].color : kRvcColour, nullptr);
            track.level = source_here ? p.tracks[job.track].level : kRvcLevel;
            audio = result_audio(name, job.output_path, **decoded);
            // Never shorter than the file at 20 beats per minute, whatever the base tempo.
            const double seconds =
                audio->rate == 0 ? 0 : static_cast<double>(audio->frames()) / audio->rate;
            // Ten seconds at 120 beats per minute give 20 beats. At 10 they would give 1.67, and
            // the floor of 10 * 20 / 60 raises that to 3.33.
            Clip clip =
                clip_new(name, job.place,
                         std::max(audio_clip_beats(p, job.place, *audio), seconds * 20 / 60));
            clip.content =
                AudioContent{.gain = 1, .pitch = 0, .warp = 0, .offset = 0, .audio = audio};
            track.clips.push_back(std::move(clip));
            p.tracks.push_back(std::move(track));
            // Indexed afresh, since the push_back may have moved the tracks; appending at the end
            // leaves the source's number valid.
            if (mutes) p.tracks[job.track].muted = true;
            const double secs = seconds_since(job.started);
            if (mutes)
                message = fmt::format(
                    "Voice skin: {} sung by {} on a new track (the part is muted) ({:.0f} s)",
                    job.source_text, job.model_name, secs);
            else
                message = fmt::format(
                    "Voice skin: {} sung by {} on a new track (the project changed meanwhile, so "
                    "nothing is muted or replaced) ({:.0f} s)",
                    base, job.model_name, secs);
        }
    }
    remember_result(state, audio);
    return message;
}

// Answers 0 when the clip has no audio or its audio has no record. The record stays in the
// project, but a second call answers 0 because the clip's path is then the recording's.
DawResult rvc_restore(DawState& state, std::uint64_t track, std::uint64_t clip) {
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    std::string original;
    {
        std::lock_guard hold(engine->lock);
        const SharedAudio* now = clip_audio(engine->project, track, clip);
        if (!now) return num(0);
        const std::string* value = meta_value(engine->project, rvc_orig_key(now->path));
        if (!value) return num(0);
        // Copied because the pointer into the project must not be used once the lock is released
        // for loading the file.
        original = *value;
    }
    auto audio = audio_map_get(original, state.audio_map);
    if (!audio) return DawResult::fail(audio.error());
    {
        std::lock_guard hold(engine->lock);
        Project& p = engine->project;
        // The lock was free during loading, so the clip is looked up again before std::get, which
        // would throw on a note clip.
        if (clip_audio(p, track, clip))
            std::get<AudioContent>(p.tracks[track].clips[clip].content).audio = *audio;
    }
    mark(state);
    return num(1);
}

std::string rvc_source_of(DawState& state, std::uint64_t track, std::uint64_t clip) {
    DawEngine& engine = *state.output->engine;
    std::lock_guard hold(engine.lock);
    const SharedAudio* now = clip_audio(engine.project, track, clip);
    if (!now) return "";
    const std::string* value = meta_value(engine.project, rvc_orig_key(now->path));
    return value ? *value : "";
}

DawResult daw_rvc_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args) {
    if (name == "daw_rvc_info") return rvc_info(args);
    if (name == "daw_rvc_models") return rvc_models(args);
    if (name == "daw_rvc_start") return rvc_job_start(state, args);
    if (name == "daw_rvc_poll") return rvc_job_poll(state);
    if (name == "daw_rvc_cancel") return rvc_job_cancel(state);
    if (name == "daw_rvc_restore")
        return rvc_restore(state, arg_index(args, 0).index, arg_index(args, 1).index);
    if (name == "daw_rvc_original")
        return DawResult::of(DawValue::str(
            rvc_source_of(state, arg_index(args, 0).index, arg_index(args, 1).index)));
    return unknown_builtin(name);
}

}  // namespace zunt::daw
