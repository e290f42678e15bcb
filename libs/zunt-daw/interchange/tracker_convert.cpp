// A project turned into a tracker module: the source tracks, the sample plan and the ladder that
// fits it into the format, the instruments and note maps, and the order of the whole conversion.
#include "interchange/tracker_convert.hpp"

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <compare>

#include "interchange/drum_names.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt::daw {
namespace {

// What a format can hold.
struct ExportProfile {
    std::string_view word;
    std::uint64_t max_samples;
    std::uint64_t max_instruments;
    std::uint64_t per_instrument;  // samples one instrument holds
    // MOD: a sample takes a slot of the file per octave move its keys need (plan_mod_samples).
    bool octave_slots;
};

ExportProfile profile_of(TrackerFormat format) {
    switch (format) {
        case TrackerFormat::Mod: return {"mod", kModSampleSlots, kModSampleSlots, 1, true};
        case TrackerFormat::S3m: return {"s3m", 99, 99, 1, false};
        case TrackerFormat::Xm: return {"xm", 2048, 128, 16, false};
        case TrackerFormat::It: return {"it", 99, 99, 120, false};
        case TrackerFormat::Mptm: return {"mptm", 240, 240, 120, false};
    }
    return {"mod", kModSampleSlots, kModSampleSlots, 1, true};
}

// A MOD's widest step between sampled pitches before one per track: each sample then plays at
// most 35 keys, the span of its three octaves, none far from the pitch it was recorded at.
constexpr std::uint32_t kModWidestStep = 35;

// The position of the root nearest to `key` among `roots` (the earlier on a tie).
std::size_t nearest_root(std::span<const std::uint8_t> roots, std::uint8_t key) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < roots.size(); ++i) {
        const int d = std::abs(int{roots[i]} - int{key}), b = std::abs(int{roots[best]} - int{key});
        if (d < b) best = i;
    }
    return best;
}

// The distinct keys of a melodic source's events that each of its note jobs plays.
std::vector<std::vector<std::uint8_t>> keys_per_job(const ExportSourceTrack& source,
                                                    std::span<const SampleJob> jobs) {
    std::vector<std::uint8_t> roots;
    for (const SampleJob& j : jobs) roots.push_back(j.key);
    std::vector<std::vector<std::uint8_t>> keys(jobs.size());
    if (roots.empty()) return keys;
    for (const std::uint8_t k : distinct_event_keys(source.events))
        keys[nearest_root(roots, k)].push_back(k);
    return keys;
}

bool by_start_then_key(const ExportEvent& a, const ExportEvent& b) {
    const auto order = std::strong_order(a.start, b.start);
    if (order != 0) return order < 0;
    return a.key < b.key;
}

// The notes of one note clip as song events, its loop unrolled.
void clip_events(const Clip& clip, const NoteList& notes, std::vector<ExportEvent>& out) {
    const double loop = clip.loop_length;
    std::uint64_t repeats = 1;
    const bool loops = loop >= 0.25 && clip.length > loop;
    if (loops) {
        const double n = std::ceil(clip.length / loop);
        repeats = n >= 4096 ? 4096 : n >= 1 ? static_cast<std::uint64_t>(n) : 0;
    }
    for (std::uint64_t r = 0; r < repeats; ++r) {
        const double offset = loops ? static_cast<double>(r) * loop : 0;
        const double window = loops ? std::min(loop, clip.length - offset) : clip.length;
        for (const Note& n : notes) {
            if (!(n.start < window) || n.key >= 120) continue;
            const double start = clip.start + offset + n.start;
            const double length = std::max(0.02, std::min(n.length, window - n.start));
            out.push_back({start, start + length, n.velocity, n.key});
        }
    }
}

std::optional<ExportSourceTrack> source_of(const Track& track, std::size_t position) {
    ExportSourceTrack s;
    s.name = track.name;
    s.track = position;
    s.pan = track.pan;
    if (track.kind == TrackKind::Audio) {
        for (const Clip& clip : track.clips)
            if (std::holds_alternative<AudioContent>(clip.content))
                s.clip_ranges.emplace_back(clip.start, clip.start + clip.length);
        if (s.clip_ranges.empty()) return std::nullopt;
        s.kind = ExportSourceKind::Audio;
        return s;
    }
    for (const Clip& clip : track.clips)
        if (const auto* notes = std::get_if<NoteContent>(&clip.content))
            clip_events(clip, notes->notes, s.events);
    std::stable_sort(s.events.begin(), s.events.end(), by_start_then_key);
    if (s.events.empty() || !track.instrument) return std::nullopt;
    s.gain = track.level;
    if (track.instrument_kind == "drums")
        s.kind = ExportSourceKind::Drums;
    else if (track.instrument_kind != "voice" && name_is_drum(track.name) &&
             distinct_event_keys(s.events).size() < 25)
        s.kind = ExportSourceKind::Drums;
    return s;
}

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

struct PlanCount {
    std::uint64_t samples = 0;
    std::uint64_t instruments = 0;
};

// Samples count as the file's: a MOD sample per octave move of each sample's keys, except where
// one pitch per track is the last resort and notes may fold.
PlanCount count_plan(std::span<const ExportSourceTrack> sources,
                     const std::vector<std::vector<SampleJob>>& plan, const ExportProfile& p,
                     std::uint32_t step) {
    PlanCount c;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const auto& jobs = plan[i];
        c.instruments += ceil_div(jobs.size(), p.per_instrument);
        if (!p.octave_slots || step == 255 || sources[i].kind != ExportSourceKind::Melodic) {
            c.samples += jobs.size();
            continue;
        }
        for (const auto& keys : keys_per_job(sources[i], jobs))
            c.samples += std::max<std::size_t>(mod_key_groups(keys).size(), 1);
    }
    return c;
}

// The plan for one setting of the knobs. Where each sample is an instrument of its own (MOD and
// S3M, whose cells name their sample), a melodic source samples only pitches its notes need: a
// sampled pitch that no key is nearest to (before or after the moves) is left out, and one that a
// single key is nearest to moves to that key, which then plays its own recording (its loudness
// and tuning); the others stay where XM and IT sample, so that one request renders them once.
std::vector<std::vector<SampleJob>> plan_for(std::span<const ExportSourceTrack> sources,
                                             const ExportProfile& profile, std::uint32_t step,
                                             DrumLimit drum_limit,
                                             const std::vector<bool>& left_out, double seg) {
    auto plan = plan_export_samples(sources, step, drum_limit, left_out, seg);
    if (profile.per_instrument != 1) return plan;
    const auto keep_played = [&](std::vector<SampleJob>& jobs, const ExportSourceTrack& source,
                                 bool move) {
        const auto keys = keys_per_job(source, jobs);
        std::size_t kept = 0;
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            if (keys[j].empty()) continue;
            jobs[kept] = jobs[j];
            if (move && keys[j].size() == 1) jobs[kept].key = keys[j][0];
            ++kept;
        }
        jobs.resize(kept);
    };
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (sources[i].kind != ExportSourceKind::Melodic) continue;
        keep_played(plan[i], sources[i], true);
        keep_played(plan[i], sources[i], false);
    }
    return plan;
}

// The knobs of the ladder and the plan they give.
struct Ladder {
    std::uint32_t step = 255;
    DrumLimit drum_limit;
    double seg = 4;
    std::vector<bool> left_out;
    std::vector<std::vector<SampleJob>> plan;
};

Ladder fit_plan(std::span<const ExportSourceTrack> sources, const ExportProfile& profile,
                const TrackerExportOptions& options, std::vector<std::string>& warnings) {
    Ladder l;
    l.step = options.roots;
    l.seg = options.seg;
    l.left_out.assign(sources.size(), false);
    double longest_range = 0;
    std::uint64_t most_drum_keys = 0;
    for (const ExportSourceTrack& s : sources) {
        for (const auto& [a, b] : s.clip_ranges) longest_range = std::max(longest_range, b - a);
        if (s.kind == ExportSourceKind::Drums)
            most_drum_keys = std::max<std::uint64_t>(most_drum_keys, distinct_event_keys(s.events).size());
    }
    l.plan = plan_for(sources, profile, l.step, l.drum_limit, l.left_out, l.seg);
    for (int round = 0; round < 64; ++round) {
        const PlanCount c = count_plan(sources, l.plan, profile, l.step);
        if (c.samples <= profile.max_samples && c.instruments <= profile.max_instruments) break;
        if (longest_range > l.seg && l.seg < 64) {
            l.seg *= 2;
        } else if (l.step < 12) {
            l.step = 12;
        } else if (profile.octave_slots && l.step < kModWidestStep) {
            l.step = kModWidestStep;
        } else if (l.step != 255) {
            l.step = 255;
        } else if (most_drum_keys > 0 && (!l.drum_limit || *l.drum_limit >= 5)) {
            // (Without a drum source there is no kit to thin.)
            l.drum_limit = l.drum_limit ? *l.drum_limit - 1
                                        : std::max<std::uint64_t>(most_drum_keys, 5) - 1;
        } else {
            std::size_t last = sources.size();
            while (last > 0 && l.left_out[last - 1]) --last;
            if (last == 0) break;
            l.left_out[last - 1] = true;
            warnings.push_back(fmt::format("left out \"{}\" ({} has no room for more samples)",
                                           sources[last - 1].name, profile.word));
        }
        l.plan = plan_for(sources, profile, l.step, l.drum_limit, l.left_out, l.seg);
    }
    return l;
}

void plan_warnings(const Ladder& l, std::span<const ExportSourceTrack> sources,
                   const ExportProfile& profile, const TrackerExportOptions& options,
                   std::vector<std::string>& warnings) {
    // Said only where a track has fewer sampled pitches for it (one of a single key has no less).
    const auto fewer_pitches = [&] {
        const auto asked =
            plan_for(sources, profile, options.roots, l.drum_limit, l.left_out, l.seg);
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (sources[i].kind == ExportSourceKind::Melodic && asked[i].size() > l.plan[i].size())
                return true;
        return false;
    };
    if (l.step != options.roots && fewer_pitches())
        warnings.push_back(l.step == 255
                               ? std::string("one sampled pitch per instrument (the format's limits)")
                               : fmt::format("a sample every {} semitones (the format's limits)", l.step));
    const bool audio = std::any_of(sources.begin(), sources.end(), [](const ExportSourceTrack& s) {
        return s.kind == ExportSourceKind::Audio;
    });
    if (l.seg != options.seg && audio)
        warnings.push_back(fmt::format("audio cut into {} beat segments (the format's limits)",
                                       format_decimal(l.seg)));
    if (l.drum_limit)
        warnings.push_back(fmt::format(
            "drum kits keep their {} most used sounds; the others play the nearest", *l.drum_limit));
}

std::uint16_t instrument_number(const ExportBuild& build) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(build.module.instruments.size(), 0xFFFF));
}

ExportInstrument new_instrument(std::string name, const ExportSourceTrack& source,
                                const ExportTrackState& state) {
    ExportInstrument inst;
    inst.name = std::move(name);
    inst.pan = std::clamp(source.pan, -1.0f, 1.0f);
    if (!(inst.pan == inst.pan)) inst.pan = 0;
    inst.release = static_cast<float>(std::clamp(state.release_tail, 0.02, 4.0));
    inst.release_curve = state.release_curve;
    return inst;
}

void add_audio_notes(ExportTrackState& state, std::size_t sample, std::uint16_t instrument,
                     std::uint8_t key) {
    for (const ExportSegment& seg : state.segments)
        if (seg.sample == sample) state.audio_notes.push_back({seg.start, seg.end, instrument, key});
}

std::uint64_t key_distance(std::uint8_t a, std::uint8_t b) {
    return a > b ? a - b : b - a;
}

// Every key of a melodic source to the instrument that holds the sample whose root is nearest to
// it (the earlier on a tie), at the same key.
void map_melodic_keys(ExportTrackState& state,
                      std::span<const std::pair<std::uint16_t, std::uint8_t>> roots) {
    if (roots.empty()) return;
    std::vector<std::uint8_t> keys;
    for (const auto& [instrument, key] : roots) keys.push_back(key);
    for (std::uint8_t k = 0; k < 120; ++k)
        state.note_map[k] = {roots[nearest_root(keys, k)].first, k};
}

// One instrument per sample (MOD and S3M).
void single_sample_instruments(ExportBuild& build, const ExportSourceTrack& source,
                               ExportTrackState& state) {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> roots;
    for (const auto& [sample, key] : state.samples) {
        ExportInstrument inst = new_instrument(build.module.samples[sample].name, source, state);
        std::fill(inst.note_map.begin(), inst.note_map.end(), sample);
        build.module.instruments.push_back(std::move(inst));
        const std::uint16_t number = instrument_number(build);
        switch (source.kind) {
            case ExportSourceKind::Melodic: roots.emplace_back(number, key); break;
            case ExportSourceKind::Drums: state.note_map[key] = {number, key}; break;
            case ExportSourceKind::Audio: add_audio_notes(state, sample, number, key); break;
        }
    }
    map_melodic_keys(state, roots);
}

// Groups of up to `per` samples, each one instrument (XM, IT and MPTM).
void grouped_instruments(ExportBuild& build, const ExportSourceTrack& source,
                         ExportTrackState& state, std::uint64_t per) {
    const std::size_t count = state.samples.size();
    const std::uint64_t groups = ceil_div(count, per);
    // For a melodic source: the instrument and root of each sample, to send every key to the
    // instrument that holds the sample nearest to it.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> roots;
    for (std::uint64_t g = 0; g < groups; ++g) {
        const std::size_t from = g * per, to = std::min<std::size_t>(count, from + per);
        ExportInstrument inst = new_instrument(
            groups > 1 ? fmt::format("{} {}", source.name, g + 1) : source.name, source, state);
        if (source.kind == ExportSourceKind::Melodic) {
            for (std::uint8_t k = 0; k < 120; ++k) {
                std::size_t best = from;
                for (std::size_t i = from + 1; i < to; ++i)
                    if (key_distance(state.samples[i].second, k) <
                        key_distance(state.samples[best].second, k))
                        best = i;
                inst.note_map[k] = state.samples[best].first;
            }
        } else {
            for (std::size_t i = from; i < to; ++i)
                if (state.samples[i].second < 120)
                    inst.note_map[state.samples[i].second] = state.samples[i].first;
        }
        build.module.instruments.push_back(std::move(inst));
        const std::uint16_t number = instrument_number(build);
        for (std::size_t i = from; i < to; ++i) {
            const auto [sample, key] = state.samples[i];
            switch (source.kind) {
                case ExportSourceKind::Melodic: roots.emplace_back(number, key); break;
                case ExportSourceKind::Drums: state.note_map[key] = {number, key}; break;
                case ExportSourceKind::Audio: add_audio_notes(state, sample, number, key); break;
            }
        }
    }
    map_melodic_keys(state, roots);
}

// Each unmapped key of a drum source plays the nearest kept sound (the lower one on a tie).
void drum_fallback(const ExportSourceTrack& source, ExportTrackState& state) {
    if (state.note_map.empty()) return;
    const auto kept = state.note_map;
    for (const std::uint8_t key : distinct_event_keys(source.events)) {
        if (kept.contains(key)) continue;
        auto best = kept.begin();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (key_distance(it->first, key) < key_distance(best->first, key)) best = it;
        state.note_map[key] = best->second;
    }
}

void build_instruments(ExportBuild& build, const ExportSourceTrack& source,
                       ExportTrackState& state, const ExportProfile& profile) {
    if (state.samples.empty()) return;
    if (profile.per_instrument == 1)
        single_sample_instruments(build, source, state);
    else
        grouped_instruments(build, source, state, profile.per_instrument);
    if (source.kind == ExportSourceKind::Drums) drum_fallback(source, state);
}

// Renders every note the plan asks for that the cache does not hold yet: each source on its own
// instrument, so sources render side by side; the audio tracks first, one at a time, since each
// of them runs the whole engine.
void render_ahead(ExportRenderContext& context, std::span<const ExportSourceTrack> sources,
                  const std::vector<std::vector<SampleJob>>& plan) {
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i].kind == ExportSourceKind::Audio && !plan[i].empty())
            export_track_render(context, sources[i].track);
    std::vector<std::size_t> work;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].kind == ExportSourceKind::Audio || plan[i].empty()) continue;
        const bool measured = context.loudness.contains(sources[i].track);
        if (!measured || std::any_of(plan[i].begin(), plan[i].end(), [&](const SampleJob& job) {
                return !context.notes.contains({sources[i].track, job.key});
            }))
            work.push_back(i);
    }
    if (work.size() < 2) return;  // the conversion renders a lone source itself
    std::vector<std::vector<std::pair<std::uint8_t, RenderedNote>>> made(work.size());
    std::vector<std::optional<VelocityLoudness>> loudness(work.size());
    tbb::parallel_for(std::size_t{0}, work.size(), [&](std::size_t w) {
        // Tasks only read the caches; they are written after all of them. Each source renders
        // in the order the conversion would: its notes, then its loudness.
        const ExportSourceTrack& source = sources[work[w]];
        for (const SampleJob& job : plan[work[w]]) {
            if (context.notes.contains({source.track, job.key})) continue;
            if (auto r = export_note_render(*context.engine, context.rate, source, job.key))
                made[w].emplace_back(job.key, std::move(*r));
        }
        if (!context.loudness.contains(source.track))
            loudness[w] = export_velocity_loudness(*context.engine, context.rate, source);
    });
    for (std::size_t w = 0; w < work.size(); ++w) {
        for (auto& [key, note] : made[w])
            context.notes[{sources[work[w]].track, key}] = std::move(note);
        if (loudness[w]) context.loudness[sources[work[w]].track] = *loudness[w];
    }
}

// The song's events and audio ranges that start past the rows the format holds are dropped and
// audio ranges end at its last row; the answer is whether anything was cut.
bool cut_song(std::vector<ExportSourceTrack>& sources, std::uint64_t limit, std::uint32_t rpb) {
    const double last_beat = static_cast<double>(limit - 1) / rpb;
    bool cut = false;
    for (ExportSourceTrack& s : sources) {
        const std::size_t n = s.events.size();
        std::erase_if(s.events, [&](const ExportEvent& e) { return export_row(e.start, rpb) >= limit; });
        cut = cut || s.events.size() != n;
        const std::size_t m = s.clip_ranges.size();
        std::erase_if(s.clip_ranges, [&](const auto& r) { return export_row(r.first, rpb) >= limit; });
        cut = cut || s.clip_ranges.size() != m;
        for (auto& r : s.clip_ranges)
            if (!(r.second <= last_beat)) {
                r.second = last_beat;
                cut = true;
            }
    }
    return cut;
}

double song_end_of(std::span<const ExportSourceTrack> sources) {
    double end = 0;
    for (const ExportSourceTrack& s : sources) {
        for (const ExportEvent& e : s.events) end = std::max(end, e.end);
        for (const auto& r : s.clip_ranges) end = std::max(end, r.second);
    }
    return end;
}

// Leaves out sources from the last while an S3M's sample data would pass what its pointers reach
// (the front of the file, at most 1 MiB, counted whole).
void fit_s3m_samples(ExportBuild& build, std::span<const ExportSourceTrack> sources,
                     std::vector<ExportTrackState>& states, std::vector<std::string>& warnings) {
    const auto bytes = [&] {
        std::uint64_t sum = kS3mFrontLimit;
        for (const auto& f : build.frames) sum += 16 + 2 * std::uint64_t{f.size()};
        return sum;
    };
    for (std::size_t i = sources.size(); i > 0 && bytes() > kS3mFileLimit; --i) {
        ExportTrackState& state = states[i - 1];
        if (state.samples.empty()) continue;
        std::size_t first = build.frames.size();
        for (const auto& s : state.samples) first = std::min(first, s.first);
        build.frames.resize(first);
        build.module.samples.resize(first);
        build.module.instruments.resize(first);  // one instrument per sample in S3M
        state = ExportTrackState{};
        warnings.push_back(fmt::format("left out \"{}\" (s3m has no room for more samples)",
                                       sources[i - 1].name));
    }
}

// Cuts whole patterns off an S3M until its header and patterns fit the first 1 MiB; the rows kept.
std::uint64_t s3m_front_rows(const TrackerExportModule& m) {
    TrackerExportModule probe;
    probe.channels = m.channels;
    probe.instruments = m.instruments;
    probe.samples.resize(m.samples.size());
    const auto fits = [&](std::uint64_t patterns) {
        const std::uint64_t rows = std::min<std::uint64_t>(patterns * 64, m.rows.size());
        probe.rows.assign(m.rows.begin(), m.rows.begin() + static_cast<std::ptrdiff_t>(rows));
        return s3m_sizes(probe).front <= kS3mFrontLimit;
    };
    const std::uint64_t all = ceil_div(m.rows.size(), 64);
    if (fits(all)) return m.rows.size();
    std::uint64_t lo = 0, hi = all;  // lo fits, hi does not
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return std::max<std::uint64_t>(lo * 64, 1);
}

// How far below the song a module plays when its samples would need more than the format's
// loudest, with its channels (a shortfall under kExportLevelShortfall goes unsaid).
std::optional<std::string> level_warning(const TrackerExportModule& m, TrackerFormat format) {
    const double loudest = export_full_scale_level(format, m.channels);
    if (!(loudest > 0) || !(m.level > loudest)) return std::nullopt;
    const bool sounds = std::any_of(m.samples.begin(), m.samples.end(), [](const ExportSample& s) {
        return std::any_of(s.data.begin(), s.data.end(), [](std::int16_t f) { return f != 0; });
    });
    if (!sounds) return std::nullopt;
    const double shortfall = 20 * std::log10(m.level / loudest);
    if (!(shortfall >= kExportLevelShortfall)) return std::nullopt;
    return fmt::format("plays {:.1f} dB below the song (the format's loudest)", shortfall);
}

}  // namespace

std::string_view export_format_word(TrackerFormat format) {
    return profile_of(format).word;
}

std::uint64_t export_row_limit(TrackerFormat format) {
    return export_pattern_limit(format) * 64;
}

std::vector<std::uint8_t> distinct_event_keys(std::span<const ExportEvent> events) {
    bool seen[256] = {};
    for (const ExportEvent& e : events) seen[e.key] = true;
    std::vector<std::uint8_t> keys;
    for (int k = 0; k < 256; ++k)
        if (seen[k]) keys.push_back(static_cast<std::uint8_t>(k));
    return keys;
}

std::vector<ExportSourceTrack> collect_export_sources(const Project& project) {
    const bool any_solo = std::any_of(project.tracks.begin(), project.tracks.end(),
                                      [](const Track& t) { return t.solo; });
    std::vector<ExportSourceTrack> sources;
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const Track& t = project.tracks[i];
        if (t.muted || (any_solo && !t.solo) || t.clips.empty()) continue;
        if (auto s = source_of(t, i)) sources.push_back(std::move(*s));
    }
    return sources;
}

std::vector<std::vector<SampleJob>> plan_export_samples(std::span<const ExportSourceTrack> sources,
                                                        std::uint32_t step, DrumLimit drum_limit,
                                                        const std::vector<bool>& left_out,
                                                        double seg) {
    std::vector<std::vector<SampleJob>> plan(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i < left_out.size() && left_out[i]) continue;
        const ExportSourceTrack& s = sources[i];
        auto& jobs = plan[i];
        const auto note_job = [&](std::uint8_t key) {
            jobs.push_back({SampleJob::Kind::Note, key, i, 0, 0});
        };
        switch (s.kind) {
            case ExportSourceKind::Melodic: {
                const std::vector<std::uint8_t> k = distinct_event_keys(s.events);
                if (k.empty()) break;
                const std::uint32_t first = k.front(), last = k.back();
                if (step > 47 || last - first < step) {
                    note_job(k[k.size() / 2]);
                    break;
                }
                for (std::uint32_t at = first; at <= last; at += step)
                    note_job(static_cast<std::uint8_t>(std::min<std::uint32_t>(at + step / 2, 119)));
                break;
            }
            case ExportSourceKind::Drums: {
                std::uint64_t counts[256] = {};
                for (const ExportEvent& e : s.events) ++counts[e.key];
                std::vector<std::uint8_t> keys = distinct_event_keys(s.events);
                std::stable_sort(keys.begin(), keys.end(), [&](std::uint8_t a, std::uint8_t b) {
                    return counts[a] > counts[b];
                });
                const std::uint64_t keep =
                    drum_limit ? std::max<std::uint64_t>(*drum_limit, 1) : keys.size();
                if (keys.size() > keep) keys.resize(keep);
                std::sort(keys.begin(), keys.end());
                for (std::uint8_t key : keys) note_job(key);
                break;
            }
            case ExportSourceKind::Audio:
                for (const auto& [a, b] : s.clip_ranges)
                    for (std::uint64_t n = 0;; ++n) {
                        const double p = a + static_cast<double>(n) * seg;
                        if (!(p < b - 0.000001)) break;
                        jobs.push_back({SampleJob::Kind::Segment, 0, i, p, std::min(p + seg, b)});
                    }
                break;
        }
    }
    return plan;
}

TrackerExportModule project_to_tracker_module(ExportRenderContext& context, TrackerFormat format,
                                              const TrackerExportOptions& options) {
    const ExportProfile profile = profile_of(format);
    const Project& project = context.engine->project;
    std::vector<ExportSourceTrack> sources = collect_export_sources(project);
    ExportBuild build;
    TrackerExportModule& m = build.module;
    m.name = options.title.empty() ? project.name : options.title;
    const double bpm = project.bpm;
    const std::vector<TempoPoint> tempo_map = project.tempo_map;
    const std::uint32_t rpb = options.rpb == 0 ? 4 : options.rpb;
    const std::uint64_t row_limit = export_row_limit(format);
    context.render_end = static_cast<double>(export_row_limit(TrackerFormat::Xm)) / rpb;
    bool song_cut = cut_song(sources, row_limit, rpb);
    const double song_end = song_end_of(sources);

    Ladder ladder = fit_plan(sources, profile, options, m.warnings);
    plan_warnings(ladder, sources, profile, options, m.warnings);

    render_ahead(context, sources, ladder.plan);
    std::vector<ExportTrackState> states(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const ExportSourceTrack& s = sources[i];
        ExportTrackState& state = states[i];
        for (const SampleJob& job : ladder.plan[i]) {
            if (job.kind == SampleJob::Kind::Note) {
                if (auto sample = render_export_note(context, build, s, state, job.key, format))
                    state.samples.emplace_back(*sample, job.key);
            } else {
                render_export_segment(context, build, s, state, job.start, job.end);
            }
        }
        if (s.kind != ExportSourceKind::Audio && !ladder.plan[i].empty()) {
            state.loudness = export_source_loudness(context, s);
            export_release_at_velocity(state.release_curve, state.loudness.release_fall);
        }
        if (s.kind == ExportSourceKind::Audio) {
            std::vector<std::size_t> distinct;
            for (const ExportSegment& seg : state.segments) distinct.push_back(seg.sample);
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            for (std::size_t n = 0; n < distinct.size(); ++n) {
                const std::uint8_t key = profile.per_instrument == 1 ? 60
                                         : format == TrackerFormat::Xm
                                             ? static_cast<std::uint8_t>(24 + n % 16)
                                             : static_cast<std::uint8_t>(24 + n % 96);
                m.samples[distinct[n]].root_key = key;
                state.samples.emplace_back(distinct[n], key);
            }
        }
        build_instruments(build, s, state, profile);
        if (const double below = state.fold.shortfall();
            !state.samples.empty() && below >= kExportLevelShortfall)
            m.warnings.push_back(fmt::format(
                "\"{}\" plays {:.1f} dB below the song (folded to mono)", s.name, below));
    }
    if (format == TrackerFormat::S3m) fit_s3m_samples(build, sources, states, m.warnings);
    normalise_export_samples(build);
    // The samples were recorded before the master level, which the song's every sound passes.
    if (std::isfinite(project.master_level) && project.master_level >= 0)
        m.level *= project.master_level;

    const double wanted_rows = std::ceil(song_end * rpb) + 1;
    // A cut song keeps all the rows the format holds.
    std::uint64_t rows = row_limit;
    if (!(wanted_rows <= static_cast<double>(row_limit))) song_cut = true;
    if (!song_cut) rows = static_cast<std::uint64_t>(std::max(wanted_rows, 1.0));
    const std::uint64_t song_rows = rows;
    // The last notes' releases ring on in empty rows, as far as the format's rows reach.
    rows = std::clamp(export_sound_rows(m, sources, states, project, format, rpb), rows, row_limit);
    std::size_t grid_warnings = m.warnings.size();
    place_export_notes(m, sources, states, rows, format, rpb);
    // Before the channels count toward the level and an S3M's size.
    reserve_export_tempo_cells(m, bpm, tempo_map, rpb, format);
    if (auto line = level_warning(m, format))
        m.warnings.insert(m.warnings.begin() + static_cast<std::ptrdiff_t>(grid_warnings++),
                          std::move(*line));
    if (format == TrackerFormat::Mod)
        if (const std::uint64_t moved = plan_mod_samples(m).moved_notes; moved != 0)
            m.warnings.push_back(fmt::format("{} notes moved by octaves", moved));
    if (format == TrackerFormat::S3m) {
        const std::uint64_t kept = s3m_front_rows(m);
        if (kept < m.rows.size()) {
            m.rows.resize(kept);
            rows = kept;
            song_cut = song_cut || kept < song_rows;
        }
    }
    if (song_cut)
        m.warnings.insert(m.warnings.begin() + static_cast<std::ptrdiff_t>(grid_warnings),
                          fmt::format("song cut at bar {} (the format's limits)",
                                      rows / (std::uint64_t{rpb} * 4) + 1));
    set_export_tempo(m, bpm, tempo_map, rpb, format);
    m.rows_per_beat = rpb;
    return m;
}

}  // namespace zunt::daw
