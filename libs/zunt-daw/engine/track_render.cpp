// One track's render for one sub-block: its clips' notes and audio, the releases of ended notes,
// its instrument, its route inputs and effect chain, then level and pan into its next output.
// In an offline batch, an instrument whose sound does not depend on how its frames are cut renders
// a stretch of sub-blocks in which no note starts or ends at once, each taking its share; the rest
// of the track still runs sub-block by sub-block.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "render_parts.hpp"
#include "zunt/daw/time_stretch.hpp"

namespace zunt::daw::detail {

namespace {

// The notes of one clip or repetition: base beat b, limit m, window [w0, w1), offsets from o,
// the beat that the sub-block's start has on the clip's time line. A note ends at the frame where
// the song reaches its end, through the tempo map from the sub-block's start.
void schedule_notes(Track& track, const NoteList& notes, double b, double m, double w0,
                    double w1, double o, const SubBlock& sb, std::uint64_t counter) {
    const TempoTimeline& tempo = *sb.tempo;
    for (const std::size_t i : notes_starting(notes, b, m, w0, w1, sb)) {
        const Note& note = notes[i];
        const double t = b + note.start;
        double duration = std::min(note.length, m - note.start);
        if (std::isnan(duration)) duration = note.length;
        if (track.instrument) {
            const double frames = tempo.frames_over(sb.pos + (t - o), duration);
            track.instrument->note_on_full(note.key, note.lyric, note.velocity, note.pan,
                                           note.cutoff, note.reso, static_cast<float>(frames));
        }
        track.held_notes.push_back(
            {note.key, counter + whole_frames(tempo.frames_over(sb.pos, t + duration - o))});
    }
}

// Where an audio clip's frames come from: its file, or the rendition for its transposition and
// warp, read at a speed from an offset in seconds. An offline render plays the renditions it
// holds (one it could not hold plays unprocessed from its start to its end); live playback plays
// the last stored one, unprocessed until one is ready.
struct ClipSource {
    const SharedAudio* audio = nullptr;
    std::shared_ptr<const SharedAudio> rendition;  // keeps a rendition alive while it plays
    double speed = 1;
    double offset = 0;
};

ClipSource clip_source(const AudioContent& content, double bpm, const HeldRenditions* held) {
    ClipSource source{content.audio.get(), nullptr, 1, content.offset};
    const auto [cents, ratio] = rendition_key(content.pitch, content.warp, bpm);
    if (cents == 0 && ratio == 1000) return source;
    if (held) {
        const auto found = held->find({source.audio, {cents, ratio}});
        if (found != held->end()) source.rendition = found->second;
    } else {
        source.rendition = published_rendition(*source.audio, {cents, ratio});
    }
    if (source.rendition) {
        source.audio = source.rendition.get();
        source.offset = content.offset * ratio / 1000.0;
    } else {
        source.speed = std::pow(2.0, static_cast<double>(content.pitch) / 12.0);
    }
    return source;
}

// Adds the source's sound at frame position `at` (interpolated) times `gain` into frame j.
inline void add_source_frame(const SharedAudio& source, double at, float gain,
                             std::span<float> scratch, std::size_t j) {
    const std::vector<float>& s = source.samples;
    if (!(at >= 0) || std::floor(at) + 1 >= static_cast<double>(source.frames())) return;
    const auto k = static_cast<std::size_t>(at);
    const auto frac = static_cast<float>(at - static_cast<double>(k));
    const float left = s[2 * k] + (s[2 * k + 2] - s[2 * k]) * frac;
    const float right = s[2 * k + 1] + (s[2 * k + 3] - s[2 * k + 1]) * frac;
    scratch[2 * j] += left * gain;
    scratch[2 * j + 1] += right * gain;
}

// The clip's frames where one tempo holds from the start of the pass in force (or from the
// sub-block's start, if later) to the sub-block's end: clip beat p at the sub-block's start,
// `bpf` beats per frame, `spb` seconds per beat.
void play_steady(const ClipSource& source, float gain, double p, double len,
                 std::optional<double> loop, double bpf, double spb, std::span<float> scratch,
                 std::size_t f) {
    const double edge = kOnEdgeFrames * bpf;
    for (std::size_t j = 0; j < f; ++j) {
        double beat = p + static_cast<double>(j) * bpf;
        if (!(beat > -edge && beat < len - edge)) continue;
        beat = std::max(beat, 0.0);
        if (loop) {
            beat = std::fmod(beat, *loop);
            if (*loop - beat < edge) beat = 0;
        }
        add_source_frame(*source.audio,
                         (beat * spb * source.speed + source.offset) * source.audio->rate, gain,
                         scratch, j);
    }
}

// The clip's frames where a tempo point lies in the pass: each frame's time from the start of its
// pass (the clip's start, or the loop's last return) counts the frames the song takes between them
// through the tempo map.
void play_timed(const ClipSource& source, float gain, double origin, double len,
                std::optional<double> loop, const SubBlock& sb, std::span<float> scratch) {
    const TempoTimeline& tempo = *sb.tempo;
    const double zero = tempo.frame_of(origin);
    const double first = tempo.frame_of(sb.pos) - zero;  // the sub-block's start from the clip's
    const double end = tempo.frame_of(origin + len) - zero;
    const auto pass_start = [&](double k) {
        return loop ? tempo.frame_of(origin + k * *loop) - zero : 0.0;
    };
    double k = loop ? std::max(std::floor((sb.pos - origin) / *loop), 0.0) : 0;
    double pass = pass_start(k);
    double next = loop ? pass_start(k + 1) : std::numeric_limits<double>::infinity();
    // A pass lasts thousands of frames at any tempo the map holds: a step or two puts the
    // sub-block's start in its pass, and a frame moves on by at most one pass.
    for (int step = 0; step < 2 && k > 0 && first < pass; ++step) {
        --k;
        next = pass;
        pass = pass_start(k);
    }
    for (std::size_t j = 0; j < sb.f; ++j) {
        double d = first + static_cast<double>(j);
        if (!(d > -kOnEdgeFrames && d < end - kOnEdgeFrames)) continue;
        d = std::max(d, 0.0);
        if (d >= next - kOnEdgeFrames) {
            ++k;
            pass = next;
            next = pass_start(k + 1);
            if (d >= next) continue;
        }
        const double seconds = std::max(d - pass, 0.0) / tempo.rate();
        add_source_frame(*source.audio,
                         (seconds * source.speed + source.offset) * source.audio->rate, gain,
                         scratch, j);
    }
}

// Adds an audio clip's frames into the scratch: clip beat p at the sub-block's start, the clip's
// start at song beat `origin`. Its audio plays in time: a sound t seconds into it (past the offset,
// at the source's speed) sounds t seconds after the clip's start, or after the loop's last
// return, through the tempo map; the end and the loop stay on the clip's beats.
void play_audio_clip(const AudioContent& content, double origin, double p, double len,
                     std::optional<double> loop, double bpm, std::span<float> scratch,
                     const SubBlock& sb) {
    if (!content.audio) return;
    const ClipSource source = clip_source(content, bpm, sb.held);
    const TempoTimeline& tempo = *sb.tempo;
    double from = loop && p > 0 ? origin + std::floor(p / *loop) * *loop : origin;
    from = std::min(from, sb.pos);
    if (tempo.crosses(from, sb.end)) {
        play_timed(source, content.gain, origin, len, loop, sb, scratch);
        return;
    }
    play_steady(source, content.gain, p, len, loop, tempo.beats_per_frame(from),
                60.0 / tempo.bpm_at(from), scratch, sb.f);
}

// A launched audio clip: its launch on the launcher clock, which runs at the song's tempo but on
// no beat of its map, and loops each `period` beats. Its audio plays in time: a sound t seconds
// into it sounds t seconds after the launch, or after the loop's last return, counted in the
// frames it has played since the clock reached that beat; without tempo points, by the clock's
// beats.
void play_launched_audio(const AudioContent& content, LauncherPlaying& entry, double period,
                         double bpm, std::span<float> scratch, const SubBlock& sb) {
    if (!content.audio) return;
    const ClipSource source = clip_source(content, bpm, sb.held);
    const double p = sb.clock - entry.launch_beat;
    const double played = entry.played;
    entry.played += static_cast<double>(sb.f);
    if (!sb.tempo->crosses(-DBL_MAX, DBL_MAX)) {
        entry.pass = -1;
        play_steady(source, content.gain, p, DBL_MAX, period, sb.bpf,
                    60.0 / sb.tempo->bpm_at(sb.pos), scratch, sb.f);
        return;
    }
    for (std::size_t j = 0; j < sb.f; ++j) {
        double beat = p + static_cast<double>(j) * sb.bpf;
        if (!(beat > -kOnEdgeFrames * sb.bpf)) continue;
        beat = std::max(beat, 0.0);
        const double k = std::floor((beat + kOnEdgeFrames * sb.bpf) / period);
        if (k != entry.pass) {
            entry.pass = k;
            entry.pass_frame = played + (k * period - p) / sb.bpf;
        }
        const double seconds =
            std::max(played + static_cast<double>(j) - entry.pass_frame, 0.0) / sb.tempo->rate();
        add_source_frame(*source.audio,
                         (seconds * source.speed + source.offset) * source.audio->rate,
                         content.gain, scratch, j);
    }
}

void play_arrangement(Track& track, double bpm, std::span<float> scratch, const SubBlock& sb,
                      std::uint64_t counter) {
    for (const Clip& clip : track.clips) {
        if (!clip_in_window(clip, sb)) continue;
        if (const auto* audio = std::get_if<AudioContent>(&clip.content)) {
            play_audio_clip(*audio, clip.start, sb.pos - clip.start, clip.length, clip_loop(clip),
                            bpm, scratch, sb);
            continue;
        }
        const auto& notes = std::get<NoteContent>(clip.content).notes;
        for_each_clip_pass(clip, sb.pos, sb.end, [&](double base, double limit) {
            schedule_notes(track, notes, base, limit, sb.pos, sb.end, sb.pos, sb, counter);
        });
    }
}

void play_launched(LauncherPlaying& entry, Track& track, double bpm, std::span<float> scratch,
                   const SubBlock& sb, std::uint64_t counter) {
    if (!entry.active || entry.clip >= track.session_clips.size()) return;
    const Clip& clip = track.session_clips[entry.clip];
    const double launch = entry.launch_beat;
    const double period = std::max(clip.length, 0.25);
    if (!(sb.clock_end > launch)) return;
    if (const auto* audio = std::get_if<AudioContent>(&clip.content)) {
        play_launched_audio(*audio, entry, period, bpm, scratch, sb);
        return;
    }
    const auto& notes = std::get<NoteContent>(clip.content).notes;
    const double first =
        std::max(std::floor((std::max(sb.clock - launch, 0.0) - 1e-6) / period), 0.0);
    const double last = std::floor((std::max(sb.clock_end - launch, 0.0) + 1e-6) / period);
    for (double k = first; k <= last; ++k)
        schedule_notes(track, notes, launch + k * period, period, std::max(sb.clock, launch),
                       sb.clock_end, sb.clock, sb, counter);
}

void release_ended(Track& track, std::uint64_t sub_block_end) {
    auto& held = track.held_notes;
    for (std::size_t i = 0; i < held.size();) {
        if (held[i].end > sub_block_end) {
            ++i;
            continue;
        }
        const std::uint8_t key = held[i].key;
        held[i] = held.back();
        held.pop_back();
        if (track.instrument) track.instrument->note_off(key);
    }
}

// Whether some arrangement note of the track starts in the sub-block's song window.
bool note_starts_in(const Track& track, const SubBlock& sb) {
    if (!sb.arrangement) return false;
    bool found = false;
    for (const Clip& clip : track.clips) {
        const auto* content = std::get_if<NoteContent>(&clip.content);
        if (!content || !clip_in_window(clip, sb)) continue;
        for_each_clip_pass(clip, sb.pos, sb.end, [&](double base, double limit) {
            found =
                found || !notes_starting(content->notes, base, limit, sb.pos, sb.end, sb).empty();
        });
        if (found) return true;
    }
    return false;
}

// How many of the `following` sub-blocks the instrument may render together with this one: those
// in which no note starts and no held note ends, while the output does not depend on how its
// frames are cut and nothing else reaches the instrument or shares its scratch (automation of
// its own parameters, audio clips, the launcher).
std::size_t quiet_run(const Track& track, const SubBlock& sb, std::span<const SubBlock> following) {
    if (following.empty() || sb.launcher || !track.instrument->cut_invariant()) return 0;
    for (const AutoLane& lane : track.automation)
        if (lane.param != "vol" && lane.param != "pan" && !lane.param.starts_with("fx")) return 0;
    if (std::any_of(track.clips.begin(), track.clips.end(), [](const Clip& clip) {
            return std::holds_alternative<AudioContent>(clip.content);
        }))
        return 0;
    std::uint64_t first_end = std::numeric_limits<std::uint64_t>::max();
    for (const HeldNote& held : track.held_notes) first_end = std::min(first_end, held.end);
    std::size_t run = 0;
    for (const SubBlock& next : following.first(std::min(following.size(), kAheadBlocks - 1))) {
        if (next.launcher || first_end <= next.counter + next.f || note_starts_in(track, next))
            break;
        ++run;
    }
    return run;
}

// The instrument's output for this sub-block into the (silent) scratch: the next share of what
// was rendered ahead, or this sub-block and the quiet ones after it rendered at once, or this
// sub-block alone.
void render_instrument(Track& track, TrackRuntime& rt, double bpm, std::span<float> scratch,
                       const SubBlock& sb, std::span<const SubBlock> following) {
    if (rt.ahead_at < rt.ahead.size()) {
        std::copy_n(rt.ahead.begin() + static_cast<std::ptrdiff_t>(rt.ahead_at), scratch.size(),
                    scratch.begin());
        rt.ahead_at += scratch.size();
        return;
    }
    track.instrument->set_tempo(bpm);
    const std::size_t run = quiet_run(track, sb, following);
    if (run == 0) {
        track.instrument->render(scratch);
        return;
    }
    std::size_t samples = scratch.size();
    for (const SubBlock& next : following.first(run)) samples += next.n;
    rt.ahead.assign(samples, 0.0f);
    track.instrument->render(rt.ahead);
    std::copy_n(rt.ahead.begin(), scratch.size(), scratch.begin());
    rt.ahead_at = scratch.size();
}

}  // namespace

void render_track(DawEngine& engine, std::size_t index, const SubBlock& sb,
                  std::span<const SubBlock> following) {
    Track& track = engine.project.tracks[index];
    TrackRuntime& rt = engine.tracks[index];
    const double bpm = engine.project.bpm;
    const std::uint64_t counter = sb.counter;
    rt.scratch.assign(sb.n, 0.0f);
    std::span<float> scratch(rt.scratch);

    // Notes held from before end first: a note that ends where the next of the same key starts
    // must not release the new one. Notes started here that also end here end after.
    release_ended(track, counter + sb.f);
    if (sb.arrangement) play_arrangement(track, bpm, scratch, sb, counter);
    if (sb.launcher && index < engine.launcher_playing.size())
        play_launched(engine.launcher_playing[index], track, bpm, scratch, sb, counter);
    release_ended(track, counter + sb.f);
    // What reaches the effects is repaired where it is made: an instrument's output here, a
    // clip's audio when its file is decoded (its renditions come from that), each effect's output
    // after it; so are the track outputs the routes and the master bus add up.
    if (track.instrument) {
        render_instrument(track, rt, bpm, scratch, sb, following);
        repair_effect_output(scratch);
    }

    const RouteInputs inputs = gather_route_inputs(engine, index, sb);
    const auto modulator = inputs.modulated ? std::optional<std::span<const float>>(rt.modulator)
                                            : std::nullopt;
    for (FxSlot& slot : track.effects) {
        if (!slot.effect) continue;
        slot.effect->key_level(inputs.key_level);
        slot.effect->set_modulator(modulator);
        slot.effect->set_triggers(rt.triggers);
    }
    for (FxSlot& slot : track.effects) {
        if (slot.bypass || !slot.effect) continue;
        slot.effect->process(scratch);
        repair_effect_output(scratch);
    }
    rt.next_peak = peaks_of<1>(scratch)[0];

    const float angle = (track.pan + 1.0f) * 0.7853982f;
    const float left_gain = track.level * std::cos(angle) * 1.4142135f;
    const float right_gain = track.level * std::sin(angle) * 1.4142135f;
    rt.next.resize(sb.n);
    for (std::size_t j = 0; j < sb.f; ++j) {
        rt.next[2 * j] = scratch[2 * j] * left_gain;
        rt.next[2 * j + 1] = scratch[2 * j + 1] * right_gain;
    }
    const auto peaks = peaks_of<2>(rt.next);
    for (std::size_t c = 0; c < 2; ++c)
        track.meter[c] = std::max(peaks[c], track.meter[c] * 0.995f);
}

}  // namespace zunt::daw::detail
