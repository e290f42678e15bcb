// The "daw_key_" builtins that read or store the key: the stored song key, the key detected from
// the project's notes and audio, and the report of how each track fits a target key. Applying a
// key is api_key_apply.cpp.
#include "api_key.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "api_arms.hpp"
#include "api_key_kit.hpp"
#include "theory/key_profiles.hpp"
#include "vocal/vocal_key.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {
namespace {

constexpr std::string_view kSongKey = "song_key";
// Bounds the work of one detection. key_detect sorts the clips longest first before it cuts the
// list to this number, so what falls away is the shortest audio.
constexpr std::size_t kMostAnalysedClips = 12;

DawValue key_list(Key key) {
    return DawValue::list(
        {DawValue::num(key.tonic), DawValue::num(key.minor ? 1 : 0), DawValue::str(key_text(key))});
}

// The caller holds the engine lock. Erasing by name before appending matters because a loaded
// project may carry several pairs and key_get stops at the first: a leftover one would hide the
// new key.
void store_song_key(DawEngine& e, std::optional<Key> key) {
    std::erase_if(e.project.meta, [](const auto& pair) { return pair.first == kSongKey; });
    if (key) e.project.meta.emplace_back(std::string(kSongKey), key_text(*key));
}

DawResult key_get(DawEngine& e) {
    std::string text;
    {
        std::lock_guard hold(e.lock);
        for (const auto& [key, value] : e.project.meta)
            if (key == kSongKey) {
                text = value;
                break;
            }
    }
    const auto key = key_from_text(text);
    return DawResult::of(key ? key_list(*key) : DawValue::list({}));
}

DawResult key_set(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    std::optional<Key> key = key_arg(args, 0, 1);
    // A negative second argument removes the key: (2, -1) stores nothing, though key_arg alone
    // would read it as D major. The size test lets a call with the tonic alone, such as (14), mean
    // major.
    if (args.size() >= 2 && arg_num(args, 1) < 0) key.reset();
    {
        std::lock_guard hold(e.lock);
        store_song_key(e, key);
    }
    mark(state);
    return DawResult::unit();
}

DawResult key_detect(DawState& state, DawEngine& e) {
    AudioClipShares sources;
    std::vector<NoteEvent> events;
    {
        std::lock_guard hold(e.lock);
        for (const Track& track : e.project.tracks) {
            // Drum notes pick sounds of a kit, so their numbers would skew the pitch profile;
            // audio on a drum track is left out as well.
            if (is_drum_track(track)) continue;
            AudioClipShares shares = long_audio_clips(track.clips);
            // Clips of different tracks are pooled here, so the first half of a pair no longer
            // identifies a clip. Below, only the shared audio is used, which the copied pointers
            // keep alive without the lock.
            sources.insert(sources.end(), shares.begin(), shares.end());
            const std::vector<NoteEvent> notes = track_note_events(track.clips);
            events.insert(events.end(), notes.begin(), notes.end());
        }
    }
    // The notes weigh 1 in total and the audio is added later with 0.7, however many there are of
    // either, so notes count for more when the two disagree. Without notes the profile stays zero
    // and the audio decides alone.
    std::array<double, 12> profile = normalised(note_key_profile(events, kNoteSpan));
    std::vector<std::string> texts;
    if (!events.empty()) texts.push_back(fmt::format("{} notes", events.size()));
    sort_audio_longest_first(sources);
    sources.resize(std::min(sources.size(), kMostAnalysedClips));
    AudioProfile audio;
    for (const auto& source : sources)
        audio.add(vocal_key_analysis(vocal_key_cache(state), source.second));
    // Silent clips have no level and leave this at 0, so audio that is wholly silent is neither
    // added nor named in the answer. Once one clip sounds, the count in the text includes the
    // silent ones too.
    if (audio.rms_sum > 0) {
        const std::array<double, 12> chroma = normalised(audio.weighted);
        for (std::size_t i = 0; i < 12; ++i) profile[i] += 0.7 * chroma[i];
        texts.push_back(
            fmt::format("{} audio clip{}", sources.size(), sources.size() == 1 ? "" : "s"));
    }
    double sum = 0;
    for (double x : profile) sum += x;
    if (!(sum > 0)) return DawResult::of(DawValue::list({}));
    const KeyEstimate best = key_from_profile(profile);
    std::string joined;
    for (const std::string& t : texts) joined += (joined.empty() ? "" : " and ") + t;
    return DawResult::of(DawValue::list(
        {DawValue::num(best.tonic), DawValue::num(best.minor ? 1 : 0), DawValue::num(best.score),
         DawValue::num(best.margin), DawValue::str(key_text({best.tonic, best.minor})),
         DawValue::str(std::move(joined))}));
}

// What the report copies of a track under the lock.
struct TrackCopy {
    std::string name;
    AudioClipShares sources;
    std::vector<NoteEvent> events;
    int kind = 0;  // 2 drums, 1 audio, 0 notes
};

// Answers one flat list, nine values to a row: track index, kind, name, tonic, minor, score, fit
// in per cent, melodic, plan. Tracks without notes or long audio get no row, so a reader must take
// the track from the row's first value and not from the row's position.
DawResult key_tracks(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const Key target = key_arg(args, 0, 1);
    const ScaleFlags scale = key_scale_mask(target.minor, target.tonic);
    std::vector<TrackCopy> copies;
    {
        std::lock_guard hold(e.lock);
        for (const Track& track : e.project.tracks) {
            TrackCopy& c = copies.emplace_back();
            c.name = track.name;
            c.sources = long_audio_clips(track.clips);
            c.events = track_note_events(track.clips);
            // Drums are tested first, so a drum track with audio stays 2. One long audio clip is
            // enough to make another track audio, and its notes then play no part in the report.
            c.kind = is_drum_track(track) ? 2 : c.sources.empty() ? 0 : 1;
        }
    }
    DawList out;
    for (std::size_t t = 0; t < copies.size(); ++t) {
        const TrackCopy& c = copies[t];
        KeyEstimate key;
        double fit = 0;
        bool melodic = false;
        std::string plan;
        if (c.kind == 1) {
            AudioProfile audio;
            for (const auto& source : c.sources)
                audio.add(vocal_key_analysis(vocal_key_cache(state), source.second));
            const std::array<double, 12> profile = normalised(audio.weighted);
            melodic = audio.melodic();
            double sum = 0, in_scale = 0;
            for (std::size_t i = 0; i < 12; ++i) {
                sum += profile[i];
                if (scale[i]) in_scale += profile[i];
            }
            // The profile is already divided by its sum, so the in-scale part is the share itself:
            // 0.8 gives a fit of 80. A silent track keeps fit 0 and the default key.
            if (sum > 0) {
                key = key_from_profile(profile);
                fit = 100 * in_scale;
            }
            plan = melodic ? "melodic audio: tuned onto the scale" : "audio mix: moved to the key";
        } else {
            if (c.events.empty()) continue;
            if (c.events.size() >= 6)
                key = key_from_profile(normalised(note_key_profile(c.events, kNoteSpan)));
            // The fit goes by length, not by count: five notes of one beat with a single F#
            // against C major give 4 / 5, so 80. Notes that are all of zero length count as
            // fitting, which avoids 0 / 0.
            double all = 0, inside = 0;
            for (const NoteEvent& ev : c.events) {
                all += ev.length;
                if (scale[ev.key % 12]) inside += ev.length;
            }
            fit = all == 0 ? 100 : 100 * inside / all;
            plan = c.kind == 2 ? "drums: left alone" : fmt::format("{} notes", c.events.size());
        }
        out.insert(out.end(), {DawValue::num(static_cast<double>(t)), DawValue::num(c.kind),
                               DawValue::str(c.name), DawValue::num(key.tonic),
                               DawValue::num(key.minor ? 1 : 0), DawValue::num(key.score),
                               DawValue::num(std::round(fit)), DawValue::num(melodic ? 1 : 0),
                               DawValue::str(std::move(plan))});
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

}  // namespace

Key key_arg(std::span<const DawValue> args, std::size_t tonic, std::size_t minor) {
    // The low byte is taken before the modulo: 256 becomes 0 and so C, where 256 % 12 would be 4.
    // A missing or non-numeric minor argument reads as major.
    const ArgIndex index = arg_index(args, tonic);
    return Key{static_cast<std::uint8_t>((index.index & 0xFF) % 12), arg_num(args, minor) > 0.5};
}

bool is_drum_track(const Track& track) {
    return track.instrument_kind == "drums";
}

std::array<double, 12> normalised(std::array<double, 12> profile) {
    double sum = 0;
    for (double x : profile) sum += x;
    if (sum > 0)
        for (double& x : profile) x /= sum;
    return profile;
}

// Loud clips shape the chroma more than quiet ones. A silent clip adds nothing there, yet still
// counts in the three measures below, whose best values may come from different clips. Polyphony
// starts at 9.0, so with no clips melodic() is false.
void AudioProfile::add(const VocalKeyAnalysis& a) {
    for (std::size_t i = 0; i < 12; ++i) weighted[i] += a.summary.chroma[i] * a.summary.rms;
    rms_sum += a.summary.rms;
    voiced = std::max(voiced, a.voiced);
    steady = std::max(steady, a.steady);
    polyphony = std::min(polyphony, a.summary.polyphony);
}

bool AudioProfile::melodic() const {
    return is_melodic(voiced, steady, polyphony);
}

bool is_melodic(double voiced, double steady, double polyphony) {
    return voiced >= 0.3 && steady >= 0.72 && polyphony <= 1.7;
}

VocalKeyCache& vocal_key_cache(DawState& state) {
    if (!state.vocal_keys) state.vocal_keys = std::make_shared<VocalKeyCache>();
    return *state.vocal_keys;
}

void daw_key_set(DawState& state, std::optional<Key> key) {
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    {
        std::lock_guard hold(engine->lock);
        store_song_key(*engine, key);
    }
    mark(state);
}

DawResult daw_key_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args) {
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    if (name == "daw_key_get") return key_get(*engine);
    if (name == "daw_key_set") return key_set(state, *engine, args);
    if (name == "daw_key_detect") return key_detect(state, *engine);
    if (name == "daw_key_tracks") return key_tracks(state, *engine, args);
    if (name == "daw_key_apply") return key_apply(state, *engine, args);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
