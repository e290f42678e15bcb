// The plan of a take tuned onto a scale: see scale_tuning.hpp.
#include "theory/scale_tuning.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zunt::daw {
namespace {

constexpr double kJoin = 0.75;  // semitones a frame may lie from its note's reference

// The second remainder brings negative keys into 0..11: -1 gives -1 + 12 = 11.
std::size_t pitch_class(long long key) {
    return static_cast<std::size_t>(((key % 12) + 12) % 12);
}

// Element count / 2 of the sorted values: the upper of the two middle ones for an even count.
double upper_median(std::span<const double> values, std::vector<double>& scratch) {
    // nth_element reorders its input, so it works on a copy; the caller's scratch vector saves an
    // allocation per call. The values must not be empty, as the middle one is read.
    scratch.assign(values.begin(), values.end());
    const auto mid = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
    std::nth_element(scratch.begin(), mid, scratch.end());
    return *mid;
}

// The same of at most 8 values, sorted by insertion on the stack: the note reference, asked for
// at every frame.
double upper_median_of_few(std::span<const double> values) {
    // Room for eight values and no more; the caller limits its tail to that.
    std::array<double, 8> v{};
    std::size_t n = 0;
    for (double x : values) {
        std::size_t k = n++;
        // Moves larger values up one place until x fits. 60.1, 60.4, 60.2 end as 60.1, 60.2, 60.4,
        // and v[3 / 2] is 60.2.
        for (; k > 0 && v[k - 1] > x; --k) v[k] = v[k - 1];
        v[k] = x;
    }
    return v[n / 2];
}

long long rounded(double x) {
    // Written as a negation so that NaN also gives 0, along with values too large to convert.
    if (!(std::fabs(x) < 9e15)) return 0;
    return static_cast<long long>(std::round(x));
}

// The nearest scale candidate and its distance; the rounded pitch (and its distance) when none.
std::pair<long long, double> nearest_candidate(double pitch, const ScaleFlags& scale) {
    const long long r = rounded(pitch);
    long long best = r;
    double best_distance = std::numeric_limits<double>::infinity();
    // Looks three semitones to either side of the rounded pitch; a scale with no note in that
    // reach gives the rounded pitch itself.
    for (long long c = r - 3; c <= r + 3; ++c) {
        if (!scale[pitch_class(c)]) continue;
        const double d = std::fabs(static_cast<double>(c) - pitch);
        // The strict comparison lets the lower candidate win a tie: 61.0 in C major lies 1 from
        // both 60 and 62 and goes to 60.
        if (d < best_distance) best = c, best_distance = d;
    }
    if (std::isinf(best_distance)) best_distance = std::fabs(static_cast<double>(r) - pitch);
    return {best, best_distance};
}

// A cubic Bezier with end values 0 and 1 and inner values p1 and p2. With p1 = 0 and p2 = 1, t =
// 0.5 gives 0.375 + 0.125 = 0.5. The clamp leaves room for a slight overshoot at both ends.
double transition_shape(double t, double p1, double p2) {
    const double u = 1 - t;
    const double b = 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    return std::clamp(b, -0.05, 1.05);
}

}  // namespace

ScaleFlags sounding_scale(const ScaleFlags& target, float clip_pitch) {
    const long long q = rounded(static_cast<double>(clip_pitch));
    ScaleFlags out{};
    // Key class k of the clip sounds q semitones higher, so it is allowed when k + q is in the
    // target. Clip pitch is rounded to whole semitones first.
    for (long long k = 0; k < 12; ++k)
        out[static_cast<std::size_t>(k)] = target[pitch_class(k + q)];
    return out;
}

// Groups frames into notes, NaN marking a frame without pitch. A frame joins while it stays near
// the median of the latest joined values; short gaps and single stray frames are bridged but leave
// no value behind.
std::vector<MelodySegment> melody_segments(std::span<const double> p) {
    std::vector<MelodySegment> out;
    std::vector<double> values, scratch;
    const std::size_t n = p.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && std::isnan(p[i])) ++i;
        if (i == n) break;
        const std::size_t first = i;
        values.assign(1, p[i]);
        // The last frame that joined, so the segment's end leaves out trailing gaps and strays.
        std::size_t last = i;
        std::size_t j = i + 1;
        for (; j < n; ++j) {
            if (std::isnan(p[j])) {
                // Up to three frames after the last joined one may be empty: with last = 10, frame
                // 13 is still bridged and frame 14 ends the note.
                if (j - last > 3) break;
                continue;
            }
            // Only the latest eight values count, so the reference can follow a slow drift in
            // pitch.
            const std::size_t tail = std::min<std::size_t>(values.size(), 8);
            const double reference =
                upper_median_of_few(std::span<const double>(values).subspan(values.size() - tail));
            if (std::fabs(p[j] - reference) <= kJoin) {
                values.push_back(p[j]);
                last = j;
                continue;
            }
            std::size_t off = 0;
            // Frame j itself counts as one; a second frame off the reference among the next two
            // means a new note rather than a stray.
            for (std::size_t k = j; k < std::min(j + 3, n); ++k)
                if (!std::isnan(p[k]) && std::fabs(p[k] - reference) > kJoin) ++off;
            if (off > 1) break;
        }
        // Fewer than six joined frames do not make a segment.
        if (values.size() >= 6) {
            MelodySegment s;
            s.first = first;
            s.end = last + 1;
            s.pitch = upper_median(values, scratch);
            out.push_back(s);
        }
        i = std::max(j, last + 1);
    }
    return out;
}

int nearest_scale_pitch(double pitch, const ScaleFlags& scale) {
    return static_cast<int>(nearest_candidate(pitch, scale).first);
}

// Gives each segment its target and its correction in cents, and returns the mean distance from
// the targets before and after. Segments must be in time order, since each choice looks at the one
// before.
TuningPlanFigures plan_scale_targets(std::vector<MelodySegment>& segments, const ScaleFlags& scale,
                                     double strength) {
    TuningPlanFigures figures;
    if (segments.empty()) return figures;
    double before = 0, after = 0;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        MelodySegment& s = segments[k];
        auto [target, distance] = nearest_candidate(s.pitch, scale);
        if (k > 0) {
            const long long previous = segments[k - 1].target;
            // Favours staying on the previous target when it is at most 0.18 semitones worse. In C
            // major after 64, a pitch of 64.55 is nearer to 65 (0.45), but 0.55 is within 0.63, so
            // it stays on 64. The previous target may lie off the scale when no candidate was
            // found, hence the first test.
            if (scale[pitch_class(previous)] &&
                std::fabs(static_cast<double>(previous) - s.pitch) <= distance + 0.18)
                target = previous;
        }
        s.target = static_cast<int>(target);
        const double offset = (static_cast<double>(target) - s.pitch) * 100;
        s.correction = strength * offset;
        // Corrections below 4 cents are dropped, and the figure after tuning then counts the whole
        // offset as remaining.
        if (std::fabs(s.correction) < 4) s.correction = 0;
        before += std::fabs(offset);
        after += std::fabs(offset - s.correction);
    }
    const auto count = static_cast<double>(segments.size());
    figures.before = before / count;
    figures.after = after / count;
    return figures;
}

std::vector<double> correction_curve(std::span<const MelodySegment> segments,
                                     std::size_t frame_count, double frame_period, double retune,
                                     double p1, double p2) {
    // Two values longer than the frames; the extra ones stay 0.
    std::vector<double> curve(frame_count + 2, 0.0);
    if (frame_count == 0) return curve;
    for (const MelodySegment& s : segments)
        for (std::size_t f = s.first; f <= std::min(s.end, frame_count - 1); ++f)
            curve[f] = s.correction;
    if (segments.size() < 2 || !(frame_period > 0)) return curve;
    const double span = retune / frame_period;
    // The cap keeps a very long retune time within what the conversion to an integer can hold.
    const std::size_t whole =
        span >= 1e15 ? std::size_t{1} << 50 : static_cast<std::size_t>(std::max(span, 0.0));
    const std::size_t half = whole / 2;
    for (std::size_t k = 0; k + 1 < segments.size(); ++k) {
        const MelodySegment& a = segments[k];
        const MelodySegment& b = segments[k + 1];
        // Tests the order first, as the unsigned difference would wrap around for touching or
        // overlapping segments.
        const std::size_t gap = b.first > a.end ? b.first - a.end : 0;
        // Segments further apart than this get no glide between them.
        if (static_cast<double>(gap) * frame_period > 0.06) continue;
        if (!(std::fabs(b.correction - a.correction) >= 0.000001)) continue;
        const std::size_t mid = (a.end + b.first) / 2;
        const std::size_t lo = mid > half ? mid - half : 0;
        const std::size_t hi = std::min(mid + half, frame_count);
        for (std::size_t f = lo; f < hi; ++f) {
            // The divisor cannot be 0, because the loop does not run when lo equals hi. With mid
            // 100 and half 10 the glide covers frames 90 to 109, and frame 100 is at t = 0.5.
            const double t =
                std::min(static_cast<double>(f - lo) / static_cast<double>(hi - lo), 1.0);
            curve[f] = a.correction + transition_shape(t, p1, p2) * (b.correction - a.correction);
        }
        for (std::size_t f = a.first; f < std::min(a.end, lo); ++f) curve[f] = a.correction;
        for (std::size_t f = std::max(hi, b.first); f < std::min(b.end, frame_count); ++f)
            curve[f] = b.correction;
    }
    return curve;
}

// Mean distance in cents from the nearest scale pitch over the frames that have a pitch; `none` is
// returned when there are none.
double scale_deviation(std::span<const double> frame_pitch, const ScaleFlags& scale, double none) {
    double sum = 0;
    std::size_t count = 0;
    for (double m : frame_pitch) {
        if (std::isnan(m)) continue;
        sum += std::fabs(static_cast<double>(nearest_candidate(m, scale).first) - m) * 100;
        ++count;
    }
    return count ? sum / static_cast<double>(count) : none;
}

// Strips repeated endings, the key one first: "Lead (tuned) (in key)" becomes "Lead".
std::string key_tuned_stem(std::string_view name) {
    constexpr std::string_view kInKey = " (in key)", kTuned = " (tuned)";
    while (name.ends_with(kInKey)) name.remove_suffix(kInKey.size());
    while (name.ends_with(kTuned)) name.remove_suffix(kTuned.size());
    return std::string(name);
}

}  // namespace zunt::daw
