// The bodies of the audio clip builtins: placing a sound file on a track, the file a clip plays,
// its waveform overview and zoomable window, and the tempo of its file. Files are decoded before
// the engine lock is taken; peaks and tempo are computed on a share of the clip's audio after the
// lock is let go, so the render thread never waits for them.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "api_song.hpp"
#include "zunt/music/tempo.hpp"

namespace zunt::daw {
namespace {

constexpr std::size_t kMostBins = 4096;
constexpr std::size_t kWaveBins = 2048;

DawResult daw_clip_add_audio(DawCall& c) {
    const std::string path = arg_str(c.args, 1);
    const double start = std::max(arg_num(c.args, 2), 0.0);
    auto audio = audio_map_get(path, c.state.audio_map);
    if (!audio) {
        c.state.status = fmt::format("Import failed: {}", audio.error());
        return num(-1);
    }
    const std::shared_ptr<SharedAudio>& file = *audio;
    std::lock_guard hold(c.engine.lock);
    Track* track = track_arg(c.engine.project, c.args);
    if (!track) return num(-1);
    Clip clip = clip_new(file->name, start, audio_clip_beats(c.engine.project, start, *file));
    clip.content = AudioContent{.audio = file};
    track->clips.push_back(std::move(clip));
    mark(c.state);
    return num(static_cast<double>(track->clips.size() - 1));
}

// A share of the audio of the audio clip named by arguments 0 and 1; null without one.
std::shared_ptr<SharedAudio> clip_audio(DawCall& c) {
    std::lock_guard hold(c.engine.lock);
    const AudioContent* content = audio_arg(c.engine.project, c.args);
    return content ? content->audio : nullptr;
}

DawResult daw_clip_file(DawCall& c) {
    const auto audio = clip_audio(c);
    return DawResult::of(DawValue::str(audio ? audio->path : std::string()));
}

std::size_t bins_arg(std::span<const DawValue> args, std::size_t at) {
    return std::clamp<std::uint64_t>(arg_index(args, at).index, 1, kMostBins);
}

DawValue numbers(std::span<const float> xs) {
    DawList out;
    out.reserve(xs.size());
    for (float x : xs) out.push_back(DawValue::num(x));
    return DawValue::list(std::move(out));
}

DawResult daw_clip_peaks(DawCall& c) {
    const auto audio = clip_audio(c);
    if (!audio) return DawResult::of(DawValue::list({}));
    return DawResult::of(numbers(c.state.peaks.peaks(audio, bins_arg(c.args, 2))));
}

// Point k of n over [from, to) (fractions of the file) read from the overview: the largest bin
// the point's stretch touches; 0 outside the file.
float window_point(std::span<const float> peaks, double from, double to, std::size_t k,
                   std::size_t n) {
    const double step = (to - from) / static_cast<double>(n);
    const double a = from + static_cast<double>(k) * step;
    const double b = from + static_cast<double>(k + 1) * step;
    if (a >= 1 || b <= 0) return 0;
    const double bins = static_cast<double>(peaks.size());
    const auto lo = static_cast<std::size_t>(std::min(std::floor(std::max(a, 0.0) * bins), bins - 1));
    auto hi = static_cast<std::size_t>(std::min(std::ceil(std::min(b, 1.0) * bins), bins));
    if (hi <= lo) hi = lo + 1;
    float peak = 0;
    for (std::size_t i = lo; i < hi; ++i) peak = std::max(peak, peaks[i]);
    return peak;
}

DawResult daw_clip_wave(DawCall& c) {
    const double from = arg_num(c.args, 2);
    const double to = arg_num(c.args, 3);
    const std::size_t points = bins_arg(c.args, 4);
    const auto audio = clip_audio(c);
    if (!audio) return DawResult::of(DawValue::list({}));
    const std::vector<float>& peaks = c.state.peaks.peaks(audio, kWaveBins);
    std::vector<float> out(points);
    for (std::size_t k = 0; k < points; ++k) out[k] = window_point(peaks, from, to, k, points);
    return DawResult::of(numbers(out));
}

DawResult daw_clip_detect_bpm(DawCall& c) {
    const auto audio = clip_audio(c);
    if (!audio) return num(0);
    std::vector<float> mono(audio->frames());
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = (audio->samples[2 * i] + audio->samples[2 * i + 1]) * 0.5f;
    return num(music::estimate_bpm(mono, audio->rate));
}

constexpr DawArmEntry kAudioClipArms[] = {
    {"daw_clip_add_audio", daw_clip_add_audio}, {"daw_clip_file", daw_clip_file},
    {"daw_clip_peaks", daw_clip_peaks},         {"daw_clip_wave", daw_clip_wave},
    {"daw_clip_detect_bpm", daw_clip_detect_bpm},
};

}  // namespace

std::span<const DawArmEntry> audio_clip_arms() {
    return kAudioClipArms;
}

}  // namespace zunt::daw
