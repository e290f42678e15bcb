// One parameter's movement as automation points. The section is the loop, else the track's clips,
// in whole bars; the onsets are the track's notes over their clips' loops. A model's entry fixes
// the pattern, cycle and range when they suit the parameter; whatever it leaves open the tool
// draws from a generator seeded per parameter. Every lane is bounded: cyclic patterns slow down
// until about 600 points cover the section, and each shape call stops at 6,000 points.

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <limits>
#include <string_view>
#include <variant>

#include "articulate/artic.hpp"
#include "theory/theory_text.hpp"
#include "zunt/daw/track_edits.hpp"

namespace zunt::daw {
namespace {

using P = ArticPattern;

// x held to lo..hi; with lo above hi (an inverted range) the result is hi.
double render_clamp(double x, double lo, double hi) {
    // std::clamp must not be called with lo above hi, but this order of calls allows it: 0.2 held
    // to 0.05..0.03 becomes 0.2, then 0.03. render_notes relies on that.
    return std::min(std::max(x, lo), hi);
}

bool render_suits(ArticPattern pattern, ArticClass cls) {
    const auto suitable = artic_class_info(cls).suitable;
    return std::ranges::find(suitable, pattern) != suitable.end();
}

// Points per cycle of the patterns whose density is bounded by slowing their cycle; 0 for none.
double render_density(ArticPattern pattern) {
    // A result of 0 keeps artic_render from slowing the cycle at all. The patterns concerned have
    // a fixed number of points, or set their count by phrases, onsets or a step of their own.
    switch (pattern) {
        case P::sweep: return 3;
        case P::steps: return 16;
        case P::breathe: return 9;
        case P::stutter: return 4;
        case P::pump: return 3;
        case P::wobble: return 9;
        case P::random: return 8;
        default: return 0;
    }
}

// The pattern for the parameter: the model's when it suits, else the tool's choice. `model` tells
// which one it is.
ArticPattern render_pattern(const ArticParam& param, const ArticEntry* entry,
                            const ArticRun& run, bool has_onsets, ArticRng& rng, bool& model) {
    const ArticClass cls = param.cls;
    model = false;
    if (entry) {
        const auto word = artic_pattern_word(theory_word(entry->pattern));
        // The model's word counts when it is hold, suits the class or is among the run's extras,
        // and a note pattern needs onsets besides. If it is turned down, `model` stays false and
        // artic_render ignores the entry's rate and range too.
        if (word && (!artic_is_note_pattern(*word) || has_onsets) &&
            (*word == P::hold || render_suits(*word, cls) ||
             std::ranges::find(run.extra, *word) != run.extra.end())) {
            model = true;
            return *word;
        }
    }
    std::array<ArticPattern, kArticPatternCount> pick{};
    std::size_t count = 0;
    // Extras pass through artic_extra_next, which is wider than the class pool. The size check is
    // needed because the list may repeat patterns; a repeated one gets a larger share of the draw.
    for (ArticPattern x : run.extra)
        if (count < pick.size() && artic_extra_next(x, cls, has_onsets)) pick[count++] = x;
    // The 0.7 draw is made only when an extra qualifies, so adding an extra also shifts the later
    // draws of the same seed.
    if (count > 0 && rng.uniform() < 0.7) return pick[rng.next_mod(count)];
    count = 0;
    // A class pool must hold at least one pattern that is not a note pattern. Without one, a track
    // with no onsets would leave count at 0, and count - 1 below would wrap around.
    for (ArticPattern x : artic_class_info(cls).suitable)
        if (has_onsets || !artic_is_note_pattern(x)) pick[count++] = x;
    // The product of two uniform draws leans towards 0, hence towards the front of the pool: with
    // five candidates the first is taken about 52% of the time, against 20% for a single draw.
    const double u1 = rng.uniform();
    const double u2 = rng.uniform();
    const auto at = static_cast<std::size_t>(std::floor(static_cast<double>(count) * u1 * u2));
    return pick[std::min(count - 1, at)];
}

// The default cycle of a pattern in beats, drawn where the pattern has a choice.
double render_default_cycle(ArticPattern pattern, ArticRng& rng) {
    // Advances the generator one step and reads the low bits of its state. Drawing in another way
    // would give existing seeds different cycles.
    auto bits = [&rng](std::uint64_t mask) {
        rng.next();
        return rng.state() & mask;
    };
    switch (pattern) {
        case P::sweep:
        case P::breathe: return bits(1) == 0 ? 8 : 16;
        case P::steps: return bits(1) == 0 ? 4 : 8;
        case P::stutter: return bits(1) == 0 ? 0.25 : 0.5;
        case P::wobble: {
            // One beat fills two of the four places, so it comes up twice as often as a half beat
            // or two beats.
            constexpr std::array<double, 4> kWobble = {0.5, 1, 1, 2};
            return kWobble[bits(3)];
        }
        case P::random: {
            constexpr std::array<double, 3> kRandom = {1, 2, 4};
            return kRandom[rng.next_mod(3)];
        }
        case P::drift: return 4;
        // Note patterns come here too, but their cycle matters only if artic_render falls back to
        // a wobble. Riser, fade and build do not use it at all.
        default: return 8;
    }
}

// Breathe and wobble share the sine and differ by their cycles. The note patterns have no word of
// their own because their fallback is drawn as a wobble.
std::string_view render_shape_word(ArticPattern pattern) {
    switch (pattern) {
        case P::random: return "random";
        case P::stutter: return "pulse";
        case P::steps: return "steps";
        case P::sweep: return "tri";
        default: return "sine";
    }
}

// The note patterns: a movement per onset, each onset's length held within its gap to the next.
void render_notes(ArticPattern pattern, std::span<const ArticOnset> onsets, double end, float lo,
                  float hi, std::vector<AutoPoint>& out) {
    const double r = static_cast<double>(hi) - lo;
    auto add = [&out](double beat, double value) {
        out.push_back({beat, static_cast<float>(value)});
    };
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const double t = onsets[i].beat;
        const double next = i + 1 < onsets.size() ? onsets[i + 1].beat : end;
        // Ends each movement before the next one begins: onsets at 0 and 1 leave a gap of 0.99, so
        // a note two beats long is cut to 0.99. The 0.03 floor keeps the length positive for an
        // onset right at the section's end.
        const double gap = std::max(std::max(next - t, 0.02) - 0.01, 0.03);
        // Only the last onset can meet a gap below 0.05 (the section ends just after it); its
        // length is then the gap.
        const double len = render_clamp(onsets[i].length, 0.05, gap);
        switch (pattern) {
            case P::swell: add(t, lo), add(t + len / 2, hi), add(t + len, lo); break;
            case P::pluck:
                // Falls to 15% of the range after 70% of the length, at the latest 0.75 beats in,
                // then tails off. With a length of 2 and a range of 0.2..0.8, the second point is
                // 0.29 at beat 0.75.
                add(t, hi), add(t + std::min(0.7 * len, 0.75), lo + 0.15 * r), add(t + len, lo);
                break;
            case P::open: add(t, lo), add(t + 0.9 * len, hi); break;
            default:
                // Gate: the low points just before the onset and just after the release make steep
                // edges, where the lane would otherwise ramp slowly between notes.
                add(t - 0.006, lo), add(t, hi), add(t + 0.9 * len, hi),
                    add(t + 0.9 * len + 0.01, lo);
                break;
        }
    }
}

// A random walk from the middle of the range, moving at most 45% of the range per step. It has its
// own generator, so the draws that chose pattern and cycle do not affect the path.
void render_drift(std::uint32_t shape_seed, ArticSection s, double p, float lo, float hi,
                  std::vector<AutoPoint>& out) {
    constexpr std::size_t kMostDrift = 3000;
    // Steps are half a cycle, held to 1..8 beats. With the section at most 2048 beats long, that
    // makes about 2050 points at worst, below the cap.
    const double q = std::clamp(p / 2, 1.0, 8.0);
    const double r = static_cast<double>(hi) - lo;
    double x = (static_cast<double>(lo) + hi) / 2;
    ArticRng walk = ArticRng::mixed(shape_seed * 0x9E3779B97F4A7C15ULL + 0x81AF155173F23D65ULL);
    out.reserve(static_cast<std::size_t>(std::min<double>(kMostDrift, (s.end - s.start) / q + 2)));
    for (double t = s.start; out.size() < kMostDrift;) {
        // The last step is pulled back to the section's end: steps of 8 over 0..12 give points at
        // 0, 8 and 12.
        out.push_back({std::min(t, s.end), static_cast<float>(x)});
        x = render_clamp(x + (walk.uniform() - 0.5) * r * 0.9, lo, hi);
        t += q;
        if (t >= s.end + q) break;
    }
}

// Each cycle drops to lo, reaches 35% of the range after 18% of its length and climbs to hi just
// before the next drop. A last cycle cut short by the section keeps the same proportions.
void render_pump(ArticSection s, double p, float lo, float hi, std::vector<AutoPoint>& out) {
    constexpr std::size_t kMostPump = 6000;
    const double r = static_cast<double>(hi) - lo;
    out.reserve(static_cast<std::size_t>(
        std::min<double>(kMostPump, 3 * std::ceil((s.end - s.start) / p))));
    for (double t = s.start; t < s.end - 1e-9 && out.size() < kMostPump;) {
        const double n = std::min(t + p, s.end);
        // Ends the loop if adding the cycle no longer moves t, which can happen with doubles when
        // the beat is huge and the cycle small.
        if (!(n > t)) break;
        out.push_back({t, lo});
        out.push_back({t + 0.18 * (n - t), static_cast<float>(lo + 0.35 * r)});
        // 0.004 beats is also the spacing render_clean keeps, so the fall to the next cycle's lo
        // is as steep as a lane may have.
        out.push_back({n - 0.004, hi});
        t = n;
    }
}

// Climbs once per phrase along a square curve, so halfway up only a quarter of the range is used.
void render_riser(ArticSection s, float lo, float hi, std::vector<AutoPoint>& out) {
    const double r = static_cast<double>(hi) - lo;
    const double phrase = s.phrase();
    out.reserve(9 * static_cast<std::size_t>(std::ceil((s.end - s.start) / phrase)));
    for (double t = s.start; t < s.end - 1e-9;) {
        const double n = std::min(t + phrase, s.end);
        if (!(n > t)) break;
        for (int i = 0; i <= 8; ++i) {
            const double f = i / 8.0;
            // The climb stops at 98.5% of the phrase, leaving room for the drop: in a 16-beat
            // phrase hi is reached at 15.76 and lo returns at 16. The last point takes hi itself
            // to avoid a rounding error.
            out.push_back({t + (n - t) * 0.985 * f, i == 8 ? hi : static_cast<float>(lo + r * f * f)});
        }
        t = n;
    }
}

// A shape repeated over the section phrase by phrase; with `fill`, the last bar of each whole
// phrase runs at twice the speed.
void render_shaped(std::string_view shape, std::uint32_t seed, ArticSection s, double p, bool fill,
                   float lo, float hi, std::vector<AutoPoint>& out) {
    const double phrase = s.phrase();
    auto shape_into = [&](double from, double to, double cycle) {
        // The shape is generated anew for each stretch with the same seed, and each call has its
        // own range of beats, so phrases start afresh.
        const std::vector<AutoPoint> points = auto_shape_points(shape, from, to, cycle, lo, hi, seed);
        out.insert(out.end(), points.begin(), points.end());
    };
    for (double t = s.start; t < s.end - 1e-9;) {
        const double n = std::min(t + phrase, s.end);
        if (!(n > t)) break;
        // A phrase cut short by the section gets no fill. With a 16-beat phrase and a one-beat
        // cycle, beats 0 to 12 run at 1 and 12 to 16 at 0.5. The phrase must exceed four beats,
        // which artic_render ensures by asking for 16.
        if (fill && n - t >= phrase - 1e-6) {
            shape_into(t, n - 4, p);
            shape_into(n - 4, n, std::max(p / 2, 0.125));
        } else {
            shape_into(t, n, p);
        }
        t = n;
    }
}

// Drops what is not finite, orders by beat, holds values to 0..1 and keeps points 0.004 apart.
void render_clean(std::vector<AutoPoint>& points) {
    // Must come first, since a NaN beat would leave the sort below without a valid order.
    std::erase_if(points, [](const AutoPoint& p) {
        return !std::isfinite(p.beat) || !std::isfinite(p.value);
    });
    if (!std::ranges::is_sorted(points, {}, &AutoPoint::beat))
        std::ranges::stable_sort(points, {}, &AutoPoint::beat);
    // Runs forwards and compares with the neighbour already moved, so pushes add up: beats 1, 1
    // and 1.001 become 1, 1.004 and 1.008.
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].value = std::clamp(points[i].value, 0.0f, 1.0f);
        if (i > 0 && points[i].beat < points[i - 1].beat + 0.004)
            points[i].beat = points[i - 1].beat + 0.004;
    }
}

}  // namespace

ArticSection artic_section_range(const Project& project, std::uint64_t track_index) {
    double lo = 0;
    double hi = 0;
    const Track* track = track_index < project.tracks.size() ? &project.tracks[track_index] : nullptr;
    // A loop of one beat or less is passed over, and the section then comes from the clips.
    if (project.loop_on && project.loop_end - project.loop_start > 1) {
        lo = project.loop_start;
        hi = project.loop_end;
    } else if (track && !track->clips.empty()) {
        lo = std::numeric_limits<double>::infinity();
        hi = -lo;
        for (const Clip& c : track->clips) {
            lo = std::min(lo, c.start);
            hi = std::max(hi, c.start + c.length);
        }
    } else {
        // Used for an index out of range or a track without clips: the section runs from 0 to the
        // end of the last clip in the project. With no clips at all hi stays 0, and the 32-beat
        // default below applies.
        for (const Track& t : project.tracks)
            for (const Clip& c : t.clips) hi = std::max(hi, c.start + c.length);
    }
    ArticSection s;
    if (std::isfinite(lo) && std::isfinite(hi) && lo < hi) {
        // Rounds outwards to bars of four beats: clips covering 5..10 give 4..12.
        s.start = std::floor(lo / 4) * 4;
        s.end = std::ceil(hi / 4) * 4;
    } else {
        s.start = 0;
        s.end = 32;
    }
    if (s.end - s.start < 8) s.end = s.start + 8;
    s.start = std::max(s.start, 0.0);
    s.end = std::min(s.end, s.start + 2048);
    return s;
}

std::vector<ArticOnset> artic_note_onsets(const Track& track) {
    constexpr double kMostRepeats = 512;
    std::vector<ArticOnset> all;
    for (const Clip& clip : track.clips) {
        const auto* content = std::get_if<NoteContent>(&clip.content);
        if (!content) continue;
        const double c = clip.start;
        const double d = clip.length;
        const double l = clip.loop_length;
        std::size_t repeats = 1;
        if (l > 0.1) {
            // Rounds up so that a partly played last pass is included: a 10-beat clip looping
            // every 4 makes three passes, and the check against c + d drops what the third would
            // place at or after the clip's end.
            const double n = std::ceil(d / l);  // NaN and below 1 give one pass
            repeats = n >= 1 ? static_cast<std::size_t>(std::min(n, kMostRepeats)) : 1;
        }
        for (std::size_t j = 0; j < repeats && all.size() < kArticMostOnsets; ++j) {
            for (const Note& note : content->notes) {
                // In a looping clip, notes that start at or after the loop's end are left out;
                // without a loop every note is considered.
                if (!(l <= 0.1 || note.start < l)) continue;
                const double beat = static_cast<double>(j) * l + c + note.start;
                if (beat < c + d) all.push_back({beat, note.length});
                if (all.size() == kArticMostOnsets) break;
            }
        }
        if (all.size() == kArticMostOnsets) break;
    }
    std::ranges::stable_sort(all, [](const ArticOnset& a, const ArticOnset& b) {
        // strong_order is a total order over doubles, which the sort requires and plain < does not
        // give once a NaN is involved.
        return std::strong_order(a.beat, b.beat) < 0;
    });
    std::vector<ArticOnset> kept;
    kept.reserve(all.size());
    for (const ArticOnset& o : all) {
        // Merges chords and near-simultaneous notes into one onset with the longest length. The
        // distance is measured from the onset kept, so 0, 0.05 and 0.1 leave 0 and 0.1.
        // render_notes counts on this spacing of at least 0.06.
        if (!kept.empty() && o.beat - kept.back().beat < 0.06) {
            kept.back().length = std::max(kept.back().length, o.length);
            continue;
        }
        kept.push_back(o);
    }
    return kept;
}

// Equal arguments give equal lanes, because all randomness derives from the seeds below. No points
// come back for an invalid section or for hold.
std::vector<AutoPoint> artic_render(const ArticParam& param, std::size_t k, std::uint64_t g,
                                    const ArticEntry* entry, const ArticRun& run,
                                    ArticSection section, std::span<const ArticOnset> onsets) {
    if (!(std::isfinite(section.start) && std::isfinite(section.end) &&
          section.start <= section.end))
        return {};
    // The cap is applied again here because a section may be passed in without coming from
    // artic_section_range.
    const ArticSection s{section.start, std::min(section.end, section.start + 2048)};
    const ArticClassInfo& info = artic_class_info(param.cls);
    const double amount = run.depth();

    ArticRng rng = ArticRng::seeded((g << 20) ^ ((std::uint64_t{k} + 1) * 40503) ^ run.seed);
    // Unlike the generator above, this seed leaves out g: a new g can change the pattern and the
    // cycle but not the seed of the shape.
    const auto shape_seed = static_cast<std::uint32_t>(k + param.track * 131 + run.seed);

    bool model = false;
    const ArticPattern pattern = render_pattern(param, entry, run, !onsets.empty(), rng, model);

    // Pump keeps this one-beat cycle whatever rate the model gives; only the density loop below
    // can lengthen it.
    double p = 1;
    if (model && entry->rate && std::isfinite(*entry->rate) && *entry->rate > 0) {
        if (pattern != P::pump) p = artic_snap_cycle(*entry->rate * run.rate_factor);
    } else if (pattern != P::pump) {
        p = artic_snap_cycle(render_default_cycle(pattern, rng) * run.rate_factor);
    }

    auto [lo, hi] = artic_range_for(pattern, param.cls, param.value, amount);
    if (model && entry->lo && entry->hi && std::isfinite(*entry->lo) && std::isfinite(*entry->hi)) {
        const double a = std::clamp<double>(*entry->lo, 0, 1);
        const double b = std::clamp<double>(*entry->hi, 0, 1);
        const double v = param.value;
        // The model's range is used only if it is at least 0.05 wide and starts within 0.15 of the
        // current value. At 0.5, a range of 0.7..0.9 is refused because 0.65 falls short of 0.7,
        // and the tool's own range stands.
        if (std::abs(static_cast<double>(*entry->hi) - *entry->lo) >= 0.05 &&
            v + 0.15 >= std::min<double>(*entry->lo, *entry->hi) &&
            v - 0.15 <= std::max<double>(*entry->lo, *entry->hi)) {
            const double l = std::min(a, b);
            const double h = std::max(a, b);
            const double centre = (l + h) / 2;
            const double half = (h - l) / 2;
            // Narrows the model's range about its centre by amount and class. For pitch at amount
            // 0.5 the limit is about 0.264, so a requested 0..1 becomes roughly 0.236..0.764.
            const double limit =
                std::min((std::clamp(amount, 0.0, 1.0) * 0.6 + 0.4) * 0.85 * info.depth_scale + 0.15,
                         1.0) * 0.5 + 0.1;
            std::tie(lo, hi) =
                artic_range_fit(centre - std::min(half, limit), centre + std::min(half, limit));
        }
    }
    if (pattern == P::hold) return {};

    p = std::clamp(p, 0.125, 64.0);
    // Doubles the cycle until the estimate fits: a wobble of 0.5 beats over 64 beats would need 9
    // * 64 / 0.5 = 1152 points, so it goes to one beat and 576. The clamp above keeps the divisor
    // positive.
    const double density = render_density(pattern);
    while (density * (s.end - s.start) / p > 600 && p < 64) p *= 2;

    const auto flo = static_cast<float>(std::clamp(lo, 0.0, 1.0));
    const auto fhi = static_cast<float>(std::clamp(hi, 0.0, 1.0));
    const double r = static_cast<double>(fhi) - flo;

    std::vector<AutoPoint> out;
    ArticPattern shaped = pattern;
    double shaped_density = density;
    switch (pattern) {
        case P::pump: render_pump(s, p, flo, fhi, out); break;
        case P::fade:
            out.reserve(13);
            // The exponent below 1 makes the fall quickest at the start: halfway through, about
            // 57% of the range is gone.
            for (int i = 0; i <= 12; ++i) {
                const double f = i / 12.0;
                out.push_back({s.start + (s.end - s.start) * f,
                               i == 12 ? flo : static_cast<float>(fhi - r * std::pow(f, 0.8))});
            }
            break;
        case P::build:
            out.reserve(17);
            // The exponent above 1 holds the rise back: halfway through, only about 33% of the
            // range is reached.
            for (int i = 0; i <= 16; ++i) {
                const double f = i / 16.0;
                out.push_back(
                    {s.start + (s.end - s.start) * f, static_cast<float>(flo + r * std::pow(f, 1.6))});
            }
            break;
        case P::riser: render_riser(s, flo, fhi, out); break;
        case P::drift: render_drift(shape_seed, s, p, flo, fhi, out); break;
        case P::swell:
        case P::pluck:
        case P::open:
        case P::gate: {
            // Takes one contiguous run of onsets, so they must be sorted by beat, as
            // artic_note_onsets returns them.
            auto first = std::ranges::find_if(onsets, [&](const ArticOnset& o) {
                return o.beat >= s.start - 1e-6 && o.beat < s.end;
            });
            auto last = std::find_if(first, onsets.end(), [&](const ArticOnset& o) {
                return !(o.beat >= s.start - 1e-6 && o.beat < s.end);
            });
            const auto n = static_cast<std::size_t>(last - first);
            if (n > 0 && n <= 1800) {
                out.reserve(4 * n + 1);
                // Sets the level from the section's start until the first onset, which may come
                // much later.
                out.push_back({s.start, pattern == P::pluck ? fhi : flo});
                render_notes(pattern, std::span(first, last), s.end, flo, fhi, out);
                break;
            }
            // With no onsets in the section, or more than 1800, the lane becomes a wobble over the
            // cycle already chosen for the note pattern.
            shaped = P::wobble;
            shaped_density = 0;
            [[fallthrough]];
        }
        default: {
            // Fills need phrases of at least 16 beats and an estimate below 300 points, as they
            // add more: a one-beat wobble over 32 beats counts 288 and gets them, over 36 beats
            // 324 and does not.
            const bool fill = run.fills &&
                              (shaped == P::steps || shaped == P::wobble || shaped == P::random ||
                               shaped == P::stutter) &&
                              s.phrase() >= 16 && shaped_density * (s.end - s.start) / p < 300;
            out.reserve(static_cast<std::size_t>(
                std::min(6000.0, std::max(shaped_density, 9.0) * ((s.end - s.start) / p + 1) * 1.5)));
            render_shaped(render_shape_word(shaped), shape_seed, s, p, fill, flo, fhi, out);
            break;
        }
    }

    // Has to run before the pan conversion, because it holds values to 0..1 and would cut off the
    // left half of a -1..1 lane.
    render_clean(out);
    if (param.key == "pan")
        for (AutoPoint& pt : out) pt.value = 2 * pt.value - 1;
    return out;
}

std::pair<double, double> artic_range_for(ArticPattern pattern, ArticClass cls, double value,
                                          double amount) {
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5;
    // The reach each way runs from 0.08 at amount 0 to 0.48 at amount 1, times the class's scale.
    // The switch then leans it: at 0.5 and amount 0.5 a filter riser has d = 0.28 and asks for
    // 0.416..1.06.
    const double d = (std::clamp(amount, 0.0, 1.0) * 0.4 + 0.08) * artic_class_info(cls).depth_scale;
    double down = d;
    double up = d;
    switch (pattern) {
        case P::fade: down = 2 * d, up = 0.2 * d; break;
        case P::open:
        case P::swell: down = d, up = 1.6 * d; break;
        case P::gate:
        case P::pump:
        case P::stutter: down = 1.6 * d, up = 0.4 * d; break;
        case P::riser:
        case P::build: down = 0.3 * d, up = 2 * d; break;
        case P::pluck: down = 0.6 * d, up = 1.5 * d; break;
        default: break;
    }
    return artic_range_fit(v - down, v + up);
}

std::pair<double, double> artic_range_fit(double lo, double hi) {
    const double w = std::clamp(hi - lo, 0.04, 1.0);
    if (lo < 0) {
        lo = 0, hi = w;
    } else if (hi > 1) {
        lo = 1 - w, hi = 1;
    }
    return {std::clamp(lo, 0.0, 1.0), std::clamp(hi, 0.0, 1.0)};
}

double artic_snap_cycle(double beats) {
    if (!std::isfinite(beats)) return 1;
    constexpr std::array<double, 8> kCycles = {0.25, 0.5, 1, 2, 4, 8, 16, 32};
    // Clamped before the logarithm, which zero or a negative number would break.
    const double x = std::clamp(beats, 0.25, 32.0);
    double best = kCycles[0];
    double best_distance = std::abs(std::log(x / best));
    for (double m : kCycles) {
        // Distance is measured by ratio: 3 beats snaps to 4, since 4/3 is less than 3/2, though 2
        // and 4 are equally far in beats.
        const double distance = std::abs(std::log(x / m));
        if (distance < best_distance) best = m, best_distance = distance;
    }
    return best;
}

bool artic_extra_next(ArticPattern pattern, ArticClass cls, bool has_onsets) {
    // Fade is in no class pool, so this is how the tool can choose it by itself, once it is listed
    // as an extra. Pitch and envelope times stay out of these moves over a whole phrase or
    // section.
    const bool whole_section = (pattern == P::fade || pattern == P::riser || pattern == P::build) &&
                               cls != ArticClass::pitch && cls != ArticClass::envelope;
    return (render_suits(pattern, cls) || whole_section) &&
           (has_onsets || !artic_is_note_pattern(pattern));
}

}  // namespace zunt::daw
