// The samples of a tracker export: notes played on a track's own instrument and recorded (held
// for the track's typical note length, released until silent, trimmed, given a sustain loop on
// rising zero crossings), segments cut from a mono render of an audio track (equal ones shared),
// and the one gain that turns all of them into 16-bit frames.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "interchange/tracker_convert.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/project_load.hpp"

namespace zunt::daw {
namespace {

constexpr std::size_t kBlockFloats = 512;  // 256 stereo frames
constexpr int kPreRollBlocks = 16;
// Renders of each key and velocity step for an instrument whose notes vary.
constexpr int kVaryingNoteRepeats = 4;

double rms(std::span<const float> x) {
    if (x.empty()) return 0;
    double sum = 0;
    for (const float v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

std::uint64_t frames_of(double seconds, float rate) {
    const double f = std::floor(seconds * rate);
    return f > 0 && f < 9.0e15 ? static_cast<std::uint64_t>(f) : 0;
}

std::int64_t round_half_away(double v) {
    return static_cast<std::int64_t>(std::round(v));
}

std::string note_name(std::uint8_t key) {
    static constexpr const char* kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
    return fmt::format("{}{}", kNames[key % 12], key / 12 - 1);
}

// The normalised correlation of the `w` frames before `a` with those before `b`.
double match_before(std::span<const float> x, std::size_t a, std::size_t b, std::size_t w) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < w; ++i) {
        const double u = x[a - w + i], v = x[b - w + i];
        ab += u * v;
        aa += u * u;
        bb += v * v;
    }
    return ab / std::max(std::sqrt(aa) * std::sqrt(bb), 0.000000001);
}

bool rising_zero(std::span<const float> x, std::size_t i) {
    return i > 0 && i < x.size() && x[i - 1] <= 0 && x[i] > 0;
}

// A release curve made never to rise (each level the loudest from there on) and at most 1.
void never_rising(std::vector<float>& curve) {
    float after = 0;
    for (auto it = curve.rbegin(); it != curve.rend(); ++it) *it = after = std::max(*it, after);
    for (float& level : curve) level = std::min(level, 1.0f);
}

// One note played on an instrument and recorded in blocks, stereo.
struct NoteRecording {
    explicit NoteRecording(Instrument& instrument) : inst(instrument) {}

    Instrument& inst;
    std::array<float, kBlockFloats> block{};
    std::vector<float> rec;

    void render_block() {
        block.fill(0.0f);
        inst.render(block);
    }
    void next_block() {
        render_block();
        rec.insert(rec.end(), block.begin(), block.end());
    }
    std::uint64_t frames() const { return rec.size() / 2; }
    // Blocks while fewer than `hold` frames are recorded.
    void hold(std::uint64_t hold) {
        while (frames() < hold) next_block();
    }
    // After the note-off: blocks until `seconds` more are recorded; past 50 ms it stops once the
    // RMS of its last 1024 frames is below 0.0002.
    void release(float rate, double seconds) {
        const std::uint64_t held = frames();
        const std::uint64_t longest = held + frames_of(seconds, rate);
        const std::uint64_t shortest = held + frames_of(0.05, rate);
        while (frames() < longest) {
            next_block();
            if (frames() > shortest) {
                const std::size_t last = std::min<std::size_t>(rec.size(), 2048);
                if (rms(std::span<const float>(rec).last(last)) < 0.0002) break;
            }
        }
    }
    // Frame i of the mono mix, (left + right) / 2.
    float mono(std::size_t i) const { return (rec[2 * i] + rec[2 * i + 1]) * 0.5f; }
};

// The events' median velocity (the upper one of an even count; NaN as 0), clamped to 0..1.
float median_velocity(std::span<const ExportEvent> events) {
    std::vector<float> v;
    v.reserve(events.size());
    for (const ExportEvent& e : events)
        v.push_back(std::clamp(e.velocity == e.velocity ? e.velocity : 0.0f, 0.0f, 1.0f));
    if (v.empty()) return 1.0f;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// How many decibels a second faster the release curve `soft` falls than `full`: the slope of the
// line that best fits their difference in decibels, over the steps where both stay within 60 dB
// of their note-off (each recording stops at a level of its own, and its last 30 ms run into the
// silence after it). A difference that opens at the note-off and then holds (a softer note's
// brighter start, say) is not a faster fall. 0 when fewer than three steps tell.
double release_fall_between(std::span<const float> full, std::span<const float> soft) {
    const std::size_t n = std::min(full.size(), soft.size());
    double st = 0, sd = 0, stt = 0, std_ = 0;
    std::size_t count = 0;
    for (std::size_t k = 0; k + 3 < n; ++k) {
        if (!(full[k] >= 0.001f && soft[k] >= 0.001f)) break;
        const double t = static_cast<double>(k + 1) * kExportReleaseStep;
        const double d = 20 * std::log10(static_cast<double>(full[k]) / soft[k]);
        st += t;
        sd += d;
        stt += t * t;
        std_ += t * d;
        ++count;
    }
    if (count < 3) return 0.0;
    const double c = static_cast<double>(count);
    return (c * std_ - st * sd) / (c * stt - st * st);
}

// The powers a mono fold weighs, summed over stereo frames as they come.
struct FoldPowers {
    double sides = 0;  // the mean of the two sides' powers
    double mono = 0;   // the power of (left + right) / 2
    void add(std::span<const float> stereo) {
        for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
            const double l = stereo[i], r = stereo[i + 1];
            sides += (l * l + r * r) * 0.5;
            mono += (l + r) * (l + r) * 0.25;
        }
    }
    MonoFold fold() const {
        if (!(sides > 0) || !std::isfinite(sides) || !std::isfinite(mono)) return {};
        const double gain = std::clamp(std::sqrt(sides / std::max(mono, 1e-300)), 1.0,
                                       double{kExportFoldGain});
        return {static_cast<float>(gain), sides, mono * gain * gain};
    }
};

void add_fold(ExportTrackState& state, const MonoFold& fold) {
    state.fold.sides += fold.sides;
    state.fold.kept += fold.kept;
}

}  // namespace

double MonoFold::shortfall() const {
    // Sides in opposite phase fold to nothing: count them a million times above it at most.
    if (!(sides > 0)) return 0;
    return 10 * std::log10(sides / std::max(kept, sides * 1e-12));
}

MonoFold export_mono_fold(std::span<const float> stereo) {
    FoldPowers p;
    p.add(stereo);
    return p.fold();
}

double export_hold_seconds(const Project& project, const ExportSourceTrack& source) {
    if (source.kind != ExportSourceKind::Melodic) return 0.25;
    std::vector<double> durations;
    durations.reserve(source.events.size());
    for (const ExportEvent& e : source.events) {
        const double d = e.end > e.start
                             ? beat_to_secs(project, e.end) - beat_to_secs(project, e.start)
                             : 0.0;
        durations.push_back(d == d ? d : 0.0);
    }
    if (durations.empty()) return 0.4;
    std::nth_element(durations.begin(), durations.begin() + durations.size() / 2, durations.end());
    return std::clamp(durations[durations.size() / 2], 0.4, 2.5);
}

std::vector<float> export_release_curve(std::span<const float> x, std::uint64_t held, float rate) {
    const std::uint64_t w = frames_of(kExportReleaseStep, rate);
    if (w == 0 || held < 3 * w || held > x.size()) return {};
    const double at_off = rms(x.subspan(held - 3 * w, 3 * w));
    if (!(at_off > 0)) return {};
    std::vector<float> curve;
    for (std::uint64_t from = held + w; from < x.size() + w; from += w) {
        // 20 ms centred one step on; frames past the end are silence.
        const std::uint64_t end = std::min<std::uint64_t>(from + w, x.size());
        double sum = 0;
        for (std::uint64_t i = from - w; i < end; ++i) sum += static_cast<double>(x[i]) * x[i];
        curve.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(2 * w)) / at_off));
    }
    never_rising(curve);
    return curve;
}

std::optional<ExportLoop> find_sustain_loop(std::span<const float> x, std::uint64_t held,
                                            float rate, std::uint8_t key) {
    // Below 100 Hz no 10 ms window has a frame in it.
    if (!(rate >= 100)) return std::nullopt;
    const std::uint64_t n = x.size(), h = held;
    if (h < frames_of(0.2, rate) || n < h || h == 0) return std::nullopt;
    const std::uint64_t w = frames_of(0.01, rate);
    double peak = 0;
    for (std::uint64_t j = 0; j < h / w; ++j) peak = std::max(peak, rms(x.subspan(j * w, w)));
    const std::uint64_t tail_from = static_cast<std::uint64_t>(std::floor(0.8 * static_cast<double>(h)));
    const double tail = rms(x.subspan(tail_from, h - tail_from));
    if (peak <= 0.0001 || 0.25 * peak > tail) return std::nullopt;

    const double period = std::max(rate / (440.0 * std::exp2((key - 69.0) / 12.0)), 2.0);
    const auto e0 = static_cast<std::uint64_t>(std::floor(0.92 * static_cast<double>(h)));
    const auto s45 = static_cast<std::uint64_t>(std::floor(0.45 * static_cast<double>(h)));
    const double span = e0 > s45 ? static_cast<double>(e0 - s45) : 0.0;
    const double periods = std::max(std::floor(std::min(0.33 * rate, 0.5 * span) / period), 1.0);
    const auto length = static_cast<std::uint64_t>(round_half_away(period * periods));

    const auto in_held = [&](std::uint64_t i) { return i > 0 && i < h && x[i - 1] <= 0 && x[i] > 0; };
    std::optional<std::uint64_t> end;
    const auto reach = static_cast<std::uint64_t>(2 * std::ceil(period));
    for (std::uint64_t d = 0; d <= reach && !end; ++d) {
        if (in_held(e0 + d)) end = e0 + d;
        else if (e0 > d && in_held(e0 - d)) end = e0 - d;
    }
    if (!end || *end < length + 2) return std::nullopt;

    const auto width = static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(round_half_away(period), 8, 512));
    const std::uint64_t s0 = *end - length;
    const auto slack = static_cast<std::uint64_t>(std::ceil(0.6 * period));
    const std::uint64_t from = s0 > slack ? s0 - slack : 0;
    const std::uint64_t to = std::min(s0 + slack, *end - 2);
    std::optional<std::uint64_t> start;
    double best = 0;
    for (std::uint64_t s = from; s <= to; ++s) {
        if (!rising_zero(x, s)) continue;
        const double score = s < width || *end < width
                                 ? -std::numeric_limits<double>::infinity()
                                 : match_before(x, s, *end, width);
        if (!start || score > best) {
            start = s;
            best = score;
        }
    }
    if (!start || *end <= *start + 2) return std::nullopt;
    return ExportLoop{static_cast<std::uint32_t>(*start), static_cast<std::uint32_t>(*end)};
}

std::optional<RenderedNote> export_note_render(DawEngine& engine, float rate,
                                               const ExportSourceTrack& source, std::uint8_t key) {
    Project& project = engine.project;
    if (source.track >= project.tracks.size() || !project.tracks[source.track].instrument)
        return std::nullopt;
    Instrument& inst = *project.tracks[source.track].instrument;
    const std::uint64_t hold = frames_of(export_hold_seconds(project, source), rate);
    NoteRecording r(inst);
    inst.set_tempo(project.bpm);
    inst.all_notes_off();
    for (int i = 0; i < kPreRollBlocks; ++i) r.render_block();
    inst.note_on(key, 1.0f);
    r.rec.reserve(2 * (hold + frames_of(1.0, rate)));
    r.hold(hold);
    const std::uint64_t held = r.frames();
    inst.note_off(key);
    r.release(rate, 4.0);
    inst.all_notes_off();

    RenderedNote note;
    note.held = held;
    note.fold = export_mono_fold(r.rec);
    note.frames.resize(r.frames());
    for (std::size_t i = 0; i < note.frames.size(); ++i)
        note.frames[i] = r.mono(i) * note.fold.gain * source.gain;
    std::size_t loud_end = note.frames.size();
    while (loud_end > 0 && !(std::fabs(note.frames[loud_end - 1]) > 0.0001f)) --loud_end;
    const std::size_t total = note.frames.size();
    note.frames.resize(std::min<std::size_t>(std::max<std::size_t>(std::min<std::size_t>(total, held), loud_end), total));
    if (source.kind == ExportSourceKind::Melodic) {
        note.loop = find_sustain_loop(note.frames, held, rate, key);
        note.release = export_release_curve(note.frames, held, rate);
    }
    return note;
}

float VelocityLoudness::at(float velocity) const {
    const float v = std::clamp(velocity == velocity ? velocity : 0.0f, 0.0f, 1.0f) * 8.0f;
    const auto below = static_cast<std::size_t>(std::min(v, 7.0f));
    const float t = v - static_cast<float>(below);
    return steps[below] + (steps[below + 1] - steps[below]) * t;
}

VelocityLoudness export_velocity_loudness(DawEngine& engine, float rate,
                                          const ExportSourceTrack& source) {
    VelocityLoudness out;
    Project& project = engine.project;
    const bool soft = std::any_of(source.events.begin(), source.events.end(),
                                  [](const ExportEvent& e) { return e.velocity < 1.0f; });
    if (!soft || source.track >= project.tracks.size() || !project.tracks[source.track].instrument)
        return out;
    Instrument& inst = *project.tracks[source.track].instrument;
    const std::vector<std::uint8_t> keys = distinct_event_keys(source.events);
    const std::uint64_t held = frames_of(std::min(export_hold_seconds(project, source), 0.5), rate);
    const std::uint64_t quiet_within = frames_of(1.0, rate);
    NoteRecording r(inst);
    // Each note starts in silence, and the instrument is left silent for the next render.
    const auto settle = [&] {
        inst.all_notes_off();
        for (std::uint64_t f = 0; f < quiet_within; f += kBlockFloats / 2) {
            r.render_block();
            if (rms(r.block) < 0.00001) break;
        }
    };
    // The power of a note held for `held` frames; with `release`, its release curve as well.
    const auto power_of = [&](std::uint8_t key, float velocity,
                              std::vector<float>* release = nullptr) {
        settle();
        r.rec.clear();
        inst.note_on(key, velocity);
        r.hold(held);
        double sum = 0;
        for (std::size_t i = 0; i + 1 < r.rec.size(); i += 2) {
            const double m = (static_cast<double>(r.rec[i]) + r.rec[i + 1]) * 0.5;
            sum += m * m;
        }
        inst.note_off(key);
        if (release) {
            // A second tells the pace; the release fades on in the next settle.
            const std::uint64_t off = r.frames();
            r.release(rate, 1.0);
            std::vector<float> mono(r.frames());
            for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = r.mono(i);
            *release = export_release_curve(mono, off, rate);
        }
        return sum;
    };
    inst.set_tempo(project.bpm);
    // An instrument that plays a note the same twice is measured on the middle key once per
    // velocity; one whose notes vary (a plucked string's noise) on the lowest, middle and highest
    // keys several times over, so its variation weighs less.
    const std::uint8_t middle = keys[keys.size() / 2];
    // A melodic track's release as its notes mostly play it: the middle key's at the events'
    // median velocity against its release at velocity 1, at which the samples are recorded (a
    // SoundFont's softer layers may fall faster).
    const float median = median_velocity(source.events);
    const bool releases = source.kind == ExportSourceKind::Melodic && median < 1.0f;
    std::vector<float> full_release, soft_release;
    const double first = power_of(middle, 1.0f, releases ? &full_release : nullptr);
    const double again = power_of(middle, 1.0f);
    const bool steady = std::fabs(first - again) <= 0.001 * std::max(first, again);
    std::vector<std::uint8_t> measured{middle};
    if (!steady) {
        measured = {keys.front()};  // the keys ascend: a repeat equals the last one taken
        for (const std::uint8_t k : {middle, keys.back()})
            if (k != measured.back()) measured.push_back(k);
    }
    const int repeats = steady ? 1 : kVaryingNoteRepeats;
    const auto power_at = [&](float velocity) {
        double sum = 0;
        for (int r = 0; r < repeats; ++r)
            for (const std::uint8_t key : measured) sum += power_of(key, velocity);
        return sum;
    };
    // Only the steps around the events' velocities are read.
    std::array<bool, 9> used{};
    for (const ExportEvent& e : source.events) {
        const float v = std::clamp(e.velocity == e.velocity ? e.velocity : 0.0f, 0.0f, 1.0f) * 8;
        used[static_cast<std::size_t>(std::floor(v))] = true;
        used[static_cast<std::size_t>(std::ceil(v))] = true;
    }
    const double full = steady ? first : power_at(1.0f);
    if (full > 0.000000001) {
        float above = 1.0f;
        for (std::size_t i = 7; i >= 1; --i) {
            if (!used[i]) continue;
            const double share = std::sqrt(power_at(static_cast<float>(i) / 8.0f) / full);
            // A softer velocity is never louder: what says otherwise is the notes' own variation.
            out.steps[i] = above = std::min(static_cast<float>(share), above);
        }
    }
    if (releases) {
        power_of(middle, median, &soft_release);
        out.release_fall = release_fall_between(full_release, soft_release);
    }
    settle();
    return out;
}

void export_release_at_velocity(std::vector<float>& curve, double fall) {
    if (!(fall != 0) || !std::isfinite(fall)) return;
    for (std::size_t k = 0; k < curve.size(); ++k) {
        const double t = static_cast<double>(k + 1) * kExportReleaseStep;
        curve[k] = static_cast<float>(curve[k] * std::pow(10.0, -fall * t / 20));
    }
    never_rising(curve);
}

const VelocityLoudness& export_source_loudness(ExportRenderContext& context,
                                               const ExportSourceTrack& source) {
    if (auto it = context.loudness.find(source.track); it != context.loudness.end())
        return it->second;
    return context.loudness[source.track] =
               export_velocity_loudness(*context.engine, context.rate, source);
}

const RenderedNote* export_rendered_note(ExportRenderContext& context,
                                         const ExportSourceTrack& source, std::uint8_t key) {
    const std::pair<std::size_t, std::uint8_t> at{source.track, key};
    if (auto it = context.notes.find(at); it != context.notes.end()) return &it->second;
    auto note = export_note_render(*context.engine, context.rate, source, key);
    if (!note) return nullptr;
    return &(context.notes[at] = std::move(*note));
}

std::optional<std::size_t> render_export_note(ExportRenderContext& context, ExportBuild& build,
                                              const ExportSourceTrack& source,
                                              ExportTrackState& state, std::uint8_t key,
                                              TrackerFormat format) {
    const RenderedNote* note = export_rendered_note(context, source, key);
    if (!note || note->frames.empty()) return std::nullopt;
    add_fold(state, note->fold);
    const std::size_t kept = note->frames.size();
    if (kept > note->held)
        state.release_tail =
            std::max(state.release_tail, static_cast<double>(kept - note->held) / context.rate);
    // A looped sample holds its level after the note-off until the envelope draws the release;
    // one without a loop plays its recorded release itself.
    std::vector<float>& curve = state.release_curve;
    if (note->loop && curve.size() < note->release.size()) curve.resize(note->release.size(), 0.0f);
    for (std::size_t i = 0; note->loop && i < note->release.size(); ++i)
        curve[i] = std::max(curve[i], note->release[i]);
    ExportSample sample;
    sample.name = fmt::format("{} {}", source.name, note_name(key));
    sample.rate = context.rate;
    sample.root_key = key;
    std::size_t frames = kept;
    if (note->loop) {
        state.looped = true;
        sample.loop = note->loop;
        // Where the volume envelope carries the release (XM, IT and MPTM: the note has a release
        // curve), the sample ends at its loop: a recorded release played after the loop, under the
        // envelope, would fall twice. Without a curve an IT or MPTM plays the recorded release.
        const bool sustain =
            (format == TrackerFormat::It || format == TrackerFormat::Mptm) && note->release.empty();
        if (sustain)
            sample.sustain = kept > note->loop->end;
        else
            frames = std::min<std::size_t>(kept, note->loop->end);
    }
    build.module.samples.push_back(std::move(sample));
    build.frames.emplace_back(note->frames.begin(),
                              note->frames.begin() + static_cast<std::ptrdiff_t>(frames));
    return build.module.samples.size() - 1;
}

const std::vector<float>& export_track_render(ExportRenderContext& context, std::size_t track) {
    if (auto it = context.tracks.find(track); it != context.tracks.end()) return it->second;
    std::vector<float>& mono = context.tracks[track];
    DawEngine& engine = *context.engine;
    Project& project = engine.project;
    if (track >= project.tracks.size()) return mono;
    // Muted tracks still play their notes (they may key the track through a route), so the clips
    // of every other track that keys nothing here are put aside for the render: the same sound,
    // without rendering the whole song for every audio track.
    std::vector<bool> keys(project.tracks.size(), false);
    for (const Route& route : project.routes)
        if (route.to == track && route.kind != RouteKind::Send && route.from < keys.size())
            keys[route.from] = true;
    std::vector<std::pair<bool, bool>> flags;
    std::vector<std::pair<std::vector<Clip>, std::vector<Clip>>> aside(project.tracks.size());
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        Track& t = project.tracks[i];
        flags.emplace_back(t.muted, t.solo);
        t.muted = i != track;
        t.solo = false;
        if (i != track && !keys[i]) {
            std::swap(aside[i].first, t.clips);
            std::swap(aside[i].second, t.session_clips);
        }
    }
    // The master section is left out of the render (the module's level carries the master
    // level) and put back after it: the context's project stays the song.
    FxChain master_effects;
    std::vector<AutoLane> master_automation;
    std::swap(master_effects, project.master_effects);
    std::swap(master_automation, project.master_automation);
    const float master_level = std::exchange(project.master_level, 1.0f);
    double end = 0;
    for (const Clip& clip : project.tracks[track].clips) end = std::max(end, clip.start + clip.length);
    end = std::min(end, context.render_end);
    FoldPowers powers;
    (void)engine_render_range(engine, 0, end, 0.5, [&](AudioSource& source) -> Result<void> {
        std::vector<float> piece(16384);
        for (;;) {
            auto n = source.read(piece);
            if (!n) return fail(n.error());
            if (*n == 0) return {};
            powers.add(std::span<const float>(piece.data(), *n));
            for (std::size_t i = 0; i + 1 < *n; i += 2) mono.push_back((piece[i] + piece[i + 1]) * 0.5f);
        }
    });
    const MonoFold fold = powers.fold();
    for (float& v : mono) v *= fold.gain;
    context.track_folds[track] = fold;
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        Track& t = project.tracks[i];
        t.muted = flags[i].first;
        t.solo = flags[i].second;
        if (i != track && !keys[i]) {
            std::swap(aside[i].first, t.clips);
            std::swap(aside[i].second, t.session_clips);
        }
    }
    std::swap(master_effects, project.master_effects);
    std::swap(master_automation, project.master_automation);
    project.master_level = master_level;
    return mono;
}

std::optional<std::size_t> render_export_segment(ExportRenderContext& context, ExportBuild& build,
                                                 const ExportSourceTrack& source,
                                                 ExportTrackState& state, double start, double end) {
    const std::vector<float>& mono = export_track_render(context, source.track);
    if (state.segments.empty()) add_fold(state, context.track_folds[source.track]);
    const Project& project = context.engine->project;
    const std::uint64_t from = frames_of(beat_to_secs(project, start), context.rate);
    const std::uint64_t to = std::min<std::uint64_t>(frames_of(beat_to_secs(project, end), context.rate),
                                                     mono.size());
    if (from >= mono.size() || from >= to) return std::nullopt;
    const std::span<const float> frames(mono.data() + from, to - from);
    if (rms(frames) < 0.0001) return std::nullopt;
    std::vector<std::size_t> distinct;
    for (const ExportSegment& seg : state.segments)
        if (std::find(distinct.begin(), distinct.end(), seg.sample) == distinct.end())
            distinct.push_back(seg.sample);
    for (const std::size_t earlier : distinct) {
        const std::vector<float>& other = build.frames[earlier];
        if (other.size() != frames.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < frames.size() && same; ++i)
            same = std::fabs(frames[i] - other[i]) < 0.002f;
        if (same) {
            state.segments.push_back({start, end, earlier});
            return earlier;
        }
    }
    ExportSample sample;
    sample.name = fmt::format("{} {:.0f}bpm {:02}", source.name, tempo_at(project, start),
                              distinct.size() + 1);
    sample.rate = context.rate;
    sample.root_key = 60;
    build.module.samples.push_back(std::move(sample));
    build.frames.emplace_back(frames.begin(), frames.end());
    const std::size_t index = build.module.samples.size() - 1;
    state.segments.push_back({start, end, index});
    return index;
}

void normalise_export_samples(ExportBuild& build) {
    float peak = 0;
    for (const auto& frames : build.frames)
        for (const float v : frames) peak = std::max(peak, std::fabs(v));
    const double gain = peak > 0.000001f ? 0.98 / peak : 1.0;
    build.module.level = 1.0 / gain;
    for (std::size_t s = 0; s < build.frames.size(); ++s) {
        std::vector<std::int16_t>& out = build.module.samples[s].data;
        out.resize(build.frames[s].size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double v = std::round(static_cast<double>(build.frames[s][i]) * gain * 32767.0);
            out[i] = static_cast<std::int16_t>(v != v ? 0 : std::clamp(v, -32768.0, 32767.0));
        }
    }
}

}  // namespace zunt::daw
