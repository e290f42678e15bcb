// Vocal key analysis and the clips it reads: see vocal_key.hpp.
#include "vocal/vocal_key.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <compare>

#include "vocal/pitch_track.hpp"
#include "vocal/tune_render.hpp"

namespace zunt::daw {
namespace {

// Samples are interleaved stereo, so two values make one frame.
double audio_seconds(const SharedAudio& audio) {
    return static_cast<double>(audio.samples.size()) / 2.0 / static_cast<double>(audio.rate);
}

VocalKeyAnalysis analyse(const SharedAudio& audio) {
    VocalKeyAnalysis out;
    out.summary = detect_key(audio.samples, static_cast<float>(audio.rate));
    const std::vector<float> mono = mono_from_stereo(audio.samples);
    // Below 0.3 s the pitch is not tracked: `voiced` and `steady` keep their 0, though the key
    // summary is already filled in.
    if (mono.size() < static_cast<std::size_t>(std::floor(0.3 * audio.rate))) return out;
    const PitchTrack track = track_pitch(mono, static_cast<float>(audio.rate));
    const std::vector<float>& f = track.frames;
    std::size_t voiced = 0, pairs = 0, steady = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] > 0) ++voiced;
        // Only neighbouring frames that are both voiced form a pair, so the step into or out of a
        // pause does not count as unsteady.
        if (i == 0 || !(f[i] > 0) || !(f[i - 1] > 0)) continue;
        ++pairs;
        // 12 * log2 turns the frequency ratio into semitones: 440 to 460 Hz is about 0.77 and
        // counts as steady.
        if (std::fabs(12.0 * std::log2(static_cast<double>(f[i]) / f[i - 1])) < 1) ++steady;
    }
    out.voiced =
        static_cast<double>(voiced) / static_cast<double>(std::max<std::size_t>(f.size(), 1));
    out.steady = pairs ? static_cast<double>(steady) / static_cast<double>(pairs) : 0.0;
    return out;
}

}  // namespace

VocalKeyAnalysis vocal_key_analysis(VocalKeyCache& cache,
                                    const std::shared_ptr<SharedAudio>& audio) {
    const bool has_file = !audio->path.empty();
    const std::string key =
        has_file ? fmt::format("{}|{}|{}", audio->path, audio->samples.size(), audio->rate)
                 : fmt::format("@{}|{}|{}", static_cast<const void*>(audio.get()),
                               audio->samples.size(), audio->rate);
    const auto it = cache.entries.find(key);
    if (it != cache.entries.end() && (has_file || it->second.audio.lock() == audio))
        return it->second.analysis;
    VocalKeyAnalysis made = analyse(*audio);
    ++cache.analyses;
    // A stale entry left under a reused address is overwritten here, so its old analysis cannot
    // come back.
    VocalKeyCache::Entry& entry = cache.entries[key];
    entry.analysis = made;
    entry.audio = has_file ? std::weak_ptr<const SharedAudio>() : audio;
    return made;
}

AudioClipShares long_audio_clips(std::span<const Clip> clips) {
    AudioClipShares out;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        // The stored index is the clip's place in `clips`, not in the result, so it still finds
        // the clip after the pairs are sorted.
        const auto* content = std::get_if<AudioContent>(&clips[i].content);
        if (content && content->audio && audio_seconds(*content->audio) > 1.0)
            out.emplace_back(i, content->audio);
    }
    return out;
}

void sort_audio_longest_first(AudioClipShares& clips) {
    std::ranges::stable_sort(clips, [](const auto& a, const auto& b) {
        // With plain < a NaN length, such as 0 samples at rate 0, would break the strict weak
        // order a sort needs; strong_order ranks every double.
        return std::strong_order(audio_seconds(*b.second), audio_seconds(*a.second)) < 0;
    });
}

std::vector<NoteEvent> track_note_events(std::span<const Clip> clips) {
    std::vector<NoteEvent> out;
    for (const Clip& clip : clips) {
        // Events are appended clip by clip and not sorted across the track, so overlapping clips
        // can give starts that step back.
        std::vector<NoteEvent> events = clip_note_events(clip);
        out.insert(out.end(), events.begin(), events.end());
    }
    return out;
}

}  // namespace zunt::daw
