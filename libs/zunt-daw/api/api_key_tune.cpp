// A melodic take tuned onto a scale and written beside the project: see api_key.hpp.
#include <fcntl.h>
#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "api_key.hpp"
#include "api_vocal.hpp"
#include "vocal/pitch_track.hpp"
#include "vocal/tune_render.hpp"
#include "zunt/common/fd.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// Beyond this many taken names the folder is not one a person keeps.
constexpr std::uint64_t kMaxNameCounter = 100000;

// With a project at /songs/a/b.x the renders go to /songs/a/audio. An unsaved project, or a path
// that is a bare file name, has no parent folder, so the result is cache/key relative to the
// working directory.
fs::path key_render_folder(const DawState& state) {
    const fs::path parent = fs::path(state.project_path).parent_path();
    return parent.empty() ? fs::path("cache") / "key" : parent / "audio";
}

// Claims the first free "{stem} in key.wav", "{stem} in key 2.wav", ... by creating it
// exclusively (never through a link), so a file that appears meanwhile is never overwritten; the
// writer later renames its finished part file over the empty claim.
Result<std::string> claim_key_file(const fs::path& folder, const std::string& stem) {
    // The first name carries no number, so the second try is "in key 2" and there is never an "in
    // key 1".
    for (std::uint64_t n = 1; n <= kMaxNameCounter; ++n) {
        std::string file =
            n == 1 ? fmt::format("{} in key.wav", stem) : fmt::format("{} in key {}.wav", stem, n);
        const std::string path = (folder / file).string();
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.ok()) return file;
        // Only a taken name moves on to the next number. Any other error, such as a folder that
        // can't be written, would meet every name alike, so it ends the search at once.
        if (errno != EEXIST) return fail(os_error_text(errno));
    }
    return fail("no free file name in the folder");
}

std::vector<double> frame_pitches(const PitchTrack& track) {
    // One pitch per frame, in the same order, so segment positions found in this list also hold
    // for the track's own frames.
    std::vector<double> out(track.frames.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = hz_to_midi(track.frames[i]);
    return out;
}

}  // namespace

// Tracks the pitch of a mono mix, plans targets on the scale, renders the correction over the
// stereo samples, and only then touches the disk. Finding no melody is a normal outcome with a
// message and null audio, not a failure.
Result<KeyTuneOutcome> key_tune_take(DawState& state, const KeyTuneRequest& request) {
    const SharedAudio& take = *request.audio;
    const std::vector<float> mono = mono_from_stereo(take.samples);
    const ScaleFlags scale = sounding_scale(request.scale, request.clip_pitch);
    std::vector<MelodySegment> segments;
    PitchTrack track;
    // A fifth of a second is the least that gets tracked: 9600 frames at 48000 Hz. A shorter take
    // leaves the segments empty and so ends in the same answer as one without a melody.
    if (static_cast<double>(mono.size()) >= 0.2 * static_cast<double>(take.rate)) {
        track = track_pitch(mono, static_cast<float>(take.rate));
        segments = melody_segments(frame_pitches(track));
    }
    if (segments.empty()) return KeyTuneOutcome{"no clear melody to tune", nullptr};
    const TuningPlanFigures planned = plan_scale_targets(segments, scale, request.strength);
    const std::vector<double> curve =
        correction_curve(segments, track.frames.size(), track.frame_period,
                         std::max(request.retune, 0.004), request.p1, request.p2);
    std::vector<float> ratios(curve.size());
    // The curve is in cents, 1200 to the octave: 0 gives a ratio of 1, 1200 gives 2 and -1200
    // gives 0.5.
    for (std::size_t i = 0; i < curve.size(); ++i)
        ratios[i] = static_cast<float>(std::exp2(curve[i] / 1200));
    std::vector<float> tuned =
        psola_render(take.samples, mono, track, take.rate, TimeMap{}, ratios, mono.size());
    // The result is tracked again, so the "now" figure in the message comes from the rendered
    // sound and not just from the plan.
    const PitchTrack heard = track_pitch(mono_from_stereo(tuned), static_cast<float>(take.rate));
    const double now = scale_deviation(frame_pitches(heard), scale, planned.after);

    const fs::path folder = key_render_folder(state);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(os_error_text(ec.value()));
    const std::string stem = key_tuned_stem(take.name);
    auto file = claim_key_file(folder, vocal_file_component(stem));
    if (!file) return fail(file.error());
    auto stored = vocal_render_store(state, folder, *file, std::move(tuned), take.rate,
                                     fmt::format("{} (in key)", stem));
    if (!stored) {
        // The claim is an empty file, and left behind it would keep its name taken. The outcome of
        // the removal is ignored so that the caller sees the error from storing.
        fs::remove(folder / *file, ec);
        return fail(stored.error());
    }
    return KeyTuneOutcome{
        fmt::format("{} notes tuned onto the scale ({:.0f} cents off on average, now {:.0f})",
                    segments.size(), planned.before, now),
        *stored};
}

}  // namespace zunt::daw
