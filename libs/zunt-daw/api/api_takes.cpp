// The bodies of the microphone take builtins: start a take, poll its level, overview and length,
// and stop it into a float WAV file and an audio clip.
//
// The capture thread fills the take's recording and overview under their own locks; the script
// thread takes one of them at a time, never with the engine lock. The engine lock is taken only
// to read the start beat and to add the clip; the file is written and decoded without it.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "api_arms.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/take_recording.hpp"

namespace zunt::daw {
namespace {

constexpr std::size_t kMostOverviewPoints = 4096;
constexpr std::size_t kLeastTakeSamples = 512;  // 256 stereo frames

platform::CaptureSystem& capture_of(DawState& s) {
    return s.capture_system ? *s.capture_system : platform::alsa_capture();
}

DawResult daw_audio_rec_start(DawCall& c) {
    if (c.state.recording_input) return num(1);
    std::string device = arg_str(c.args, 1);
    if (device.empty()) device = c.state.input_device;
    auto input = mic::mic_start_recording(device, c.state.input_gain_db, capture_of(c.state));
    if (!input) {
        c.state.status = fmt::format("Audio input failed: {}", input.error());
        return num(0);
    }
    auto take = std::make_shared<TakeRecording>();
    take->input = std::move(*input);
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        take->start_beat = take_start_beat(c.engine);
    }
    take->track = arg_index(c.args, 0).index;
    take->project_serial = c.state.project_serial;
    c.state.status = fmt::format("Recording audio from {}", take->input.device_name);
    c.state.recording_input = std::move(take);
    return num(1);
}

DawResult daw_audio_rec_active(DawCall& c) {
    return flag(c.state.recording_input != nullptr);
}

DawResult daw_audio_rec_level(DawCall& c) {
    const auto& take = c.state.recording_input;
    return num(take ? mic::mic_level(*take->input.level) : 0.0f);
}

DawResult daw_audio_rec_wave(DawCall& c) {
    const auto& take = c.state.recording_input;
    if (!take) return DawResult::of(DawValue::list({}));
    const std::size_t points =
        std::clamp<std::uint64_t>(arg_index(c.args, 0).index, 1, kMostOverviewPoints);
    std::vector<std::pair<float, float>> blocks;
    {
        std::lock_guard<std::mutex> hold(take->input.overview->mutex);
        blocks = mic::mic_overview_wave(take->input.overview->value);
    }
    DawList out;
    for (const auto& [lo, hi] : recording_overview(blocks, points)) {
        out.push_back(DawValue::num(lo));
        out.push_back(DawValue::num(hi));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

DawResult daw_audio_rec_info(DawCall& c) {
    const auto& take = c.state.recording_input;
    if (!take) return DawResult::of(DawValue::list({}));
    const double seconds = recording_seconds(*take);
    double beats = 0;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        beats = beats_lasting(c.engine.project, take->start_beat, seconds);
    }
    return DawResult::of(DawValue::list({DawValue::num(take->start_beat), DawValue::num(beats),
                                         DawValue::num(static_cast<double>(take->track))}));
}

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Writes the take into `folder` under a newly reserved name; the path, or the failure's text.
Result<std::string> write_take(const std::string& folder, std::span<const float> samples,
                               std::uint32_t rate) {
    auto path = take_file_reserve(folder, now_ms());
    if (!path) return path;
    AudioFileSettings settings;
    settings.sample_rate = static_cast<float>(rate);
    settings.format = "wav";
    settings.bit_depth = 32;
    auto written = write_audio_file(settings, samples, *path);
    if (!written) {
        std::error_code ec;
        std::filesystem::remove(*path, ec);
    }
    return written;
}

// The project's "audio" folder when the project has a folder, else none.
std::optional<std::string> project_audio_folder(const std::string& project_path) {
    if (project_path.empty()) return std::nullopt;
    const auto parent = std::filesystem::path(project_path).parent_path();
    if (parent.empty()) return std::nullopt;
    return (parent / "audio").string();
}

// Writes the take beside the project, else (or when that fails) into the run's private folder.
Result<std::string> save_take(DawState& state, std::span<const float> samples, std::uint32_t rate) {
    if (const auto folder = project_audio_folder(state.project_path)) {
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        if (auto path = write_take(*folder, samples, rate)) return path;
    }
    if (state.take_folder.empty()) {
        auto made = take_private_folder();
        if (!made) return made;
        state.take_folder = std::move(*made);
    }
    return write_take(state.take_folder, samples, rate);
}

DawResult daw_audio_rec_stop(DawCall& c) {
    std::shared_ptr<TakeRecording> take = std::move(c.state.recording_input);
    c.state.recording_input.reset();
    if (!take) return num(-1);
    const std::uint32_t rate = take->input.sample_rate;
    take->input.capture.reset();  // the capture stops: nothing writes into the recording now
    std::vector<float> samples;
    {
        std::lock_guard<std::mutex> hold(take->input.recording->mutex);
        samples = take->input.recording->value.to_vector();
    }
    take_fix_up(samples, c.state.normalize_takes);
    if (samples.size() < kLeastTakeSamples) {
        c.state.status = "Recording was empty";
        return num(-1);
    }
    auto path = save_take(c.state, samples, rate);
    if (!path) {
        c.state.status = fmt::format("Could not save take: {}", path.error());
        return num(-1);
    }
    auto audio = audio_map_get(*path, c.state.audio_map);
    if (!audio) {
        c.state.status = fmt::format("Could not load take: {}", audio.error());
        return num(-1);
    }
    const std::shared_ptr<SharedAudio>& file = *audio;
    std::lock_guard<std::mutex> hold(c.engine.lock);
    auto& tracks = c.engine.project.tracks;
    if (take->project_serial != c.state.project_serial) {
        c.state.status = fmt::format("Recorded {} (clip not added: project changed)", *path);
        return num(-1);
    }
    if (take->track >= tracks.size()) {
        c.state.status = fmt::format("Recorded {} (clip not added: no such track)", *path);
        return num(-1);
    }
    Track& track = tracks[static_cast<std::size_t>(take->track)];
    const double start = std::max(take->start_beat, 0.0);
    Clip clip = clip_new("Recording", start, audio_clip_beats(c.engine.project, start, *file));
    clip.content = AudioContent{.audio = file};
    track.clips.push_back(std::move(clip));
    mark(c.state);
    c.state.status = fmt::format("Recorded {}", *path);
    return num(static_cast<double>(track.clips.size() - 1));
}

constexpr DawArmEntry kTakeArms[] = {
    {"daw_audio_rec_start", daw_audio_rec_start}, {"daw_audio_rec_active", daw_audio_rec_active},
    {"daw_audio_rec_level", daw_audio_rec_level}, {"daw_audio_rec_wave", daw_audio_rec_wave},
    {"daw_audio_rec_info", daw_audio_rec_info},   {"daw_audio_rec_stop", daw_audio_rec_stop},
};

}  // namespace

std::span<const DawArmEntry> take_arms() {
    return kTakeArms;
}

}  // namespace zunt::daw
