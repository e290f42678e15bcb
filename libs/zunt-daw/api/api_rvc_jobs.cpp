// Voice skin jobs: the start, the poll and the cancel of a conversion; see api_rvc.hpp.
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <tuple>

#include "api_arms.hpp"
#include "api_rvc.hpp"
#include "api_vocal.hpp"
#include "platform/process/child_process.hpp"
#include "vocal/rvc_log.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/project_load.hpp"

namespace zunt::daw {

// The special members are defined here because the header only forward-declares ChildProcess, and
// destroying the unique_ptr needs the complete type.
RvcJob::RvcJob() = default;
RvcJob::RvcJob(RvcJob&&) noexcept = default;
RvcJob& RvcJob::operator=(RvcJob&&) noexcept = default;
RvcJob::~RvcJob() = default;

namespace {

namespace fs = std::filesystem;

constexpr double kRvcRenderTail = 0.6;  // seconds after the range, for the voice's release

// The process-wide slot of the one conversion.
struct RvcJobSlot {
    // Guards only the slot. Poll lets go of it before the import, and start fills the slot after
    // its engine lock has ended.
    std::mutex mutex;
    // Empty means that no conversion is running.
    std::optional<RvcJob> job;
};

RvcJobSlot& rvc_job_slot() {
    static RvcJobSlot slot;
    return slot;
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// A path made absolute against the working folder; unchanged when that cannot be read.
fs::path absolute_or_given(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::absolute(p, ec);
    return ec ? p : out;
}

std::string or_default(std::string text, const char* fallback) {
    return text.empty() ? std::string(fallback) : text;
}

// Solos the source track of a render's own project.
void solo_for_render(Project& p, std::size_t track) {
    for (std::size_t i = 0; i < p.tracks.size(); ++i) {
        Track& t = p.tracks[i];
        // Also clears any solo set on other tracks, which would otherwise be mixed into the voice.
        // The track itself is unmuted below, since a muted source would render as silence.
        t.solo = i == track;
        if (i == track) t.muted = false;
    }
}

// The input file's format: 16-bit stereo WAV at the audio's own rate.
AudioFileSettings input_settings(float rate) {
    AudioFileSettings s;
    s.sample_rate = rate;
    s.format = "wav";
    s.bit_depth = 16;
    return s;
}

// Renders beats [from, to] of the track alone (plus the tail) into the input file, on an engine
// of its own built from the snapshot of the live project.
Result<void> render_input(const RenderSnapshot& snapshot, const DawState& state, std::size_t track,
                          double from, double to, const std::string& input_path) {
    const auto engine = render_engine_of(state, snapshot);
    solo_for_render(engine->project, track);
    const AudioFileSettings settings =
        input_settings(static_cast<float>(sample_rate_bits(engine->sample_rate)));
    return engine_render_range(*engine, from, to, kRvcRenderTail,
                               [&](AudioSource& source) -> Result<void> {
                                   // The callback must answer Result<void>, so the writer's
                                   // success value is dropped and only its error is passed on.
                                   auto written = write_audio_file(settings, source, input_path);
                                   if (!written) return fail(written.error());
                                   return {};
                               });
}

// The shape of each poll answer: state, message, seconds elapsed, percent. The states are 0 for no
// job, 1 for running, 2 for imported and -1 for failed.
DawValue poll_list(double state, std::string message, double elapsed, double percent) {
    return DawValue::list({DawValue::num(state), DawValue::str(std::move(message)),
                           DawValue::num(elapsed), DawValue::num(percent)});
}

// A file that is already gone or cannot be deleted does not disturb the caller.
void remove_quietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

std::optional<std::string> find_rvc_python(const std::string& folder) {
    // The first match wins, so a folder holding both .venv and venv uses .venv within the same
    // layout.
    for (const char* candidate : {".venv/Scripts/python.exe", "venv/Scripts/python.exe",
                                  "runtime/python.exe", ".venv/bin/python", "venv/bin/python"}) {
        const fs::path p = fs::path(folder) / candidate;
        if (regular_file(p)) return p.string();
    }
    return std::nullopt;
}

// "/p/song.x" gives "/p/audio/rvc". An unsaved project, or a path ending in a slash and so without
// a file name, falls back to the cache folder.
std::string rvc_work_dir(const std::string& project_path) {
    fs::path dir;
    if (!project_path.empty() && fs::path(project_path).has_filename())
        dir = fs::path(project_path).parent_path() / "audio" / "rvc";
    else
        dir = fs::path("cache") / "rvc";
    return absolute_or_given(dir).string();
}

// Works in stages: check the slot and the arguments, collect what to convert under the engine
// lock, write the input file with the lock released, start the child, and put the job into the
// slot last. Refusals answer 0, some with a status message, while file, render and launch errors
// come back as failed results.
DawResult rvc_job_start(DawState& state, std::span<const DawValue> args) {
    const std::uint64_t track = arg_index(args, 0).index;
    const std::uint64_t clip = arg_index(args, 1).index;
    const std::string folder = arg_str(args, 2);
    {
        RvcJobSlot& slot = rvc_job_slot();
        std::lock_guard hold(slot.mutex);
        if (slot.job) {
            state.status = "Voice skin: a conversion is already running";
            return num(0);
        }
    }
    const std::string script = arg_str(args, 3);
    // Handled ahead of the folder and model checks, so this word gets its own message whatever the
    // other arguments are.
    if (script == "native") {
        state.status =
            "Voice skin: this zunt.exe has no native engine (no build option adds one yet: "
            "give the folder of an RVC install and its conversion script)";
        return num(0);
    }
    const auto python = find_rvc_python(folder);
    if (!python) {
        state.status = fmt::format("Voice skin: no RVC install (with its Python) in {}", folder);
        return num(0);
    }
    const std::string model = arg_str(args, 4);
    if (!regular_file(model)) {
        state.status = fmt::format("Voice skin: model not found ({})", model);
        return num(0);
    }

    // One id ties together the files of a run. With id X and the model "my voice.pth" they are
    // rvc_X_in.wav, rvc_X_my_voice.wav and rvc_X.log.
    const std::string id = vocal_time_id();
    const fs::path work = rvc_work_dir(state.project_path);
    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) return DawResult::fail(os_error_text(ec.value()));
    const fs::path model_path = absolute_or_given(model);
    RvcJob job;
    job.model_name = model_path.stem().string();
    // Only the file name gets underscores; model_name keeps its spaces for the status message.
    std::string file_model = job.model_name;
    std::ranges::replace(file_model, ' ', '_');
    job.input_path = (work / fmt::format("rvc_{}_in.wav", id)).string();
    job.output_path = (work / fmt::format("rvc_{}_{}.wav", id, file_model)).string();
    job.log_path = (work / fmt::format("rvc_{}.log", id)).string();
    job.track = track;
    job.clip = clip;
    job.project_path = state.project_path;

    // The audio to convert: the track rendered from a snapshot taken under the engine lock, or
    // the clip's recording.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    std::shared_ptr<SharedAudio> current;  // an audio clip's audio when it is the source itself
    // Decides the path below: when set, these beats are rendered from the track; when empty, the
    // source is an audio clip's recording.
    std::optional<std::pair<double, double>> range;
    RenderSnapshot snapshot;
    {
        // Held only while names, paths and the snapshot are copied out. Rendering, decoding and
        // writing come after the block, so they do not block other users of the engine.
        std::lock_guard hold(engine->lock);
        Project& p = engine->project;
        if (track >= p.tracks.size()) return num(0);
        const Track& t = p.tracks[track];
        job.track_name = t.name;
        // Tests the raw argument rather than the converted index: a negative clip number means the
        // whole track.
        if (arg_num(args, 1) < 0) {
            if (t.clips.empty()) return num(0);
            // Spans the earliest start to the latest end, skipping NaN values: clips at beat 4
            // with length 4 and at beat 10 with length 2 give 4 to 12. If no start is usable, from
            // stays infinite and is replaced by 0 below.
            double from = INFINITY, to = 0;
            for (const Clip& c : t.clips) {
                if (!std::isnan(c.start)) from = std::min(from, c.start);
                if (!std::isnan(c.start + c.length)) to = std::max(to, c.start + c.length);
            }
            range = {std::isfinite(from) ? from : 0.0, to};
        } else {
            if (clip >= t.clips.size()) return num(0);
            const Clip& c = t.clips[clip];
            if (const auto* audio = std::get_if<AudioContent>(&c.content)) {
                if (!audio->audio) return DawResult::fail("the clip's audio is missing");
                job.mode = RvcJobMode::ReplaceClip;
                job.place = c.start;
                // Remembered so that the import can tell whether the clip still holds the same
                // audio when the child is done.
                job.clip_audio_path = audio->audio->path;
                job.clip_audio_name = audio->audio->name;
                // A clip that is itself a conversion result has a record naming its recording.
                // Using that as the source keeps a second conversion from stacking on the first.
                const std::string key = rvc_orig_key(audio->audio->path);
                const auto record =
                    std::ranges::find(p.meta, key, &std::pair<std::string, std::string>::first);
                job.source_text = record != p.meta.end() ? record->second : audio->audio->path;
                // The audio in memory is reused only if it is the source itself. Otherwise current
                // stays null and the recording is decoded from its file after the lock is
                // released.
                if (job.source_text == audio->audio->path) current = audio->audio;
            } else {
                range = {c.start, c.start + c.length};
            }
        }
        if (range) {
            job.mode = RvcJobMode::NewTrack;
            job.place = range->first;
            job.source_text = t.name;
            // Taken under the same lock as the range, so the rendered notes and the chosen beats
            // belong to the same state of the project.
            snapshot = render_snapshot(*engine);
        }
    }
    if (range)
        if (auto r = render_input(snapshot, state, track, range->first, range->second, job.input_path);
            !r)
            return DawResult::fail(r.error());
    if (job.mode == RvcJobMode::ReplaceClip) {
        if (!current) {
            auto decoded = audio_decode_file(job.source_text);
            if (!decoded) return DawResult::fail(decoded.error());
            current = *decoded;
        }
        auto written = write_audio_file(input_settings(static_cast<float>(current->rate)),
                                        current->samples, job.input_path);
        if (!written) return DawResult::fail(written.error());
    }

    // Opened before the start because the child gets this descriptor as its output. The
    // workstation's own copy is closed right after the launch, whether or not it succeeded, and
    // polls read the log by its path.
    const int log = ::open(job.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (log < 0) return DawResult::fail(os_error_text(errno));
    // Whole steps only, with halves rounded away from zero: 2.6 becomes 3 and -2.5 becomes -3.
    const double pitch = std::round(arg_num(args, 6));
    // Resolved against the workstation's own working folder, because the child runs in the
    // installation folder, where a relative path would point elsewhere.
    const std::string program = absolute_or_given(*python).string();
    // The script receives these by position, so the order must stay as it is, and an empty text
    // argument is sent as "-" or a default rather than left out. Numbers outside their range are
    // clamped: 0.8 for argument 9 is sent as 0.5.
    const std::vector<std::string> argv = {
        program,
        absolute_or_given(script).string(),
        job.input_path,
        job.output_path,
        model_path.string(),
        or_default(arg_str(args, 5), "-"),
        format_decimal(pitch),
        or_default(arg_str(args, 7), "rmvpe"),
        format_decimal(std::clamp(arg_num(args, 8), 0.0, 1.0)),
        format_decimal(std::clamp(arg_num(args, 9), 0.0, 0.5)),
        format_decimal(std::clamp(arg_num(args, 10), 0.0, 1.0)),
        arg_num(args, 11) > 0.5 ? "1" : "0",
    };
    platform::ChildSetup setup;
    setup.output_fd = log;
    // Python buffers output in blocks when it goes to a file; without this the progress lines
    // would reach the log late and polls would lag behind.
    setup.environment = {{"PYTHONUNBUFFERED", "1"}};
    setup.working_folder = folder;
    auto child = platform::ChildProcess::start(argv, platform::ChildOutput::Null,
                                               platform::ChildOutput::Null,
                                               platform::ChildInput::Null, setup);
    ::close(log);
    if (!child)
        return DawResult::fail(fmt::format("could not start {}: {}", program, child.error()));
    job.child = std::move(*child);
    // The clock starts after the input has been written, so the elapsed time covers the conversion
    // alone.
    job.started = std::chrono::steady_clock::now();
    state.status = fmt::format("Voice skin: converting with {} ...", job.model_name);
    RvcJobSlot& slot = rvc_job_slot();
    std::lock_guard hold(slot.mutex);
    // Filled only once the child is running, so a failure in an earlier step leaves no job behind
    // to block the next start.
    slot.job = std::move(job);
    return num(1);
}

// Nothing reports the child's end by itself: a finished conversion is noticed, imported and
// cleared from the slot only by a call to this.
DawResult rvc_job_poll(DawState& state) {
    RvcJobSlot& slot = rvc_job_slot();
    // A unique_lock, because the mutex has to be released midway, before the import works on the
    // project.
    std::unique_lock hold(slot.mutex);
    if (!slot.job) return DawResult::of(poll_list(0, "", 0, 0));
    RvcJob& running = *slot.job;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - running.started).count();
    // The whole log is read again at each poll; a log that cannot be read counts as empty text.
    RvcProgress progress = rvc_last_progress(read_whole_file(running.log_path).value_or(""));
    std::string reason;
    bool ok = false;
    // Three outcomes: an error from the wait itself, an empty value while the child still runs, or
    // its exit status. Only the empty value keeps the job in the slot.
    auto ended = running.child->try_wait();
    if (!ended) {
        reason = ended.error();
    } else if (!ended->has_value()) {
        return DawResult::of(poll_list(1, std::move(progress.message), elapsed, progress.percent));
    } else if (!(*ended)->success()) {
        reason = rvc_log_summary(running.log_path);
    } else {
        ok = true;
    }
    RvcJob job = std::move(*slot.job);
    // Moving out of an optional leaves it engaged, so without the reset the slot would still count
    // as busy and new starts would be refused.
    slot.job.reset();
    hold.unlock();

    // The input is of no use after any ending. The log is deleted only when there is an output to
    // import, so after a failed conversion it stays in the work folder.
    remove_quietly(job.input_path);
    // A successful exit without an output file counts as a failure too. No reason is set in that
    // case, so the log summary below supplies it.
    if (ok && regular_file(job.output_path)) {
        remove_quietly(job.log_path);
        auto imported = rvc_import_result(state, std::move(job));
        if (imported) {
            // The status takes a copy first, because the next line moves the message into the
            // answer.
            state.status = *imported;
            return DawResult::of(poll_list(2, std::move(*imported), elapsed, 100));
        }
        state.status = fmt::format("Voice skin failed: {}", imported.error());
        // A failed conversion is still an ordinary answer, with state -1 and the text, not a
        // failed call.
        return DawResult::of(poll_list(-1, state.status, elapsed, 0));
    }
    if (reason.empty()) reason = rvc_log_summary(job.log_path);
    state.status = fmt::format("Voice skin failed: {}", reason);
    return DawResult::of(poll_list(-1, state.status, elapsed, 0));
}

DawResult rvc_job_cancel(DawState& state) {
    std::optional<RvcJob> job;
    {
        RvcJobSlot& slot = rvc_job_slot();
        std::lock_guard hold(slot.mutex);
        // Takes the job out under the lock and leaves the slot empty, so the kill and the wait run
        // without the mutex and a poll in between sees no job.
        job.swap(slot.job);
    }
    if (job) {
        // The whole group: what the converter started itself must not write the output later.
        job->child->signal(SIGKILL);
        (void)job->child->wait();
        job->child.reset();
        // Deleted only after the wait, when the child has ended and can no longer write to these
        // paths.
        remove_quietly(job->input_path);
        remove_quietly(job->output_path);
        remove_quietly(job->log_path);
        state.status = "Voice skin: cancelled";
    }
    // Answers 1 even when nothing was running; the status then stays as it was.
    return num(1);
}

}  // namespace zunt::daw
