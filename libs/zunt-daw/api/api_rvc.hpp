#pragma once
// Inside the script API: the voice skin family ("daw_rvc_"). A part is sung in another voice by an
// outside voice-conversion installation that runs under its own Python: the workstation writes
// the audio to convert into a work folder, starts the installation's conversion script on it as a
// child process with its output going to a log, and reads that log and the child's exit at each
// poll. A converted track or note clip comes back as a new audio track (the source part muted,
// one undo step); a converted audio clip gets the result as its audio, and a meta record
// "rvc.orig.<result path>" remembers the recording it came from, so that the recording can be put
// back and a second conversion starts from it rather than from the first result.
//
// At most one conversion runs in the whole process: its job sits in a slot behind a mutex of its
// own, which is never held together with the engine lock. There is no worker thread; the child
// runs on its own until a poll sees it end or a cancel kills its process group.
//
// The project may change while the child works. The job keeps the project path, the source
// track's name and the converted clip's audio path; the result mutes a track or replaces a clip's
// audio only while these still match, and otherwise arrives on a new track with nothing muted.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::platform {
class ChildProcess;
}

namespace zunt::daw {

DawResult daw_rvc_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

enum class RvcJobMode : std::uint8_t { NewTrack, ReplaceClip };

// One running conversion.
struct RvcJob {
    RvcJobMode mode = RvcJobMode::NewTrack;
    std::uint64_t track = 0;  // the source track's index at the start
    std::uint64_t clip = 0;   // ReplaceClip: the clip's index in its track
    double place = 0;         // the beat the converted audio begins at
    // NewTrack: the source track's name; ReplaceClip: the recording that was converted.
    std::string source_text;
    std::string input_path, output_path, log_path;  // absolute
    std::string model_name;                         // the weights file's stem
    // What the import checks before it touches the project: the project path, the source track's
    // name, and (ReplaceClip) the clip's audio path and name at the start.
    std::string project_path;
    std::string track_name;
    std::string clip_audio_path;
    std::string clip_audio_name;
    std::unique_ptr<platform::ChildProcess> child;
    std::chrono::steady_clock::time_point started;

    RvcJob();
    RvcJob(RvcJob&&) noexcept;
    RvcJob& operator=(RvcJob&&) noexcept;
    ~RvcJob();
};

// The interpreter of an installation folder (the folder used as given), or none.
std::optional<std::string> find_rvc_python(const std::string& folder);
// The absolute work folder of a project path: "audio/rvc" beside the project file, else
// "cache/rvc" below the working folder.
std::string rvc_work_dir(const std::string& project_path);

DawResult rvc_job_start(DawState& state, std::span<const DawValue> args);
DawResult rvc_job_poll(DawState& state);
DawResult rvc_job_cancel(DawState& state);

// Brings a finished job's output into the project: the status message, or an error text.
Result<std::string> rvc_import_result(DawState& state, RvcJob job);
DawResult rvc_restore(DawState& state, std::uint64_t track, std::uint64_t clip);
std::string rvc_source_of(DawState& state, std::uint64_t track, std::uint64_t clip);

// The meta key of a conversion result's unconverted-source record.
std::string rvc_orig_key(std::string_view result_path);

}  // namespace zunt::daw
