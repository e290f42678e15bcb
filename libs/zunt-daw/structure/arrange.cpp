// The section finder. Bars are scored by how many tracks play, how many notes and drum hits start
// and whether kicks sound; boundaries fall on even bars where the smoothed score, the track count
// or the presence of drums changes, and at least every eight bars. Roles follow from each
// section's energy against the song's peak and its neighbours.
#include "arrange.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {
namespace {

// Adds one note start at `beat` to the bars.
void count_start(std::vector<BarActivity>& bars, std::vector<std::uint8_t>& marked, bool drums,
                 double beat, std::uint8_t key) {
    // Rounding down, not toward zero, sends beat -0.5 to bar -1, which is dropped, where a plain
    // cast would count it in bar 0. A NaN beat counts in bar 0.
    const double b = std::isnan(beat) ? 0.0 : std::floor(beat / 4.0);
    // The range is checked while the value is still a double, because converting one that does not
    // fit the integer type is undefined.
    if (b < 0 || b >= static_cast<double>(bars.size())) return;
    const auto bar = static_cast<std::size_t>(b);
    BarActivity& a = bars[bar];
    if (drums) {
        ++a.drum_hits;
        if (key == 35 || key == 36) ++a.kicks;
        // The beat within the bar decides: a crash at beat 16.5 is 0.5 into bar 4 and counts, one
        // at beat 17 does not.
        if ((key == 49 || key == 57) && beat - 4.0 * static_cast<double>(bar) < 1.0) a.crash = true;
    } else {
        ++a.notes;
        // A flag, not a count: however many notes a track starts in the bar, bar_activity adds the
        // track once.
        marked[bar] = 1;
    }
}

void count_clip(std::vector<BarActivity>& bars, std::vector<std::uint8_t>& marked, bool drums,
                const Clip& clip) {
    const auto* content = std::get_if<NoteContent>(&clip.content);
    if (!content) return;
    const double a = clip.length;
    // A loop shorter than a quarter beat, or not shorter than the clip, is treated as no loop. The
    // lower limit also guarantees that the unrolling below moves forward.
    const double loop = clip.loop_length >= 0.25 && clip.loop_length < a ? clip.loop_length : 0;
    const double song_end = 4.0 * static_cast<double>(bars.size());
    for (const Note& n : content->notes.list()) {
        if (!(n.start < a)) continue;
        if (loop == 0) {
            count_start(bars, marked, drums, clip.start + n.start, n.key);
            continue;
        }
        // A looping clip repeats only what lies before the loop point, so notes at or after it are
        // never heard and do not count.
        if (!(n.start < loop)) continue;
        for (std::uint64_t k = 0;; ++k) {
            // Each repeat is computed from k instead of being added to the last one, so rounding
            // errors do not pile up over many repeats.
            const double s = n.start + static_cast<double>(k) * loop;
            // Repeats past the last bar count for nothing.
            if (!(s < a) || !(clip.start + s < song_end)) break;
            count_start(bars, marked, drums, clip.start + s, n.key);
        }
    }
}

// The weights add up to 1, so the busiest possible bar scores 1. A bar at the song's maximum of
// tracks and notes but without drums scores 0.35 + 0.25 = 0.6. The three maxima must not be zero;
// arrange_sections raises them to 1.
double energy_of(const BarActivity& a, double most_tracks, double most_notes, double most_hits) {
    return 0.35 * static_cast<double>(a.tracks) / most_tracks +
           0.25 * static_cast<double>(a.notes) / most_notes +
           0.25 * static_cast<double>(a.drum_hits) / most_hits + (a.kicks > 0 ? 0.15 : 0.0);
}

// Returns the first bar of each section, ascending and starting with 0. Cuts are at least four
// bars apart, so a change too close to the last cut is passed over.
std::vector<std::uint64_t> boundaries_of(const std::vector<BarActivity>& bars,
                                         const std::vector<double>& smooth) {
    const std::size_t n = bars.size();
    std::vector<std::uint64_t> cuts = {0};
    for (std::size_t k = 1; k < n; ++k) {
        const BarActivity& now = bars[k];
        const BarActivity& before = bars[k - 1];
        // The counts are unsigned, so the smaller is taken from the larger to keep the difference
        // from wrapping.
        const std::uint64_t spread =
            now.tracks > before.tracks ? now.tracks - before.tracks : before.tracks - now.tracks;
        const bool change = std::abs(smooth[k] - smooth[k - 1]) > 0.14 || spread > 1 ||
                            ((now.drum_hits > 0) != (before.drum_hits > 0));
        // A cut placed at k + 1 is reached by the very next step, so `last` is never above k and
        // the unsigned k - last cannot wrap.
        const std::uint64_t last = cuts.back();
        if (k % 8 == 0) {
            // On multiples of eight a cut needs no change once eight bars have passed since the
            // last one. With a cut at 6, bar 8 gets none and an unchanging song is next cut at 16.
            if ((change || k - last >= 8) && k - last >= 4) cuts.push_back(k);
        } else if (k % 2 == 0) {
            if (change && k - last >= 4) cuts.push_back(k);
        } else if (change && k - last >= 4 && k + 1 < n && cuts.back() != k + 1) {
            // A change on an odd bar is cut one bar later, to stay on even bars: a change at bar 5
            // cuts at 6.
            cuts.push_back(k + 1);
        }
    }
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// The tests run from the most specific to the fallback, and their order decides where several
// hold. `peak_seen` carries over between calls, so sections must be passed in song order. The
// words returned are literals, so the views stay valid.
std::string_view role_of(const std::vector<ArrangedSection>& sections, std::size_t i,
                         const std::vector<double>& smooth, const std::vector<BarActivity>& bars,
                         double peak, bool four_floor, bool& peak_seen) {
    const ArrangedSection& s = sections[i];
    if (sections.size() == 1) return "main";
    const bool last = i + 1 == sections.size();
    const double e = s.energy;
    const double before = i > 0 ? sections[i - 1].energy : 0.0;
    const double after = last ? 0.0 : sections[i + 1].energy;
    std::uint64_t drum_bars = 0;
    for (std::uint64_t b = s.start; b < s.end; ++b) drum_bars += bars[b].drum_hits > 0 ? 1 : 0;
    const double share = static_cast<double>(drum_bars) / static_cast<double>(s.end - s.start);
    // A quiet opening is an intro at once; one between 0.6 and 0.82 of the peak only if fewer than
    // half of its bars have drums.
    if (i == 0 && e < 0.82 * peak && (e < 0.6 * peak || share < 0.5)) return "intro";
    if (last && e < 0.6 * peak) return "outro";
    // Asked before the loudness test below, so a section that climbs into a loud one is a build
    // even when its own mean is already near the peak.
    if (!last && s.end - s.start >= 2 && smooth[s.end - 1] - smooth[s.start] > 0.2 &&
        after >= 0.78 * peak)
        return "build";
    if (e >= 0.82 * peak) {
        peak_seen = true;
        return four_floor ? "drop" : "chorus";
    }
    // Only a quiet stretch after a loud section and before another one qualifies; the share of
    // bars with drums then picks the word.
    if (peak_seen && e < 0.55 * peak && after >= 0.7 * peak)
        return share < 0.4 ? "breakdown" : "bridge";
    if (!last && i > 0 && e < 0.45 * peak && before >= 0.7 * peak) return "breakdown";
    return last ? "outro" : "verse";
}

// Looks for fills only in bars that end a phrase, measured against the section's own median of
// drum hits. The section must hold at least one bar.
void mark_fills(const std::vector<BarActivity>& bars, const ArrangedSection& s, bool first,
                std::vector<FillMark>& fills) {
    std::vector<std::uint64_t> hits;
    hits.reserve(s.end - s.start);
    for (std::uint64_t b = s.start; b < s.end; ++b) hits.push_back(bars[b].drum_hits);
    std::ranges::sort(hits);
    // For an even count this is the upper of the two middle values. The minimum of 1 keeps the
    // thresholds above zero in sections with hardly any drums.
    const double median = std::max(1.0, static_cast<double>(hits[hits.size() / 2]));
    // Starts one bar in, so a section's opening bar is never a fill.
    for (std::uint64_t b = s.start + 1; b < s.end; ++b) {
        // Phrases of four bars are counted from the start of the song, not of the section; a
        // section's last bar counts as a phrase end too.
        if ((b + 1) % 4 != 0 && b + 1 != s.end) continue;
        if (first && b < 2) continue;
        const auto h = static_cast<double>(bars[b].drum_hits);
        // With a median of 4 the limit is 6.4, so 7 hits are needed. The fixed 6 keeps sparse
        // sections from showing a fill for a few extra hits.
        const bool busy = h >= 1.6 * median && h >= 6;
        // A crash on the next bar lowers the demand: with a median of 4, 5 hits pass the limit of
        // 4.8.
        const bool into_crash = b + 1 < bars.size() && bars[b + 1].crash && h >= 1.2 * median;
        if (busy || into_crash) fills.push_back({b, b + 1});
    }
}

constexpr std::string_view kBlanks = " \t\n\r\f\v";

std::string_view trim_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Only A to Z are folded; other bytes, such as those of accented letters, must match exactly.
bool same_ascii_folded(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        return lower(x) == lower(y);
    });
}

}  // namespace

std::optional<std::size_t> section_index_at(std::span<const NamedSpan> spans, double beat) {
    constexpr double kEdge = 0.000001;
    // Both ends move by the same amount, so spans that touch neither overlap nor leave a gap at
    // their shared beat.
    const auto held = std::ranges::find_if(
        spans, [&](const NamedSpan& s) { return s.start - kEdge <= beat && beat < s.end - kEdge; });
    if (held == spans.end()) return std::nullopt;
    return static_cast<std::size_t>(held - spans.begin());
}

namespace {

// The name of span `held`: capitalised, numbered when its name occurs in two spans or more.
std::string section_name_of(std::span<const NamedSpan> spans, std::size_t held) {
    std::size_t total = 0, upto = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Names are compared as stored, before capitalising, so "chorus" and "Chorus" are numbered
        // apart.
        if (spans[i].name != spans[held].name) continue;
        ++total;
        if (i <= held) ++upto;
    }
    std::string name = capitalize_first(spans[held].name);
    if (total < 2) return name;
    return name + " " + std::to_string(upto);
}

}  // namespace

std::vector<std::string> section_names(std::span<const NamedSpan> spans) {
    std::vector<std::string> names;
    names.reserve(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) names.push_back(section_name_of(spans, i));
    return names;
}

std::optional<std::string> section_name_at(std::span<const NamedSpan> spans, double beat) {
    const std::optional<std::size_t> held = section_index_at(spans, beat);
    if (!held) return std::nullopt;
    return section_name_of(spans, *held);
}

// The order matters: the "_Track " ending is looked for before underscores become blanks, and the
// repeat in brackets is judged last, on the cleaned text.
std::string track_name_clean(std::string_view name) {
    std::string_view text = trim_blanks(name);
    if (const std::size_t at = text.find("_Track "); at != std::string_view::npos)
        text = text.substr(0, at);
    // Cut only when digits alone follow, so "Lead Track 1b" keeps its whole name. The 7 below is
    // the length of " Track ".
    if (const std::size_t at = text.rfind(" Track "); at != std::string_view::npos) {
        const std::string_view tail = text.substr(at + 7);
        if (std::ranges::all_of(tail, [](char c) { return c >= '0' && c <= '9'; }))
            text = text.substr(0, at);
    }
    std::string spaced(text);
    std::ranges::replace(spaced, '_', ' ');
    // Trimmed a second time because underscores at either end have just become blanks.
    std::string cleaned(trim_blanks(spaced));
    const std::size_t open = cleaned.rfind(" (");
    if (!cleaned.empty() && cleaned.back() == ')' && open != std::string::npos) {
        const std::string_view view = cleaned;
        const std::string_view before = trim_blanks(view.substr(0, open));
        // Leaves out " (" in front and ")" behind: in "Kick (kick)" open is 4 and the size 11, so
        // 4 characters from position 6 remain.
        const std::string_view inside = trim_blanks(view.substr(open + 2, view.size() - open - 3));
        if (same_ascii_folded(before, inside)) return std::string(before);
    }
    return cleaned;
}

std::string capitalize_first(std::string_view text) {
    if (text.empty()) return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    // The number of bytes in the first UTF-8 character, read from its lead byte: 0xC3 shifted
    // right by 5 is 6, so two bytes. A byte that cannot lead a character is taken alone.
    std::size_t width = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 1;
    width = std::min(width, text.size());
    // The upper case can be longer than the original, as "ß" becomes "SS", so the text is put
    // together anew.
    return unicode_upper(text.substr(0, width)) + std::string(text.substr(width));
}

std::vector<BarActivity> bar_activity(std::span<const Track> tracks) {
    double end = 0;
    for (const Track& t : tracks)
        for (const Clip& c : t.clips) end = std::max(end, c.start + c.length);
    // A bar begun counts whole: a latest clip end at beat 17 gives 5 bars. Audio clips lengthen
    // the song here although their tracks are skipped below.
    const double count = std::ceil(end / 4.0);
    if (!(count > 0)) return {};
    // Limited while still a double, so a huge clip end cannot overflow the conversion.
    const auto n = static_cast<std::size_t>(std::min(count, static_cast<double>(kMostArrangeBars)));
    std::vector<BarActivity> bars(n);
    std::vector<std::uint8_t> marked(n);
    for (const Track& t : tracks) {
        if (t.kind == TrackKind::Audio) continue;
        const bool drums = t.instrument_kind == "drums";
        for (const Clip& c : t.clips) count_clip(bars, marked, drums, c);
        if (drums) continue;
        // Adds this track's flags to the bars and clears them, since the next track reuses the
        // same array.
        for (std::size_t b = 0; b < n; ++b) {
            bars[b].tracks += marked[b];
            marked[b] = 0;
        }
    }
    return bars;
}

Arrangement arrange_sections(const std::vector<BarActivity>& bars) {
    Arrangement out;
    const std::size_t n = bars.size();
    if (n == 0) return out;
    double most_tracks = 0, most_notes = 0, most_hits = 0;
    std::uint64_t drum_bars = 0, floor_bars = 0;
    for (const BarActivity& a : bars) {
        most_tracks = std::max(most_tracks, static_cast<double>(a.tracks));
        most_notes = std::max(most_notes, static_cast<double>(a.notes));
        most_hits = std::max(most_hits, static_cast<double>(a.drum_hits));
        if (a.drum_hits > 0) {
            ++drum_bars;
            if (a.kicks >= 4) ++floor_bars;
        }
    }
    // A song without notes or without drums has a maximum of 0; dividing by 1 instead makes that
    // part of the energy 0 rather than NaN.
    if (most_tracks == 0) most_tracks = 1;
    if (most_notes == 0) most_notes = 1;
    if (most_hits == 0) most_hits = 1;
    std::vector<double> energy(n), smooth(n);
    for (std::size_t i = 0; i < n; ++i)
        energy[i] = energy_of(bars[i], most_tracks, most_notes, most_hits);
    for (std::size_t i = 0; i < n; ++i) {
        // The mean covers the bar and its neighbours, so the first and last bars average two
        // values and a single bar only itself.
        const std::size_t lo = i > 0 ? i - 1 : 0;
        const std::size_t hi = std::min(i + 1, n - 1);
        double sum = 0;
        for (std::size_t j = lo; j <= hi; ++j) sum += energy[j];
        smooth[i] = sum / static_cast<double>(hi - lo + 1);
    }

    const std::vector<std::uint64_t> cuts = boundaries_of(bars, smooth);
    for (std::size_t c = 0; c < cuts.size(); ++c) {
        ArrangedSection s;
        s.start = cuts[c];
        s.end = c + 1 < cuts.size() ? cuts[c + 1] : n;
        double sum = 0;
        for (std::uint64_t b = s.start; b < s.end; ++b) sum += energy[b];
        s.energy = sum / static_cast<double>(s.end - s.start);
        out.sections.push_back(s);
    }
    auto& sections = out.sections;
    // A last section under four bars joins the one before: 11 bars are cut at 8, and the 3 left
    // over go back. This must happen before the roles, which depend on the neighbours and the
    // number of sections.
    if (sections.size() >= 2 && sections.back().end - sections.back().start < 4) {
        sections[sections.size() - 2].end = sections.back().end;
        sections.pop_back();
    }

    // Starts just above zero, so a song of silent bars does not have every section pass as being
    // at the peak.
    double peak = 0.000001;
    for (const ArrangedSection& s : sections) peak = std::max(peak, s.energy);
    // Exactly 60 % of the drum bars qualifies: compared in whole numbers.
    const bool four_floor = drum_bars > 0 && floor_bars * 5 >= drum_bars * 3;
    bool peak_seen = false;
    for (std::size_t i = 0; i < sections.size(); ++i)
        sections[i].role = role_of(sections, i, smooth, bars, peak, four_floor, peak_seen);
    for (std::size_t i = 0; i < sections.size(); ++i)
        mark_fills(bars, sections[i], i == 0, out.fills);
    return out;
}

std::vector<ClipLabel> melodic_clip_labels(const std::vector<Track>& tracks) {
    std::vector<ClipLabel> labels;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const Track& track = tracks[t];
        // The track's kind decides first: an audio track is left out even if one of its clips
        // holds notes.
        if (track.kind == TrackKind::Audio || track.instrument_kind == "drums") continue;
        for (std::size_t c = 0; c < track.clips.size(); ++c)
            if (std::holds_alternative<NoteContent>(track.clips[c].content))
                labels.push_back({t, c, track.name + " / " + track.clips[c].name});
    }
    return labels;
}

}  // namespace zunt::daw
