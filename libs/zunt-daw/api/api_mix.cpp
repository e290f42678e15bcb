// The "daw_mix_" builtins. `start` snapshots the project under a short engine hold and hands it
// to a "zunt-mix" thread; `poll` collects the finished analysis into the state; the listings, the
// prompt and the plan read that installed analysis joined with the live tracks; `parse` reads a
// model's answer into role overrides and a style; `apply` carries out the stored plan. Only
// `tracks`, `prompt`, `plan` and `apply` hold the engine lock throughout.
#include "api_mix.hpp"

#include "zunt/common/format_to.hpp"
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "interchange/answer_json.hpp"
#include "zunt/common/numfmt.hpp"
#include "api_arms.hpp"
#include "engine_hold.hpp"
#include "mixai/mix_assist.hpp"
#include "zunt/common/thread_name.hpp"

namespace zunt::daw {
namespace {

// Appends to what the list already holds, so one listing can be built from several calls. A float
// widens to double without change: -9.5f arrives as exactly -9.5.
void list_push_f32(DawList& list, std::span<const float> values) {
    list.reserve(list.size() + values.size());
    for (float v : values) list.push_back(DawValue::num(static_cast<double>(v)));
}

// Creates the assistant's state on first use, so a builtin may run before any analysis or role
// exists. The reference holds only until `state.mix` is reset, as `mix_forget` does.
MixState& mix_of(DawState& state) {
    if (!state.mix) state.mix = std::make_shared<MixState>();
    return *state.mix;
}

DawResult list(DawList items) {
    return DawResult::of(DawValue::list(std::move(items)));
}

// The folder the job's loader reads relative audio paths against: none for no path or the bare
// root, the empty folder for a bare file name.
std::optional<std::string> mix_project_folder(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const std::filesystem::path p(path);
    // The parent of a bare root is the root itself, so without this test "/" would be handed on as
    // a folder. "/a/song.json" gives "/a" and "song.json" gives "".
    if (p == p.root_path()) return std::nullopt;
    return p.parent_path().string();
}

// The live tracks' serials by index.
std::vector<std::uint64_t> live_serials(DawEngine& e) {
    // The hold ends when the copy is returned, so callers work on a snapshot of the serials and do
    // not keep the engine waiting.
    EngineHold hold(e);
    std::vector<std::uint64_t> out;
    out.reserve(e.project.tracks.size());
    for (const Track& t : e.project.tracks) out.push_back(t.serial);
    return out;
}

// The worker changes the state under this mutex, so it is read under it too. The answer may be out
// of date at once, but only in one direction: a running job may have just finished.
bool job_running(MixJob& job) {
    std::lock_guard<std::mutex> hold(job.mutex);
    return job.state == MixJobState::running;
}

DawResult mix_start(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    MixState& mix = mix_of(state);
    // Only a running job blocks a start. One that finished but was not polled yet lets the start
    // go on, is replaced below, and its result is lost.
    if (mix.job && job_running(*mix.job)) return num(0);
    MixJobInput input;
    {
        // The document and the serials are taken under one hold, so that entry i of `serials`
        // belongs to track i of the snapshot. The long analysis then works on this copy without
        // the engine lock.
        EngineHold hold(e);
        input.snapshot = project_to_doc(e.project);
        input.rate = e.sample_rate;
        input.serials.reserve(e.project.tracks.size());
        for (const Track& t : e.project.tracks) input.serials.push_back(t.serial);
    }
    input.folder = mix_project_folder(state.project_path);
    input.audio = state.audio_map;
    auto job = std::make_shared<MixJob>();
    // The thread's input and the state each own a share of the job: the thread reports through
    // one, `mix_poll` reads through the other, and the job lasts until both are gone.
    input.job = job;
    const double limit = arg_num(args, 0);
    // 30 stays 30, while 1, 0, a negative number and NaN (for which the comparison is false) all
    // become 150 seconds.
    input.limit_seconds = limit > 1 ? limit : 150;
    // The thread starts before the job is installed: a thread that cannot start leaves the state
    // as it was and fails the builtin.
    try {
        // The thread is detached and nobody joins it, so it must own all it uses: the input is
        // moved in, and neither the state nor the engine is captured by reference. `mutable` lets
        // the lambda move the input on to the job.
        std::thread([input = std::move(input)]() mutable {
            set_thread_name("zunt-mix");
            mix_analyse_job(std::move(input));
        }).detach();
    } catch (const std::system_error& err) {
        return DawResult::fail(err.code().message());
    }
    // What came from the old analysis goes as soon as the new job is installed, so the master and
    // plan listings are empty until a poll brings the new result. Role overrides and style are the
    // user's choices and stay.
    mix.job = std::move(job);
    mix.analysis.reset();
    mix.plan.clear();
    mix.applied = false;
    return num(1);
}

// Answers three entries: progress from 0 to 1, whether polling can stop, and an error text. No job
// at all reads as "0, 1, no error", so a script that polls in a loop ends there too.
DawResult mix_poll(DawState& state) {
    MixState& mix = mix_of(state);
    if (!mix.job) return list({DawValue::num(0), DawValue::num(1), DawValue::str("")});
    // This reference is good only until `mix.job.reset()` below, which may free the job. The
    // analysis and the error are therefore moved out first.
    MixJob& job = *mix.job;
    MixJobState taken;
    MixAnalysis analysis;
    std::string error;
    {
        std::lock_guard<std::mutex> hold(job.mutex);
        // The result is moved out under the lock in the same step that takes the state, so it is
        // handed over once and no half-written analysis can be seen. A running job is left as it
        // was.
        taken = std::exchange(job.state, MixJobState::running);
        if (taken == MixJobState::done) analysis = std::move(job.analysis);
        if (taken == MixJobState::failed) error = std::move(job.error);
    }
    switch (taken) {
        case MixJobState::running: {
            // Progress is counted in thousandths: 450 reads as 0.45. Relaxed order is enough
            // because no other data depends on this number; the result itself passes through the
            // mutex.
            const double progress = job.progress.load(std::memory_order_relaxed) / 1000.0;
            return list({DawValue::num(progress), DawValue::num(0), DawValue::str("")});
        }
        case MixJobState::failed:
            mix.job.reset();
            return list({DawValue::num(0), DawValue::num(1), DawValue::str(std::move(error))});
        case MixJobState::done:
            // A fresh analysis lifts the applied flag, so that `daw_mix_plan` works out moves
            // again instead of answering its stale note.
            mix.analysis = std::move(analysis);
            mix.applied = false;
            mix.job.reset();
            return list({DawValue::num(1), DawValue::num(1), DawValue::str("")});
    }
    // The three cases above return, so this is reached only by a state value outside them.
    return list({});
}

DawResult mix_tracks(DawState& state, DawEngine& e) {
    MixState& mix = mix_of(state);
    DawList out;
    // Taken before `mix_track_rows`, which joins the analysis with the live project, and kept
    // while its rows are listed.
    EngineHold hold(e);
    for (const MixTrackRow& r : mix_track_rows(mix, e.project)) {
        const MixMeasure& m = r.measure;
        out.push_back(DawValue::num(static_cast<double>(r.index)));
        out.push_back(DawValue::str(std::string(mix_role_word(r.role))));
        // Scripts read these by position, so the order is part of the interface. A row has 14
        // entries: index, role, these six values and six bands.
        const float values[] = {m.active_db,      m.peak_db,  m.crest_db, m.centroid_hz,
                                m.side_to_mid_db, m.activity};
        list_push_f32(out, values);
        list_push_f32(out, m.bands);
    }
    return list(std::move(out));
}

// Gives nothing until an analysis is installed, else 15 entries: nine values, then the six bands
// at 9 to 14. It reads only the stored analysis, so it needs no engine hold.
DawResult mix_master(DawState& state) {
    const MixState& mix = mix_of(state);
    if (!mix.analysis) return list({});
    const MixMeasure& m = mix.analysis->master;
    // The seconds and the clipped frames pass through a float to share the array; a frame count
    // stays exact up to 16,777,216.
    const float values[] = {m.loudness,
                            m.peak_db,
                            m.rms_db,
                            m.crest_db,
                            m.centroid_hz,
                            m.side_to_mid_db,
                            m.correlation,
                            static_cast<float>(mix.analysis->seconds),
                            static_cast<float>(m.clipped_frames)};
    DawList out;
    list_push_f32(out, values);
    list_push_f32(out, m.bands);
    return list(std::move(out));
}

// The order of fields announced here has to match the line that `mix_prompt` formats for each
// track.
constexpr std::string_view kPromptHead =
    "Mix analysis of a song. For each track: index, name, instrument, spectral centroid in Hz, "
    "level where it plays in dBFS, share of time it plays, and its guessed role.\n";
// The keys "style" and "roles" and the member names are the ones `mix_answer_read` looks up, so a
// change here needs one there. The loudness range asked for, -16 to -9, is narrower than the -24
// to -6 that is accepted.
constexpr std::string_view kPromptTail =
    "\nAnswer with JSON only: {\"style\": {\"loudness\": -14, \"brightness\": 0.0, \"punch\": "
    "0.5, \"width\": 0.5}, \"roles\": {\"0\": \"bass\", ...}}\nroles: drums, bass, vocal, lead, "
    "chords, pad, fx, other. loudness is the master target in LUFS (-16 gentle .. -9 club). "
    "brightness -1 dark .. 1 bright, punch 0..1, width 0..1. Correct a wrong guessed role, keep "
    "the rest.";

DawResult mix_prompt(DawState& state, DawEngine& e) {
    MixState& mix = mix_of(state);
    std::string out(kPromptHead);
    {
        EngineHold hold(e);
        for (const MixTrackRow& r : mix_track_rows(mix, e.project)) {
            // `r.index` is a position in the live track list, and both it and this reference are
            // good only under the hold. A track with an empty kind is shown as "audio".
            const std::string& kind = e.project.tracks[r.index].instrument_kind;
            fmt::format_to(std::back_inserter(out),
                           "{}: \"{}\" ({}) centroid {:.0f} Hz, level {:.0f} dB, plays {:.0f}% of "
                           "the time, guessed {}\n",
                           r.index, r.name, kind.empty() ? "audio" : kind, r.measure.centroid_hz,
                           r.measure.active_db, r.measure.activity * 100.0f,
                           mix_role_word(r.role));
        }
    }
    out += kPromptTail;
    return text_result(std::move(out));
}

// A key that names a track: decimal digits with one optional leading "+", fitting 64 bits.
std::optional<std::uint64_t> track_key(std::string_view key) {
    if (key.starts_with('+')) key.remove_prefix(1);
    // `from_chars` stops at the first other character and would read "1x" as 1, so the digits are
    // checked first. A lone "+" is empty by now and refused as well.
    if (key.empty() || !std::ranges::all_of(key, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, err] = std::from_chars(key.data(), key.data() + key.size(), value);
    // 18446744073709551615 still fits; one more is out of range and names no track.
    if (err != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return value;
}

// A missing member, or one of another type such as the text "-9", gives the fallback. A number
// outside the range goes to its nearer end: 1e300 for the brightness becomes 1.
float style_member(const nlohmann::json& style, const char* key, float fallback, float lo,
                   float hi) {
    const auto it = style.find(key);
    // Read as a double and clamped before narrowing: a value past the float range stays in range.
    const double v = it != style.end() && it->is_number() ? it->get<double>() : fallback;
    return std::isnan(v) ? fallback : static_cast<float>(std::clamp<double>(v, lo, hi));
}

// `mix_answer_read` passes the same four ranges to `style_member`, so the script and the model are
// held to equal limits; change them together.
MixStyle mix_style_clamped(float loudness, float brightness, float punch, float width) {
    return {std::clamp(loudness, -24.0f, -6.0f), std::clamp(brightness, -1.0f, 1.0f),
            std::clamp(punch, 0.0f, 1.0f), std::clamp(width, 0.0f, 1.0f)};
}

// A style value that is not a finite number is refused rather than read as 0 (for the loudness,
// the loudest target).
bool arg_not_finite(std::span<const DawValue> args, std::size_t i) {
    // A missing argument is not refused. It is read as 0 later, which for the loudness is then
    // clamped to -6.
    if (i >= args.size()) return false;
    if (const double* x = args[i].as_num()) return !std::isfinite(*x);
    if (const std::string* text = args[i].as_str()) {
        const auto x = parse_decimal(*text);
        return x && !std::isfinite(*x);
    }
    return false;
}

DawResult mix_style(DawState& state, std::span<const DawValue> args) {
    // All four are checked before anything is written, so a refused call leaves the whole earlier
    // style in place.
    for (std::size_t i = 0; i < 4; ++i)
        if (arg_not_finite(args, i)) return num(0);
    auto f = [&](std::size_t i) { return static_cast<float>(arg_num(args, i)); };
    mix_of(state).style = mix_style_clamped(f(0), f(1), f(2), f(3));
    return num(1);
}

DawResult mix_set_role(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const MixRole role = mix_role_from_word(arg_str(args, 1));
    // An unknown word is refused before the overrides are touched, so an earlier role of that
    // track stays.
    if (role == MixRole::none) return num(0);
    mix_set_override(mix_of(state), arg_index(args, 0).index, role, live_serials(e));
    return num(1);
}

// Stores the plan and lists a copy of it; `daw_mix_apply` carries out the stored one, so a script
// chooses moves by their position and cannot change them. Without an analysis the list is empty.
DawResult mix_plan_builtin(DawState& state, DawEngine& e) {
    MixState& mix = mix_of(state);
    if (!mix.analysis) return list({});
    DawList out;
    if (mix.applied) {
        // The measures show the mix before the applied moves, and planning on them again would
        // move the faders twice. The stored plan becomes a note that `mix_apply` counts as no
        // move.
        mix.plan = mix_plan_stale();
    } else {
        EngineHold hold(e);
        const std::vector<MixTrackRow> rows = mix_track_rows(mix, e.project);
        mix.plan = mix_plan(rows, mix.style.value_or(MixStyle{}), e.project.master_level,
                            mix.analysis->master.loudness,
                            mix_master_context(*mix.analysis, rows, e.project));
    }
    // Six entries an action: track (-1 for the master and for notes), kind, reason and three
    // values.
    out.reserve(mix.plan.size() * 6);
    for (const MixAction& a : mix.plan) {
        out.push_back(DawValue::num(a.track));
        out.push_back(DawValue::str(a.kind));
        out.push_back(DawValue::str(a.reason));
        list_push_f32(out, a.values);
    }
    return list(std::move(out));
}

DawResult mix_apply_builtin(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    MixState& mix = mix_of(state);
    const std::set<std::uint64_t> leave_out = mix_leave_out(arg_str(args, 0));
    // The plan is taken out before it is carried out, so it is used up even when every move is
    // left out, and a second apply finds nothing to do.
    const std::vector<MixAction> plan = std::exchange(mix.plan, {});
    MixApplied applied;
    {
        EngineHold hold(e);
        applied = mix_apply(e.project, plan, leave_out, e.sample_rate);
    }
    // Only a real change marks the project, once for the whole plan, and bars planning again on
    // the same analysis.
    if (applied.count > 0) {
        mark(state);
        mix.applied = true;
    }
    if (!applied.missed.empty())
        state.status = fmt::format("Mix: {} not applied, the track is gone: {}",
                                   applied.missed.size() == 1 ? "a move" : "moves",
                                   fmt::join(applied.missed, ", "));
    return num(static_cast<double>(applied.count));
}

}  // namespace

void mix_forget(DawState& state) {
    if (!state.mix) return;
    // The analysis thread holds its own share of the job and ends on its own once told to.
    if (state.mix->job) state.mix->job->cancel.store(true, std::memory_order_relaxed);
    // A thread still at work can only write to its own share of the job, which no poll reads any
    // more, so a late result cannot reach the new project.
    state.mix.reset();
}

std::size_t mix_answer_read(MixState& mix, std::string_view answer,
                            std::span<const std::uint64_t> serials) {
    // Takes everything from the first "{" to the last "}", so chat around the JSON is dropped. In
    // "} then {" the last "}" comes before the first "{" and nothing is read.
    const std::size_t open = answer.find('{');
    if (open == answer.npos) return 0;
    const std::size_t close = answer.rfind('}');
    if (close == answer.npos || close < open) return 0;
    const std::optional<nlohmann::json> root =
        answer_json_parse(answer.substr(open, close - open + 1));
    if (!root || !root->is_object()) return 0;
    std::size_t taken = 0;
    const auto roles = root->find("roles");
    if (roles != root->end() && roles->is_object()) {
        // An object's members come in byte order of their keys: of "01" and "1", "1" wins.
        for (const auto& [key, value] : roles->items()) {
            const std::optional<std::uint64_t> track = track_key(key);
            if (!track || !value.is_string()) continue;
            const MixRole role = mix_role_from_word(value.get_ref<const std::string&>());
            if (role == MixRole::none) continue;
            mix_set_override(mix, *track, role, serials);
            // Counts accepted members, not distinct tracks: "01" and "1" together count as 2
            // though they set one override.
            ++taken;
        }
    }
    // Read apart from the roles, so either part may be missing, and not counted in the answer. The
    // whole style is replaced: {"loudness": -30} gives -24, 0, 0.5, 0.5, whatever was set before.
    const auto style = root->find("style");
    if (style != root->end() && style->is_object())
        mix.style = MixStyle{style_member(*style, "loudness", -14, -24, -6),
                             style_member(*style, "brightness", 0, -1, 1),
                             style_member(*style, "punch", 0.5f, 0, 1),
                             style_member(*style, "width", 0.5f, 0, 1)};
    return taken;
}

DawResult daw_mix_dispatch(DawState& state, std::string_view name,
                           std::span<const DawValue> args) {
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    if (name == "daw_mix_start") return mix_start(state, *engine, args);
    if (name == "daw_mix_poll") return mix_poll(state);
    if (name == "daw_mix_cancel") {
        // Only raises the flag. The job stays installed until a poll collects its end, and with no
        // job the call still answers 1 and creates no state.
        if (MixState* mix = state.mix.get(); mix && mix->job)
            mix->job->cancel.store(true, std::memory_order_relaxed);
        return num(1);
    }
    if (name == "daw_mix_tracks") return mix_tracks(state, *engine);
    if (name == "daw_mix_master") return mix_master(state);
    if (name == "daw_mix_system") return text_result(std::string(mix_system_text()));
    if (name == "daw_mix_prompt") return mix_prompt(state, *engine);
    if (name == "daw_mix_parse")
        return num(static_cast<double>(
            mix_answer_read(mix_of(state), arg_str(args, 0), live_serials(*engine))));
    if (name == "daw_mix_style") return mix_style(state, args);
    if (name == "daw_mix_set_role") return mix_set_role(state, *engine, args);
    if (name == "daw_mix_plan") return mix_plan_builtin(state, *engine);
    if (name == "daw_mix_apply") return mix_apply_builtin(state, *engine, args);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
