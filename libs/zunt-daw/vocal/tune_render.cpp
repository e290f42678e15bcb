// The tuned-voice render and its PSOLA resynthesis: see tune_render.hpp.
#include "vocal/tune_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace zunt::daw {
namespace {

// The nearest integer, halves away from zero, saturating (NaN gives 0).
std::int64_t nint(double x) {
    // std::clamp would pass NaN through, and converting NaN or an out-of-range double to an
    // integer is undefined. 9.0e18 lies just under the 64-bit signed limit of about 9.22e18.
    if (std::isnan(x)) return 0;
    return static_cast<std::int64_t>(std::clamp(std::round(x), -9.0e18, 9.0e18));
}

// floor(x) as an index: negative and NaN give 0, saturating at the top.
std::size_t floor_index(double x) {
    // NaN fails `x > 0` and so takes the zero branch. The cap keeps the conversion within a 64-bit
    // size_t.
    return x > 0 ? static_cast<std::size_t>(std::min(std::floor(x), 1.8e19)) : 0;
}

// Target time to audio time through the anchors: shifted by the first or last anchor outside
// them, interpolated between. `hint` remembers the segment of the last call, for increasing t.
double warp_time(const TimeMap& map, double t, std::size_t& hint) {
    // Without anchors target time and audio time are the same. With anchors (1.0, 1.1) and (2.0,
    // 2.3), t = 0.5 gives 0.6, t = 1.5 gives 1.7 and t = 3.0 gives 3.3.
    if (map.empty()) return t;
    if (t <= map.front().first) return map.front().second + (t - map.front().first);
    if (t >= map.back().first) return map.back().second + (t - map.back().first);
    // A hint beyond the last segment or ahead of t restarts the search at the first segment, so a
    // caller may go back in time at the cost of a longer walk.
    if (hint >= map.size() - 1 || map[hint].first > t) hint = 0;
    while (hint + 1 < map.size() - 1 && map[hint + 1].first <= t) ++hint;
    const auto& [s0, o0] = map[hint];
    const auto& [s1, o1] = map[hint + 1];
    return o0 + (t - s0) * (o1 - o0) / std::max(s1 - s0, 1e-9);
}

// Accepts any frame number, including negative ones and ones past the track, so callers can pass a
// rounded time unchecked. A true answer also means that indexing track.frames with k is valid.
bool voiced_frame(const PitchTrack& track, std::int64_t k) {
    return k >= 0 && static_cast<std::size_t>(k) < track.frames.size() &&
           track.frames[static_cast<std::size_t>(k)] > 0;
}

// The index of the largest v × x over [from, to), the later one on ties; `from` when empty.
std::size_t peak_at(std::span<const float> x, std::size_t from, std::size_t to, float v) {
    // With v = -1 this finds the deepest trough. The caller must keep `to` within x, and a
    // nonempty range must hold no index past the end.
    std::size_t best = from;
    for (std::size_t i = from; i < to; ++i)
        if (v * x[i] >= v * x[best]) best = i;
    return best;
}

// One waveform peak per pitch period through every voiced run, in increasing order.
std::vector<std::size_t> pitch_marks(std::span<const float> x, const PitchTrack& track,
                                     double rate) {
    // Each voiced run gets a polarity and a first mark within its first period, then steps ahead
    // by about one period at a time and snaps to the nearby peak. The marks must come out
    // increasing, since psola_render searches them by bisection.
    const std::vector<float>& f = track.frames;
    const double p = track.frame_period;
    const std::size_t total = x.size();
    std::vector<std::size_t> marks;
    std::size_t previous_end = 0;
    for (std::size_t i = 0; i < f.size();) {
        if (!(f[i] > 0)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < f.size() && f[j] > 0) ++j;
        // Starting no earlier than the previous run's end keeps the marks of two runs from
        // interleaving.
        const std::size_t low =
            std::max(floor_index(static_cast<double>(i) * p * rate), previous_end);
        const std::size_t high = std::min(floor_index(static_cast<double>(j) * p * rate), total);
        const std::size_t period = std::max<std::size_t>(floor_index(rate / f[i]), 1);
        // Looks at no more than four periods of the run's start, and at one sample or more if the
        // run rounds to nothing, but never past the audio.
        const std::size_t look = std::min({std::max(high, low + 1), low + 4 * period, total});
        float top = 0, bottom = 0;
        for (std::size_t k = low; k < look; ++k) {
            top = std::max(top, x[k]);
            bottom = std::min(bottom, x[k]);
        }
        // The stronger side decides and stays fixed for the whole run, so marks do not flip
        // between crests and troughs. With a top of 0.3 and a bottom of -0.5, v is -1 and troughs
        // are marked.
        const float v = top >= -bottom ? 1.0f : -1.0f;
        if (low < total) {
            std::size_t mark = peak_at(x, low, std::min(low + period, total), v);
            while (mark < high) {
                if (marks.empty() || marks.back() != mark) marks.push_back(mark);
                const std::int64_t frame = nint(static_cast<double>(mark) / rate / p);
                // The 60 Hz floor bounds the step, also where the rounded frame is unvoiced; at
                // 48000 samples per second the largest step is 800.
                const double hz = voiced_frame(track, frame)
                                      ? std::max(double{f[static_cast<std::size_t>(frame)]}, 60.0)
                                      : 60.0;
                const std::size_t jump = floor_index(rate / hz);
                // At 48000 and 200 Hz, jump is 240 and radius 48, so the next mark is sought 192
                // to 288 samples ahead. The minimums of 8 and 2 keep the search start beyond the
                // current mark, so the loop always advances.
                const std::size_t next = mark + std::max<std::size_t>(jump, 8);
                const std::size_t radius = std::max<std::size_t>(jump / 5, 2);
                if (next < radius || total == 0) break;
                const std::size_t from = next - radius, to = std::min(next + radius, total - 1);
                // Near the end of the audio `to` is cut to the last sample; once the search would
                // start past it, the run has no further mark.
                if (from > to) break;
                mark = peak_at(x, from, to + 1, v);
            }
        }
        previous_end = high;
        i = j;
    }
    return marks;
}

// Hann windows by length, made once per call of the render.
class HannWindows {
  public:
    // The returned reference stays valid when later lengths are added, because an unordered_map
    // does not move its elements on rehashing.
    const std::vector<float>& of(std::size_t length) {
        auto [it, made] = windows_.try_emplace(length);
        if (made) {
            it->second.resize(length);
            for (std::size_t m = 0; m < length; ++m)
                it->second[m] = static_cast<float>(
                    0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(m) + 0.5) /
                                         static_cast<double>(length)));
        }
        return it->second;
    }

  private:
    std::unordered_map<std::size_t, std::vector<float>> windows_;
};

// The target covering `t` from `before` seconds ahead of its start to `after` past its end,
// scanning from the last target backwards (`sorted` by start: the scan begins at the last one
// whose window has begun); null when none does.
const PitchTarget* covering(std::span<const PitchTarget> sorted, double t, double before,
                            double after) {
    // Subtracting the same `before` from each start keeps the order, so the bisection is valid.
    // With notes 1.0 to 2.0 and 2.0 to 3.0 and 0.03 ahead, t = 1.98 already belongs to the second,
    // since the latest start wins.
    const auto begun = std::ranges::upper_bound(
        sorted, t, {}, [before](const PitchTarget& p) { return p.start - before; });
    for (auto i = static_cast<std::size_t>(begun - sorted.begin()); i-- > 0;)
        if (t <= sorted[i].end + after) return &sorted[i];
    return nullptr;
}

// Cents from the sung `hz` to the target moved to the octave nearest it.
double cents_to_target(double hz, double target) {
    // Rounding the distance in octaves leaves at most 600 cents either way. Sung 210 Hz against
    // 440 Hz rounds to one octave down, so the target becomes 220 Hz and the result is about +81
    // cents. Both frequencies must be positive.
    const double moved = target * std::exp2(static_cast<double>(nint(std::log2(hz / target))));
    return 1200 * std::log2(moved / hz);
}

// Onsets of voicing, refined to where the level first reaches 22 % of its local peak.
std::vector<double> voice_onsets(const PitchTrack& track, const LevelEnvelope& env) {
    std::vector<double> out;
    const double p = track.frame_period, q = env.period;
    const auto count = static_cast<std::int64_t>(env.levels.size());
    for (std::size_t i = 1; i < track.frames.size(); ++i) {
        // Only a change from unvoiced to voiced counts, so voicing that is already present in
        // frame 0 yields no onset.
        if (!(track.frames[i] > 0) || track.frames[i - 1] > 0) continue;
        const double t = static_cast<double>(i) * p;
        // The level is searched from 45 ms before the voiced frame to 60 ms after it, in envelope
        // steps and cut to the envelope. A window of three steps or fewer is too short to refine,
        // and the frame's own time is used.
        const auto a = static_cast<std::int64_t>(std::floor(std::max(t - 0.045, 0.0) / q));
        const std::int64_t b =
            std::min(static_cast<std::int64_t>(std::floor((t + 0.06) / q)), count - 1);
        if (a + 3 >= b) {
            out.push_back(t);
            continue;
        }
        float peak = 0;
        for (std::int64_t k = a; k <= b; ++k)
            peak = std::max(peak, env.levels[static_cast<std::size_t>(k)]);
        // The scan stops at b at the latest, so k remains a valid index even if no level passes
        // the test.
        std::int64_t k = a;
        while (k < b && !(env.levels[static_cast<std::size_t>(k)] >= 0.22f * peak)) ++k;
        out.push_back(static_cast<double>(k) * q);
    }
    return out;
}

// Level jumps: a level above 0.01 and three times the loudest of the 60 ms before it.
std::vector<double> level_onsets(const LevelEnvelope& env) {
    std::vector<double> out;
    const std::vector<float>& e = env.levels;
    // The look-back length in envelope steps: at 44100 samples per second a step is 44 samples,
    // which makes 60 steps. The loop starts at this index so that the whole look-back exists.
    const std::size_t span = floor_index(0.06 / env.period);
    if (span == 0 || e.size() < 6) return out;
    std::optional<std::size_t> previous;
    for (std::size_t i = span; i + 6 <= e.size(); ++i) {
        if (!(e[i] > 0.01f)) continue;
        const float before = *std::max_element(e.begin() + static_cast<std::ptrdiff_t>(i - span),
                                               e.begin() + static_cast<std::ptrdiff_t>(i));
        // The small constant raises the bar slightly over silence. After a loudest level of 0.01
        // the new one must exceed 0.0303.
        if (!(e[i] > 3 * (0.0001f + before))) continue;
        // One attack can pass the test at several neighbouring steps; only the first counts until
        // more than a full span has gone by.
        if (previous && i - *previous <= span) continue;
        out.push_back(static_cast<double>(i) * env.period);
        previous = i;
    }
    return out;
}

// The onset nearest `s` within `reach`, the earliest on equal distance.
std::optional<double> nearest_onset(std::span<const double> onsets, double s, double reach) {
    std::optional<double> best;
    for (double o : onsets) {
        const double d = std::fabs(o - s);
        if (d > reach) continue;
        if (!best || d < std::fabs(*best - s) || (d == std::fabs(*best - s) && o < *best)) best = o;
    }
    return best;
}

TimeMap alignment_anchors(std::span<const float> mono, double rate, const PitchTrack& track,
                          std::span<const PitchTarget> sorted, double maxshift) {
    // Anchors pair a note's start with the onset sung for it. Targets must come sorted by start,
    // because each candidate is checked against the last accepted anchor.
    const LevelEnvelope env = rms_envelope(mono, rate);
    const std::vector<double> voices = voice_onsets(track, env);
    const std::vector<double> levels = level_onsets(env);
    TimeMap anchors;
    for (const PitchTarget& target : sorted) {
        const double s = target.start;
        auto o = nearest_onset(voices, s, maxshift);
        // Level jumps are a fallback for notes with no voicing onset in reach. An onset under 4 ms
        // away adds no anchor, as the timing is already close enough.
        if (!o) o = nearest_onset(levels, s, maxshift);
        if (!o || std::fabs(*o - s) < 0.004) continue;
        if (!anchors.empty()) {
            const auto [s0, o0] = anchors.back();
            const double pace = (*o - o0) / std::max(s - s0, 1e-6);
            // Keeps audio times increasing and the stretch moderate. After (1.0, 1.05), a note at
            // 1.5 with its onset at 1.45 has pace 0.8 and is kept; an onset at 1.30 gives 0.5 and
            // is dropped. Two notes with the same start cannot both pass, since the tiny divisor
            // makes the pace huge.
            if (*o <= o0 + 0.02 || pace < 0.6 || pace > 1.7) continue;
        }
        anchors.emplace_back(s, *o);
    }
    return anchors;
}

double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

}  // namespace

std::vector<float> mono_from_stereo(std::span<const float> stereo) {
    // The input is interleaved left and right; an odd last sample is ignored.
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f;
    return mono;
}

LevelEnvelope rms_envelope(std::span<const float> mono, double rate) {
    // A step is about a millisecond rounded down to whole samples, at least one. The period is
    // computed from the rounded step, so times derived from it do not drift.
    const std::size_t hop = std::max<std::size_t>(1, floor_index(0.001 * rate));
    LevelEnvelope env;
    env.period = static_cast<double>(hop) / rate;
    const std::size_t count = mono.size() / hop;
    env.levels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Each level covers four steps, from two before its position to two after. The first ones
        // start at sample 0 instead, and the last ones are cut at the end but still hold a sample,
        // so the division is valid.
        const std::size_t from = i * hop > 2 * hop ? i * hop - 2 * hop : 0;
        const std::size_t to = std::min(from + 4 * hop, mono.size());
        double sum = 0;
        for (std::size_t k = from; k < to; ++k) sum += double{mono[k]} * mono[k];
        env.levels[i] = static_cast<float>(std::sqrt(sum / static_cast<double>(to - from)));
    }
    return env;
}

double span_rms(std::span<const float> mono, double rate, double start, double end) {
    const std::size_t from = floor_index(start * rate);
    const std::size_t to = std::min(floor_index(end * rate), mono.size());
    // Covers reversed, empty and out-of-range spans, which would otherwise divide by zero.
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t k = from; k < to; ++k) sum += double{mono[k]} * mono[k];
    return std::sqrt(sum / static_cast<double>(to - from));
}

std::vector<float> psola_render(std::span<const float> source, std::span<const float> mono,
                                const PitchTrack& pitch, double rate, const TimeMap& time_map,
                                std::span<const float> ratios, std::size_t frames) {
    std::vector<float> out(2 * frames, 0.0f);
    // Builds the output from windowed grains: `s` walks the output, time_map finds the matching
    // source position, and grains are added at a spacing that sets the new pitch. Only frames
    // present in both inputs are used; unusable input gives silence of the requested length.
    const std::size_t total = std::min(mono.size(), source.size() / 2);
    if (frames == 0 || total == 0 || !(rate > 0)) return out;
    std::vector<float> weight(frames, 0.0f);
    const std::vector<std::size_t> marks = pitch_marks(mono.first(total), pitch, rate);
    const double p = pitch.frame_period;
    HannWindows windows;
    std::size_t hint = 0;
    double s = 0;
    const double last = static_cast<double>(total - 1);
    // `s` is a fractional output position in samples. It grows by at least 2 per grain, so the
    // grain limit is a backstop and not the normal end.
    for (std::size_t grains = 0; s < static_cast<double>(frames) && grains < 4 * frames; ++grains) {
        const double source_time = warp_time(time_map, s / rate, hint);
        const double c = std::clamp(source_time * rate, 0.0, last);
        const std::int64_t k = nint(source_time / p);
        std::size_t centre = 0, length = 0, half = 0;
        double hop = 0;
        if (voiced_frame(pitch, k) && !marks.empty()) {
            const double period = std::max(rate / pitch.frames[static_cast<std::size_t>(k)], 8.0);
            // The correction is looked up by output time, while the voicing frame k follows source
            // time; the two differ wherever anchors shift the audio. Past the end of `ratios` the
            // pitch is left as sung.
            const std::size_t curve = floor_index(s / (p * rate));
            const double ratio = curve < ratios.size() ? double{ratios[curve]} : 1.0;
            const auto at = static_cast<std::size_t>(c);
            auto it = std::ranges::lower_bound(marks, at);
            // Picks the nearest mark, the earlier one on a tie. Stepping back from end() is valid
            // because marks is not empty here.
            if (it == marks.end() || (it != marks.begin() && at - *(it - 1) <= *it - at)) --it;
            centre = *it;
            const std::size_t two = floor_index(2 * period);
            // Forcing the length odd gives the window a true middle at index `half`: 480 becomes
            // 481 with its middle at 240, and 481 stays as it is.
            length = two | 1;
            half = two / 2;
            // Closer grains sound higher. A period of 240 samples with ratio 1.0595, a semitone
            // up, gives a hop of about 226.5; the clamp limits the change to an octave either way.
            hop = period / std::clamp(ratio, 0.5, 2.0);
        } else {
            centre = static_cast<std::size_t>(c);
            // Unvoiced sound has no period to follow, so fixed 12 ms grains are laid 6 ms apart at
            // the mapped position. At 44100 this is 529 samples with a hop of 264.6.
            const std::size_t twelve = floor_index(0.012 * rate);
            length = twelve | 1;
            half = twelve / 2;
            hop = 0.006 * rate;
        }
        const std::vector<float>& w = windows.of(length);
        const auto o0 = static_cast<std::int64_t>(std::floor(s)) - static_cast<std::int64_t>(half);
        const auto q0 = static_cast<std::int64_t>(centre) - static_cast<std::int64_t>(half);
        // The window's part that lands inside both the output and the source.
        const std::int64_t m_from = std::max<std::int64_t>({0, -o0, -q0});
        // These bounds replace checks inside the loop. If the grain misses either buffer, m_to is
        // not above m_from and nothing is added.
        const std::int64_t m_to = std::min<std::int64_t>({static_cast<std::int64_t>(length),
                                                          static_cast<std::int64_t>(frames) - o0,
                                                          static_cast<std::int64_t>(total) - q0});
        for (std::int64_t m = m_from; m < m_to; ++m) {
            const auto o = static_cast<std::size_t>(o0 + m), q = static_cast<std::size_t>(q0 + m);
            const float g = w[static_cast<std::size_t>(m)];
            out[2 * o] += g * source[2 * q];
            out[2 * o + 1] += g * source[2 * q + 1];
            weight[o] += g;
        }
        s += std::max(hop, 2.0);
        // std::max returns its first argument when that is NaN, so a bad hop reaches `s` and has
        // to end the loop here.
        if (std::isnan(s)) break;
    }
    for (std::size_t o = 0; o < frames; ++o) {
        // Dividing by the summed windows evens out the varying grain overlap. The floor of 0.25
        // limits the boost to four times where the windows barely reach.
        const float d = std::max(weight[o], 0.25f);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const float v = out[2 * o + ch] / d;
            out[2 * o + ch] = std::isfinite(v) ? v : 0.0f;
        }
    }
    return out;
}

VocalTuneResult vocal_tune_render(std::span<const float> stereo, double rate,
                                  std::span<const PitchTarget> targets,
                                  const VocalTuneSettings& settings) {
    VocalTuneResult result;
    result.notes = targets.size();
    const std::vector<float> mono = mono_from_stereo(stereo);
    // Audio under 0.2 s, or a rate that is not positive, is returned unchanged, with only the note
    // count filled in.
    if (!(rate > 0) || mono.size() < floor_index(0.2 * rate)) {
        result.samples.assign(stereo.begin(), stereo.end());
        return result;
    }
    const PitchTrack track = track_pitch(mono, static_cast<float>(rate));
    const double p = track.frame_period;
    std::vector<float> voiced_hz;
    for (float f : track.frames)
        if (f > 0) voiced_hz.push_back(f);
    result.voiced = static_cast<double>(voiced_hz.size()) /
                    static_cast<double>(std::max<std::size_t>(track.frames.size(), 1));
    if (!voiced_hz.empty()) {
        std::ranges::sort(voiced_hz);
        // For an even count this is the upper of the two middle values.
        result.median_hz = voiced_hz[voiced_hz.size() / 2];
    }

    std::vector<PitchTarget> sorted(targets.begin(), targets.end());
    // Both `covering` and alignment_anchors depend on this order; notes with equal starts keep the
    // order they were given in.
    std::ranges::stable_sort(sorted, {}, &PitchTarget::start);
    const TimeMap anchors = settings.align
                                ? alignment_anchors(mono, rate, track, sorted, settings.maxshift)
                                : TimeMap{};
    result.anchors = anchors.size();

    // Corrections per frame, smoothed.
    const std::size_t n = floor_index(static_cast<double>(mono.size()) / rate / p) + 2;
    std::vector<double> curve(n, 0.0);
    std::vector<bool> source_voiced(n, false);
    // The smoothing share per frame, with retune in milliseconds. If p were 0.01 s, a retune of 20
    // would give 1 - exp(-0.5), about 0.39 of the remaining distance per frame; near zero the
    // correction is almost immediate.
    const double k = 1 - std::exp(-p / std::max(settings.retune / 1000, 0.001));
    double deviation = 0;
    std::size_t corrected = 0;
    bool active = false;
    std::size_t hint = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) * p;
        // The curve runs in target time, so each frame is mapped to audio time before the pitch
        // track is read. Notes are then matched with a margin of 30 ms before and 60 ms after.
        const std::int64_t frame = nint(warp_time(anchors, t, hint) / p);
        source_voiced[i] = voiced_frame(track, frame);
        const PitchTarget* target = source_voiced[i] ? covering(sorted, t, 0.03, 0.06) : nullptr;
        const double before = i > 0 ? curve[i - 1] : 0.0;
        if (target) {
            const double c =
                cents_to_target(track.frames[static_cast<std::size_t>(frame)], target->freq);
            const double raw = c * settings.strength;
            // Collects the deviation before strength and smoothing, so cents_before describes the
            // singing and not the correction.
            deviation += std::fabs(c);
            ++corrected;
            // The first corrected frame after a break takes the full value, so a note does not
            // glide in from a stale correction; later frames move toward it by k.
            curve[i] = active ? before + (raw - before) * k : raw;
            active = true;
        } else if (active && std::fabs(0.8 * before) > 0.5 && source_voiced[i]) {
            // A voiced frame just outside its note lets the correction fade, 100 cents to 80 to
            // 64, until it falls to half a cent. Unvoiced frames halve it instead and end the
            // active state.
            curve[i] = 0.8 * before;
        } else {
            curve[i] = 0.5 * before;
            active = false;
        }
    }
    result.cents_before = corrected ? deviation / static_cast<double>(corrected) : 0.0;

    if (settings.vibrato) {
        for (const PitchTarget& target : sorted) {
            if (!(target.end - target.start >= settings.vibrato_min_length)) continue;
            const std::size_t to = std::min(floor_index(target.end / p), n);
            for (std::size_t i = floor_index(target.start / p); i < to; ++i) {
                if (!source_voiced[i]) continue;
                const double t = static_cast<double>(i) * p;
                const double x = t - target.start - 0.18;
                // Vibrato is added after smoothing, which would otherwise flatten it. It begins
                // 0.18 s into the note, reaches full depth 0.3 s later and fades over the last
                // 0.12 s: at 0.33 s, x is 0.15 and the depth is half. Before the start x is
                // negative and the ramp is zero.
                curve[i] += std::sin(2 * std::numbers::pi * settings.vrate * x) * settings.vdepth *
                            clamp01(x / 0.3) * clamp01((target.end - t) / 0.12);
            }
        }
    }

    std::vector<float> ratios(n);
    for (std::size_t i = 0; i < n; ++i) ratios[i] = static_cast<float>(std::exp2(curve[i] / 1200));
    // The output has as many frames as the input, whatever the anchors do, and uses the same
    // anchors as the curve so that ratios and audio stay matched.
    result.samples = psola_render(stereo, mono, track, rate, anchors, ratios, mono.size());

    // How far the output is from its targets.
    const std::vector<float> out_mono = mono_from_stereo(result.samples);
    // The rendered audio is tracked afresh, before fades and tremolo change its level. It is
    // already in target time, so notes are looked up without the anchors and without margins.
    const PitchTrack out_track = track_pitch(out_mono, static_cast<float>(rate));
    double after = 0;
    std::size_t measured = 0;
    for (std::size_t i = 0; i < out_track.frames.size(); ++i) {
        const float f = out_track.frames[i];
        if (!(f > 0)) continue;
        const PitchTarget* target =
            covering(sorted, static_cast<double>(i) * out_track.frame_period, 0, 0);
        if (!target) continue;
        after += std::fabs(cents_to_target(f, target->freq));
        ++measured;
    }
    result.cents_after = measured ? after / static_cast<double>(measured) : 0.0;

    // Fades and tremolo per note.
    if ((settings.tdepth > 0 || settings.fin > 0 || settings.fout > 0) && !sorted.empty()) {
        const std::size_t count = result.samples.size() / 2;
        for (const PitchTarget& target : sorted) {
            const std::size_t to = std::min(floor_index(target.end * rate), count);
            for (std::size_t j = floor_index(target.start * rate); j < to; ++j) {
                const double tau = static_cast<double>(j) / rate;
                // Fade lengths are in seconds, measured from the note's own edges; a length of
                // zero gives a gain of 1 and avoids the division.
                const double in =
                    settings.fin > 0 ? clamp01((tau - target.start) / settings.fin) : 1;
                const double out =
                    settings.fout > 0 ? clamp01((target.end - tau) / settings.fout) : 1;
                // The gain starts at 1 and dips to 1 - tdepth halfway through each cycle, so a
                // depth of 0.4 swings between 1 and 0.6. Capping the depth at 1 keeps the gain
                // from going negative.
                const double trem = settings.tdepth > 0
                                        ? 1 - (1 - std::cos(2 * std::numbers::pi * settings.trate *
                                                            (tau - target.start))) *
                                                  std::min(settings.tdepth, 1.0) * 0.5
                                        : 1;
                const auto g = static_cast<float>(in * out * trem);
                result.samples[2 * j] *= g;
                result.samples[2 * j + 1] *= g;
            }
        }
    }
    return result;
}

}  // namespace zunt::daw
