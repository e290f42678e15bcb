// The sampler's command verbs: adding zones from files and from other configurations, setting
// zone fields one at a time, reading zones and envelopes back, laying zones over the keys,
// fitting roots and loops to the samples, and removing zones. Every verb that changes the zones
// ends by making what their settings need (`zones_changed`), so the render never allocates.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "sampler_tools.hpp"

namespace zunt::daw::dsp {
namespace {

using Answer = std::vector<double>;

// A number cut toward zero into 0..`most`; negative and NaN read as 0.
std::uint64_t whole_in(double x, std::uint64_t most) {
    // Written as `!(x > 0)` so that NaN, which fails the comparison, also gives 0. Testing against
    // `most` before the cast matters because casting a double too large for the type is undefined.
    if (!(x > 0)) return 0;
    return x >= static_cast<double>(most) ? most : static_cast<std::uint64_t>(x);
}

double number_or(std::span<const double> numbers, std::size_t at, double otherwise) {
    return at < numbers.size() ? numbers[at] : otherwise;
}

// A missing, negative or NaN number reads as zone 0 and a huge one stays huge, so callers compare
// the result with the zone count before indexing.
std::size_t zone_arg(std::span<const double> numbers) {
    return static_cast<std::size_t>(
        whole_in(number_or(numbers, 0, 0), std::numeric_limits<std::size_t>::max()));
}

std::uint8_t key_of(double x) {
    return static_cast<std::uint8_t>(whole_in(x, 127));
}

std::uint32_t frame_of(double x, std::size_t frames) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(frames, whole_in(x, std::numeric_limits<std::uint32_t>::max())));
}

// A clamp that leaves the field as it is for a value that is not a number.
void clamp_into(float& field, double x, double lo, double hi) {
    if (!std::isnan(x)) field = static_cast<float>(std::clamp(x, lo, hi));
}

std::size_t frames_of(const Sampler& s, std::size_t zone) {
    const auto& slots = s.samples();
    return zone < slots.size() && slots[zone] ? slots[zone]->frames() : 0;
}

// Fits the zone's root and tune to its detected pitch: the key and how many cents the sample is
// sharp of it, or none below 30 Hz.
std::optional<std::pair<double, double>> fit_pitch(Sampler& s, std::size_t zone,
                                                   const SamplerFiles& files) {
    const auto& slot = s.samples()[zone];
    const Zone& at = s.config().zones[zone];
    const float f = slot ? files.pitch(*slot, at.start, at.end) : 0.0f;
    // Negated so that a NaN pitch is turned away too, before the logarithm.
    if (!(f >= 30.0f)) return std::nullopt;
    // The pitch as a fractional MIDI key, 440 Hz being 69. For 445 Hz `m` is about 69.2 and `r` is
    // 69: the zone gets root 69 and a tune of about -20 cents, and the answer reports +20.
    const float m = 12.0f * std::log2(f / 440.0f) + 69.0f;
    const float r = std::round(m);
    Zone& z = s.config().zones[zone];
    z.root = static_cast<std::uint8_t>(std::clamp(r, 0.0f, 127.0f));
    z.tune = (r - m) * 100.0f;
    return std::pair<double, double>(z.root, (m - r) * 100.0f);
}

Answer add_zone(Sampler& s, std::string_view text, const SampleLoader& loader) {
    auto added = sampler_add_zone_from_file(s, std::string(text), loader);
    if (!added) {
        s.set_error(added.error());
        return {-1};
    }
    return {static_cast<double>(*added)};
}

Answer add_library_zone(Sampler& s, std::span<const double> numbers, std::string_view text,
                        const SampleLoader& loader) {
    auto added = sampler_add_zone_from_file(s, std::string(text), loader);
    if (!added) {
        s.set_error(added.error());
        return {-1};
    }
    Zone& z = s.config().zones[*added];
    z.root = z.lo = z.hi = key_of(number_or(numbers, 0, 60));
    z.one_shot = true;
    // Set before the clamp because `clamp_into` leaves the field alone for NaN, and the zone would
    // keep the tracking it was added with.
    z.track = 0;
    clamp_into(z.track, number_or(numbers, 1, 0), 0, 1);
    return {static_cast<double>(*added)};
}

Answer merge_zone(Sampler& s, std::span<const double> numbers, std::string_view text,
                  const SampleLoader& loader) {
    // `source` is taken from `*other`, so `other` has to live until the new zone has been built
    // from it.
    const auto other = sampler_config_from_json(text);
    const Zone* source = other ? main_zone(*other) : nullptr;
    if (!source) return {-1};
    auto added = sampler_add_zone_from_file(s, source->file, loader);
    if (!added) {
        s.set_error(added.error());
        return {-1};
    }
    // Comes after the loading because it needs the frame count of the new sample. It replaces the
    // whole zone the loading made, not single fields.
    s.config().zones[*added] =
        single_key_zone(*source, key_of(number_or(numbers, 0, 60)), frames_of(s, *added));
    return {static_cast<double>(*added)};
}

// Takes zone, field number and value. Answers 1, or 0 for a zone that does not exist, or -1 when
// an effect is refused; a number that names no field still answers 1.
Answer set_field(Sampler& s, std::span<const double> numbers) {
    const std::size_t zone = zone_arg(numbers);
    if (zone >= s.config().zones.size()) return {0};
    Zone& z = s.config().zones[zone];
    const double field = number_or(numbers, 1, 0), v = number_or(numbers, 2, 0);
    const std::size_t frames = frames_of(s, zone);
    // A negative field number, or one that is not a number, names no field.
    const auto number = field >= 0 ? static_cast<std::int64_t>(whole_in(field, 1000)) : -1;
    {
        switch (number) {
            case 0: z.root = key_of(v); break;
            case 1: z.lo = key_of(v); break;
            case 2: z.hi = key_of(v); break;
            case 3: z.vlo = key_of(v); break;
            case 4: z.vhi = key_of(v); break;
            case 5: clamp_into(z.tune, v, -1200, 1200); break;
            case 6: clamp_into(z.vol, v, -48, 18); break;
            case 7: clamp_into(z.pan, v, -1, 1); break;
            case 8: z.loop_mode = static_cast<std::uint8_t>(whole_in(v, 2)); break;
            case 9: z.loop_start = frame_of(v, frames); break;
            case 10: z.loop_end = frame_of(v, frames); break;
            case 11: z.one_shot = v > 0.5; break;
            case 12: z.start = frame_of(v, frames); break;
            case 13: z.end = frame_of(v, frames); break;
            case 14: z.reverse = v > 0.5; break;
            case 15: clamp_into(z.track, v, 0, 1); break;
            default:
                if (number >= 100 && number <= 113) {
                    // Changed as a copy, so that a refusal leaves the zone's effects as they were.
                    // Numbers 100 to 113 become effect indices 0 to 13.
                    InsertParams fx = z.fx;
                    zone_fx_set(fx, static_cast<std::size_t>(number - 100), static_cast<float>(v));
                    // One zone more with echo or reverb than a document may hold is refused, so
                    // that what is saved opens again.
                    if (insert_has_lines(fx) && !insert_has_lines(z.fx) &&
                        sampler_line_zones(s.config()) >= Sampler::kMaxDelayZones) {
                        s.set_error(sampler_line_zones_text());
                        return {-1};
                    }
                    z.fx = fx;
                }
                break;
        }
    }
    // Setting one end past the other turns the range round: with keys 0..50, a low key of 60
    // leaves 50..60.
    if (z.hi < z.lo) std::swap(z.lo, z.hi);
    return {1};
}

// Answers sustain point, first and last loop point (-1 for none), fade and point count, then each
// point's time and value. Points (0, 0) and (0.5, 1) with nothing else set give {-1, -1, -1, 0, 2,
// 0, 0, 0.5, 1}. The fade is the main envelope's, whichever envelope is asked for.
Answer envelope(const Config& c, std::span<const double> numbers) {
    const std::uint64_t which = whole_in(number_or(numbers, 0, 0), 3);
    const Env* e = which == 1 ? &c.pan_env : which == 2 ? &c.pitch_env : &c.filter_env;
    const std::vector<EnvPoint>& pts = which == 0 ? c.env : e->pts;
    const std::optional<std::uint64_t>& sustain = which == 0 ? c.env_sustain : e->sustain;
    const std::optional<EnvLoop>& loop = which == 0 ? c.env_loop : e->looped;
    const auto or_none = [](const auto& x, auto get) {
        return x ? static_cast<double>(get(*x)) : -1.0;
    };
    Answer out = {or_none(sustain, [](std::uint64_t i) { return i; }),
                  or_none(loop, [](const EnvLoop& l) { return l.first; }),
                  or_none(loop, [](const EnvLoop& l) { return l.second; }), c.fade,
                  static_cast<double>(pts.size())};
    for (const auto& [t, v] : pts) {
        out.push_back(t);
        out.push_back(v);
    }
    return out;
}

// One flat list, 20 numbers to a zone, so zone n starts at 20 * n. The first 16 columns follow the
// field numbers 0 to 15 of `set_field`; changing the order in one place breaks that match.
Answer zone_rows(const Sampler& s) {
    Answer out;
    const auto& zones = s.config().zones;
    out.reserve(20 * zones.size());
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const Zone& z = zones[i];
        // Zones and sample slots are parallel lists: each zone needs a slot, even an empty one.
        const auto& slot = s.samples()[i];
        const double row[20] = {double(z.root),
                                double(z.lo),
                                double(z.hi),
                                double(z.vlo),
                                double(z.vhi),
                                z.tune,
                                z.vol,
                                z.pan,
                                double(z.loop_mode),
                                double(z.loop_start),
                                double(z.loop_end),
                                z.one_shot ? 1.0 : 0.0,
                                double(z.start),
                                double(z.end),
                                z.reverse ? 1.0 : 0.0,
                                z.track,
                                slot ? double(slot->frames()) : 0.0,
                                slot ? double(slot->rate) : 0.0,
                                0,
                                0};
        out.insert(out.end(), std::begin(row), std::end(row));
    }
    return out;
}

// The frame before the first rising zero crossing of the left channel from `from` on, before
// `end`; `end - 1` without one.
std::size_t before_rising(const std::vector<float>& samples, std::size_t from, std::size_t end) {
    // Samples are interleaved stereo, so `2 * j` is the left one of frame j. `from` must be at
    // least 1, as the frame before it is read. With -0.2, 0 and 0.3 at frames 4, 5 and 6, a search
    // from 5 answers 5.
    for (std::size_t j = from; j < end; ++j)
        if (samples[2 * (j - 1)] <= 0 && samples[2 * j] > 0) return j - 1;
    return end - 1;
}

// Aims for a forward loop with both ends just before a rising zero crossing and about a whole
// number of periods apart, so that the jump back meets the wave at a similar place.
Answer autoloop(Sampler& s, std::span<const double> numbers, const SamplerFiles& files) {
    const std::size_t zone = zone_arg(numbers);
    if (zone >= s.config().zones.size()) return {0};
    const auto& slot = s.samples()[zone];
    if (!slot) return {0};
    Zone& z = s.config().zones[zone];
    const float f = files.pitch(*slot, z.start, z.end);
    const std::size_t frames = slot->frames();
    const std::size_t end = z.end != 0 ? std::min<std::size_t>(z.end, frames) : frames;
    // Capped by `end`, so that a start past it gives a length of 0 and no unsigned wrap.
    const std::size_t from = std::min<std::size_t>(end, z.start);
    const std::size_t length = end - from;
    const auto u32 = [](std::size_t x) {
        return static_cast<std::uint32_t>(
            std::min<std::size_t>(x, std::numeric_limits<std::uint32_t>::max()));
    };
    const double period = f > 0 ? static_cast<double>(slot->rate) / f : 0;
    // Without a usable pitch, or with fewer than about six periods, the second half of the range
    // is looped: 500..1000 for 0..1000. A NaN pitch ends here too, as it leaves `period` at 0.
    // Past this point the range has at least 24 frames, so `end - 1` cannot wrap.
    if (f <= 30 || period < 4 || static_cast<double>(length) < std::floor(6 * period)) {
        z.loop_start = u32(from + length / 2);
        z.loop_end = u32(end);
        z.loop_mode = 1;
        return {0};
    }
    // For a 441 Hz sample at 44100 Hz and a range of 0..11000, the period is 100, the start is
    // sought from frame 4400 on, and 35 percent of the length makes 38 periods, so the end is
    // sought from 3800 frames after the start.
    const std::size_t centre = from + 2 * length / 5;
    const std::size_t start = before_rising(slot->samples, centre + 1, end);
    const double periods = std::max(std::floor(static_cast<double>(length) * 0.35 / period), 2.0);
    const std::size_t x = start + static_cast<std::size_t>(std::floor(periods * period));
    const std::size_t candidate = before_rising(slot->samples, x + 1, end);
    z.loop_start = u32(start);
    z.loop_end = u32(end == 0 ? 0 : std::min(end - 1, candidate));
    z.loop_mode = 1;
    return {1};
}

// Each zone reaches halfway to its neighbours by root, and the outer two reach 0 and 127. Roots
// 48, 60 and 72 give 0..54, 55..66 and 67..127.
void spread(Config& c) {
    auto& zones = c.zones;
    const std::size_t n = zones.size();
    if (n == 0) return;
    if (n == 1) {
        zones[0].lo = 0;
        zones[0].hi = 127;
        return;
    }
    // Sorting an index list leaves the zones' own order alone, so they stay in step with the
    // sample slots.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(
        order, [&](std::size_t a, std::size_t b) { return zones[a].root < zones[b].root; });
    const auto root = [&](std::size_t j) { return static_cast<int>(zones[order[j]].root); };
    for (std::size_t j = 0; j < n; ++j) {
        Zone& z = zones[order[j]];
        const int r = root(j);
        // The minimum and maximum keep a zone's root inside its range: for two zones at root 60
        // the midpoint alone would start the second at 61, while here both cover key 60.
        z.lo = static_cast<std::uint8_t>(j == 0 ? 0 : std::min(r, (root(j - 1) + r) / 2 + 1));
        z.hi = static_cast<std::uint8_t>(j + 1 == n ? 127 : std::max(r, (r + root(j + 1)) / 2));
    }
}

}  // namespace

// A branch either falls through to `zones_changed` at the end or returns its answer at once, as
// the reading verbs do. An unknown verb answers an empty list.
std::vector<double> sampler_command(Sampler& s, std::string_view verb,
                                    std::span<const double> numbers, std::string_view text,
                                    const SamplerFiles& files) {
    const SampleLoader& loader = files.loader;
    Config& c = s.config();
    Answer out;
    if (verb == "add") {
        out = add_zone(s, text, loader);
        if (out[0] >= 0) fit_pitch(s, static_cast<std::size_t>(out[0]), files);
    } else if (verb == "add_lib") {
        out = add_library_zone(s, numbers, text, loader);
    } else if (verb == "merge") {
        out = merge_zone(s, numbers, text, loader);
    } else if (verb == "set") {
        out = set_field(s, numbers);
    } else if (verb == "zfx") {
        const std::size_t zone = zone_arg(numbers);
        return zone < c.zones.size() ? zone_fx_values(c.zones[zone].fx) : Answer{};
    } else if (verb == "env") {
        return envelope(c, numbers);
    } else if (verb == "drop_env") {
        c.env.clear();
        c.env_sustain.reset();
        c.env_loop.reset();
        c.fade = 0;
        return {1};
    } else if (verb == "count") {
        return {static_cast<double>(c.zones.size())};
    } else if (verb == "zones") {
        return zone_rows(s);
    } else if (verb == "peaks") {
        const auto slices =
            std::clamp<std::uint64_t>(whole_in(number_or(numbers, 1, 256), 2048), 8, 2048);
        return sampler_zone_peaks(s.samples(), zone_arg(numbers), slices);
    } else if (verb == "remove") {
        const std::size_t zone = zone_arg(numbers);
        if (zone >= c.zones.size()) return {0};
        // Goes through the sampler instead of erasing from `c.zones`, since the sample slots are
        // indexed by the same zone numbers.
        s.remove_zone(zone);
        out = {1};
    } else if (verb == "detect") {
        const std::size_t zone = zone_arg(numbers);
        // Has to come before `fit_pitch`, which indexes zones and slots without a check.
        if (zone >= c.zones.size()) return {-1};
        const auto fit = fit_pitch(s, zone, files);
        return fit ? Answer{fit->first, fit->second} : Answer{-1};
    } else if (verb == "autoloop") {
        out = autoloop(s, numbers, files);
    } else if (verb == "spread") {
        spread(c);
        out = {1};
    } else {
        return {};
    }
    s.zones_changed();
    return out;
}

std::vector<double> Sampler::command(std::string_view verb, std::span<const double> numbers,
                                     std::string_view text) {
    return sampler_command(*this, verb, numbers, text);
}

}  // namespace zunt::daw::dsp
