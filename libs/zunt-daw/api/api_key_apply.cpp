// daw_key_apply: chosen tracks bent into a target key, one line per track. MIDI clips move by
// degree and stray notes snap onto the scale under the engine lock; audio clips are analysed,
// tuned and written without it, and taken again only to change a clip that is still there.
#include "zunt/common/format_to.hpp"
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "api_arms.hpp"
#include "api_key.hpp"
#include "api_key_kit.hpp"
#include "theory/key_change.hpp"
#include "theory/key_profiles.hpp"

namespace zunt::daw {
namespace {

// Read once by apply_settings and then constant for the whole call. `tracks` holds positions in
// the project's track list as the caller gave them, in any order and possibly repeated or out of
// range; key_apply checks the range under the lock.
struct ApplySettings {
    Key target;
    ScaleFlags scale{};
    std::vector<std::uint64_t> tracks;
    double strength = 0;
    double retune = 0.005;  // seconds
    double p1 = 0, p2 = 0;
    bool move = false, snap = false;
    std::uint64_t audio_mode = 0;  // 0 automatic, 2 always tune, else always move
};

// Converting a double outside the target's range is undefined in C++, hence the bounds first. -3
// becomes 0, 2.9 becomes 2, and anything from 2^64 up becomes the largest index, which no track
// list reaches, so key_apply passes over it.
std::uint64_t saturating_index(double x) {
    x = std::max(x, 0.0);
    return x >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                       : static_cast<std::uint64_t>(x);
}

ApplySettings apply_settings(std::span<const DawValue> args) {
    ApplySettings s;
    s.target = key_arg(args, 0, 1);
    s.scale = key_scale_mask(s.target.minor, s.target.tonic);
    if (args.size() > 2)
        if (const DawList* list = args[2].as_list())
            for (const DawValue& item : *list)
                if (const double* x = item.as_num()) s.tracks.push_back(saturating_index(*x));
    s.strength = std::clamp(arg_num(args, 3), 0.0, 1.0);
    // Arrives in milliseconds and leaves in seconds: 20 becomes 0.02, while 0 is raised to 5 and
    // becomes 0.005.
    s.retune = std::max(std::clamp(arg_num(args, 4), 5.0, 600.0) / 1000, 0.004);
    s.p1 = std::clamp(arg_num(args, 5), 0.0, 1.0);
    s.p2 = std::clamp(arg_num(args, 6), 0.0, 1.2);
    s.move = arg_num(args, 7) > 0.5;
    s.snap = arg_num(args, 8) > 0.5;
    s.audio_mode = arg_index(args, 9).index;
    return s;
}

// Relative keys share their seven notes, so neither needs moving to the other: A minor (9) and C
// major (0) match because (9 + 3) % 12 is 0. A major and A minor do not.
bool same_or_relative(Key a, Key b) {
    if (a == b) return true;
    if (a.minor == b.minor) return false;
    const Key minor = a.minor ? a : b, major = a.minor ? b : a;
    return major.tonic == (minor.tonic + 3) % 12;
}

std::string plural(std::size_t n) {
    return n == 1 ? "" : "s";
}

// The scale key within 3 semitones nearest to `key`, the lower on ties, inside 0..127.
std::uint8_t snapped_key(std::uint8_t key, const ScaleFlags& scale) {
    if (scale[key % 12]) return key;
    // Scanning upwards with a strict comparison makes the lower key win a tie: in C major 66 has
    // 65 and 67 at distance 1 and becomes 65. The starting distance of 4 is one past the search
    // range, and adding 12 keeps the remainder from going negative for keys below 3.
    int best = key, distance = 4;
    for (int c = key - 3; c <= key + 3; ++c)
        if (scale[static_cast<std::size_t>((c % 12 + 12) % 12)] && std::abs(c - key) < distance)
            best = c, distance = std::abs(c - key);
    return static_cast<std::uint8_t>(std::clamp(best, 0, 127));
}

struct MidiCounts {
    std::size_t clips = 0, moved = 0, snapped = 0;
};

// Moves and snaps the notes of every note clip of a track (engine locked).
MidiCounts apply_to_notes(Track& track, const ApplySettings& s) {
    MidiCounts counts;
    for (Clip& clip : track.clips) {
        auto* content = std::get_if<NoteContent>(&clip.content);
        if (!content || content->notes.empty()) continue;
        NoteList& notes = content->notes;
        // The key is judged clip by clip, so each clip moves from its own key. Fewer than 8 notes
        // or a score of 0.5 or less leaves the clip where it is, and so does a reading as the
        // target or its relative, which keeps a moved clip from being moved again.
        if (s.move && notes.size() >= 8) {
            std::vector<NoteEvent> events;
            events.reserve(notes.size());
            for (const Note& n : notes) events.push_back({n.start, n.length, n.velocity, n.key});
            const KeyEstimate found = key_from_notes(events, kNoteSpan);
            if (found.score > 0.5 && !same_or_relative({found.tonic, found.minor}, s.target)) {
                const std::vector<NoteEvent> moved =
                    notes_to_key(events, found.minor, found.tonic, s.target.minor, s.target.tonic);
                for (std::size_t i = 0; i < std::min(moved.size(), notes.size()); ++i)
                    if (moved[i].key != notes[i].key) {
                        notes[i].key = moved[i].key;
                        ++counts.moved;
                    }
                ++counts.clips;
            }
        }
        // Snapping works on the keys the move has left. Run first, it would bend the notes of the
        // old key onto the new scale, and key_from_notes could no longer recognise the old key.
        // Clips too short to be moved are snapped as well.
        if (s.snap)
            for (std::size_t i = 0; i < notes.size(); ++i) {
                const std::uint8_t key = snapped_key(notes[i].key, s.scale);
                if (key == notes[i].key) continue;
                notes[i].key = key;
                ++counts.snapped;
            }
    }
    return counts;
}

std::string midi_message(const MidiCounts& c, Key target) {
    std::vector<std::string> parts;
    if (c.clips > 0)
        parts.push_back(fmt::format("{} clip{} moved into {} ({} notes)", c.clips, plural(c.clips),
                                    key_text(target), c.moved));
    if (c.snapped > 0)
        parts.push_back(
            fmt::format("{} stray note{} snapped onto the scale", c.snapped, plural(c.snapped)));
    if (parts.empty()) return "already in the key";
    return fmt::format("{}", fmt::join(parts, ", "));
}

// Needs the engine lock, and the pointer is good only while it is held, since the tracks may
// change afterwards. That is why apply_to_audio looks the clip up again by index after its work
// without the lock.
AudioContent* audio_clip_at(Project& p, std::uint64_t track, std::size_t clip) {
    if (track >= p.tracks.size() || clip >= p.tracks[track].clips.size()) return nullptr;
    return std::get_if<AudioContent>(&p.tracks[track].clips[clip].content);
}

bool clip_exists(const Project& p, std::uint64_t track, std::size_t clip) {
    return track < p.tracks.size() && clip < p.tracks[track].clips.size();
}

// One audio source of a track: its message, or none when the clip vanished while it was
// analysed. `changed` is raised when the project was changed.
Result<std::optional<std::string>> apply_to_audio(DawState& state, DawEngine& e,
                                                  const ApplySettings& s, std::uint64_t track,
                                                  std::size_t clip,
                                                  const std::shared_ptr<SharedAudio>& audio,
                                                  bool& changed) {
    const VocalKeyAnalysis analysis = vocal_key_analysis(vocal_key_cache(state), audio);
    float pitch = 0;
    {
        std::lock_guard hold(e.lock);
        // A vanished clip ends quietly with no message. One that is there but no longer holds
        // audio goes on with pitch 0 and is left out when a change is written.
        if (!clip_exists(e.project, track, clip)) return std::nullopt;
        if (const AudioContent* a = audio_clip_at(e.project, track, clip)) pitch = a->pitch;
    }
    const bool tune = s.audio_mode == 2 ||
                      (s.audio_mode == 0 &&
                       is_melodic(analysis.voiced, analysis.steady, analysis.summary.polyphony));
    if (tune) {
        KeyTuneRequest request{audio, pitch, s.scale, s.strength, s.retune, s.p1, s.p2};
        auto outcome = key_tune_take(state, request);
        if (!outcome) return fail(outcome.error());
        if (outcome->audio) {
            std::lock_guard hold(e.lock);
            if (AudioContent* a = audio_clip_at(e.project, track, clip)) {
                a->audio = outcome->audio;
                if (state.restretch) state.restretch(e);
                changed = true;
            }
        }
        return std::optional<std::string>(outcome->message);
    }
    std::array<double, 12> chroma = analysis.summary.chroma;
    double sum = 0;
    for (double x : chroma) sum += x;
    if (!(sum > 0)) return std::optional<std::string>("silent");
    chroma = normalised(chroma);
    const KeyEstimate found = key_from_profile(chroma);
    if (found.score < 0.35) return std::optional<std::string>("no clear key");
    // The analysis describes the take, while the clip transposes it: a take in C major with pitch
    // 2 sounds in D major. The added 12 keeps the tonic in 0..11 for negative pitches.
    const long long whole = std::lround(static_cast<double>(pitch));
    const Key sounding{static_cast<std::uint8_t>(((found.tonic + whole) % 12 + 12) % 12),
                       found.minor};
    if (same_or_relative(sounding, s.target))
        return std::optional<std::string>(fmt::format("already in {}", key_text(sounding)));
    int from = sounding.tonic;
    // With different modes the sounding key is first swapped for its relative, so the mix lands on
    // the target's notes. B minor (11) towards C major becomes D (2); (0 - 2 + 12) % 12 is 10, and
    // from 6 up 12 is subtracted, giving -2. Shifts therefore lie in -6..5.
    if (sounding.minor != s.target.minor) from = (from + (sounding.minor ? 3 : 9)) % 12;
    int shift = ((s.target.tonic - from) % 12 + 12) % 12;
    if (shift >= 6) shift -= 12;
    const double cents = analysis.summary.tuning_cents;
    // Detuning above 12 cents is taken out with the move: 20 cents sharp and 3 semitones up give 3
    // - 0.2 = 2.8. Exactly 12 cents is left as it is.
    const double tuning = std::fabs(cents) > 12 ? cents / 100 : 0.0;
    {
        std::lock_guard hold(e.lock);
        if (AudioContent* a = audio_clip_at(e.project, track, clip); a && a->audio) {
            // Added to the pitch the clip has now, so a change made since it was read above is
            // kept.
            a->pitch = static_cast<float>(shift + static_cast<double>(a->pitch) - tuning);
            if (state.restretch) state.restretch(e);
            changed = true;
        }
    }
    const int size = std::abs(shift);
    return std::optional<std::string>(fmt::format("{} -> {}: moved {} semitone{}{}",
                                                  key_text(sounding), key_text(s.target), size,
                                                  size == 1 ? "" : "s",
                                                  shift > 0   ? " up"
                                                  : shift < 0 ? " down"
                                                              : ""));
}

}  // namespace

DawResult key_apply(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const ApplySettings s = apply_settings(args);
    DawList lines;
    bool changed = false;
    for (const std::uint64_t index : s.tracks) {
        std::unique_lock hold(e.lock);
        Project& p = e.project;
        // Skipped without a line, so the answer can be shorter than the list of tracks asked for.
        if (index >= p.tracks.size() || is_drum_track(p.tracks[index])) continue;
        Track& track = p.tracks[index];
        // Copied because the lines are built after the lock is released.
        const std::string name = track.name;
        const MidiCounts counts = apply_to_notes(track, s);
        if (counts.moved > 0 || counts.snapped > 0) changed = true;
        const bool has_audio =
            track.kind == TrackKind::Audio || std::ranges::any_of(track.clips, [](const Clip& c) {
                return std::holds_alternative<AudioContent>(c.content);
            });
        if (!has_audio) {
            hold.unlock();
            lines.push_back(
                DawValue::str(fmt::format("{}: {}", name, midi_message(counts, s.target))));
            continue;
        }
        const AudioClipShares sources = long_audio_clips(track.clips);
        // apply_to_audio takes the lock itself and works long without it, so it must be free here.
        // From now on `track` may dangle and is not touched again.
        hold.unlock();
        std::vector<std::string> messages;
        for (const auto& [clip, audio] : sources) {
            auto message = apply_to_audio(state, e, s, index, clip, audio, changed);
            if (!message) {
                // Whatever was changed before the failure stays, and the project says so.
                if (changed) mark(state);
                return DawResult::fail(message.error());
            }
            if (*message) messages.push_back(std::move(**message));
        }
        lines.push_back(DawValue::str(fmt::format(
            "{}: {}", name,
            messages.empty() ? "nothing to do" : fmt::format("{}", fmt::join(messages, "; ")))));
    }
    mark(state);
    return DawResult::of(DawValue::list(std::move(lines)));
}

}  // namespace zunt::daw
