// The vocal editor's model, texts, analysis and render: see vocal_edit.hpp.
#include "vocal/vocal_edit.hpp"

#include "zunt/common/format_to.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <iterator>
#include <limits>
#include <numbers>

#include "zunt/common/audio_limit.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt::daw {
namespace {

// Seconds; vocal_edit_normalise keeps every note at least this long.
constexpr double kMinNoteLength = 0.03;

// A total order even when a start is NaN, which a plain `<` would not give and the sorts need.
bool ved_before(const VocalEditNote& a, const VocalEditNote& b) {
    return std::strong_order(a.start, b.start) < 0;
}

// The nearest integer, halves away from zero, saturating; NaN gives 0.
std::int64_t ved_round(double x) {
    if (std::isnan(x)) return 0;
    // The limits lie inside the 64-bit range (about 9.22e18), so the cast is defined.
    return static_cast<std::int64_t>(std::clamp(std::round(x), -9.0e18, 9.0e18));
}

// floor(x) as an index: negative and NaN give 0.
std::size_t ved_floor_index(double x) {
    // 1.8e19 is just below 2^64, which keeps the cast defined for a 64-bit size_t.
    return x > 0 ? static_cast<std::size_t>(std::min(std::floor(x), 1.8e19)) : 0;
}

std::uint64_t ved_unsigned(double x) {
    if (!(x > 0)) return 0;
    // The literal rounds to 2^64 as a double, so whatever gets past this test fits the cast.
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

// Cuts towards zero and saturates before the cast, which would be undefined for a value out of
// range.
std::int32_t ved_int32(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0));
}

std::string_view ved_trim(std::string_view s) {
    constexpr std::string_view kBlank = " \t\n\r\f\v";
    const auto from = s.find_first_not_of(kBlank);
    if (from == std::string_view::npos) return {};
    return s.substr(from, s.find_last_not_of(kBlank) - from + 1);
}

// Calls `f` with each piece of `text` between `sep`s.
template <class F>
void ved_pieces(std::string_view text, char sep, F&& f) {
    // Text without a separator is one piece, and empty text still calls `f` once with an empty
    // piece. `f` cannot stop the walk, so callers that are done ignore the remaining calls.
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(sep, from);
        f(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return;
        from = at + 1;
    }
}

std::optional<double> ved_number(std::string_view text) {
    const auto x = parse_decimal(text);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return x;
}

// An unsigned decimal integer with an optional leading "+"; none past 64 bits.
std::optional<std::uint64_t> ved_index(std::string_view t) {
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying that v * 10 + d still fits, as unsigned overflow would wrap
        // silently.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

}  // namespace

// The tolerances absorb the rounding of vocal_edit_notes_text, which keeps times to five decimals.
// Pitch and level are not compared: the setters below change neither.
bool vocal_edit_note_unchanged(const VocalEditNote& n) {
    return std::fabs(n.shift) < 0.0001 && n.drift < 0.0001 && std::fabs(n.gain - 1) < 0.0001 &&
           std::fabs(n.start - n.orig_start) < 0.00001 && std::fabs(n.end - n.orig_end) < 0.00001;
}

// At most eight digits after the prefix: "ved:12" gives "12", "ved:12a" gives none.
std::optional<std::string> vocal_edit_tag_parse(std::string_view tag) {
    if (tag.size() < 4 || !tag.starts_with("ved:")) return std::nullopt;
    const std::string_view id = tag.substr(4);
    if (id.size() > 8 || !std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::string(id);
}

std::optional<std::string> project_meta_get(const MetaList& meta, std::string_view key) {
    for (const auto& [k, v] : meta)
        if (k == key) return v;
    return std::nullopt;
}

// An existing key keeps its place in the list and a new one goes to the end. With duplicate keys
// the first is changed, the one project_meta_get returns.
void project_meta_set(MetaList& meta, std::string_view key, std::string value) {
    for (auto& [k, v] : meta)
        if (k == key) {
            v = std::move(value);
            return;
        }
    meta.emplace_back(std::string(key), std::move(value));
}

// Unlike settings_number, an unreadable piece does not settle the matter: "rev=x;rev=3" gives 3.
double vocal_edit_setting_number(std::string_view text, std::string_view key, double fallback) {
    std::optional<double> found;
    ved_pieces(text, ';', [&](std::string_view piece) {
        if (found) return;
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos || piece.substr(0, eq) != key) return;
        found = ved_number(piece.substr(eq + 1));
    });
    return found.value_or(fallback);
}

// The key names must stay those that vocal_edit_state_from looks up; a renamed key would be read
// back as its default.
std::string vocal_edit_settings_text(const VocalEditState& s) {
    return fmt::format("vdepth={};vrate={};retune={};temp={};troot={};bypass={};rev={}",
                       format_decimal(s.vdepth), format_decimal(s.vrate), format_decimal(s.retune),
                       s.temp, s.troot, s.bypass ? 1 : 0, s.rev);
}

// Nine fields per note. Five decimals hold a time to 10 microseconds, less than a sample at 48 kHz
// (about 21).
std::string vocal_edit_notes_text(std::span<const VocalEditNote> notes) {
    std::string out;
    for (const VocalEditNote& n : notes) {
        if (!out.empty()) out += '|';
        fmt::format_to(std::back_inserter(out),
                       "{:.5f},{:.5f},{:.5f},{:.5f},{:.4f},{:.4f},{:.3f},{:.4f},{:.3f}",
                       n.orig_start, n.orig_end, n.start, n.end, n.pitch, n.shift, n.drift, n.gain,
                       n.level);
    }
    return out;
}

std::vector<VocalEditNote> vocal_edit_notes_parse(std::string_view text) {
    std::vector<VocalEditNote> notes;
    if (text.empty()) return notes;
    ved_pieces(text, '|', [&](std::string_view piece) {
        double f[9];
        std::size_t got = 0;
        ved_pieces(piece, ',', [&](std::string_view field) {
            if (got == 9) return;
            // Unreadable fields are not counted, so a note of nine fields with one bad number ends
            // at eight and is dropped whole.
            if (const auto x = ved_number(field)) f[got++] = *x;
        });
        // The numbers are taken in the order vocal_edit_notes_text writes them, so the two
        // functions have to change together.
        if (got == 9) notes.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
    });
    return notes;
}

// Only the settings stay optional: their absence tells vocal_edit_state_from that there is no such
// edit, while the other three texts fall back to empty.
VocalEditTexts vocal_edit_texts_get(const MetaList& meta, std::string_view id) {
    const std::string key = fmt::format("ved.{}", id);
    return {project_meta_get(meta, key), project_meta_get(meta, key + ".src").value_or(""),
            project_meta_get(meta, key + ".out").value_or(""),
            project_meta_get(meta, key + ".blobs").value_or("")};
}

std::optional<VocalEditState> vocal_edit_state_from(VocalEditTexts texts) {
    if (!texts.settings) return std::nullopt;
    VocalEditState s;
    s.src = std::move(texts.src);
    s.out = std::move(texts.out);
    s.notes = vocal_edit_notes_parse(texts.blobs);
    // A view into the by-value parameter, whose settings string is left in place while `src` and
    // `out` are moved away.
    const std::string_view text = *texts.settings;
    // Depth, rate and retune are taken as written, without clamping; vocal_edit_render_samples
    // limits them when it uses them.
    s.vdepth = vocal_edit_setting_number(text, "vdepth", 0);
    s.vrate = vocal_edit_setting_number(text, "vrate", 5.5);
    s.retune = vocal_edit_setting_number(text, "retune", 12);
    s.temp = ved_unsigned(vocal_edit_setting_number(text, "temp", 0));
    s.troot = ved_int32(vocal_edit_setting_number(text, "troot", 0));
    s.bypass = vocal_edit_setting_number(text, "bypass", 0) > 0.5;
    s.rev = ved_unsigned(vocal_edit_setting_number(text, "rev", 0));
    return s;
}

std::optional<VocalEditState> vocal_edit_settings_parse(const MetaList& meta, std::string_view id) {
    return vocal_edit_state_from(vocal_edit_texts_get(meta, id));
}

// Uses the same four keys as vocal_edit_texts_get. Building them apart from the meta list lets the
// texts be made first and stored later with vocal_edit_entries_set.
VocalEditEntries vocal_edit_entries(std::string_view id, const VocalEditState& s) {
    const std::string key = fmt::format("ved.{}", id);
    return {{{key, vocal_edit_settings_text(s)},
             {key + ".src", s.src},
             {key + ".out", s.out},
             {key + ".blobs", vocal_edit_notes_text(s.notes)}}};
}

void vocal_edit_entries_set(MetaList& meta, VocalEditEntries entries) {
    for (auto& [key, value] : entries) project_meta_set(meta, key, std::move(value));
}

void vocal_edit_state_write(MetaList& meta, std::string_view id, const VocalEditState& s) {
    vocal_edit_entries_set(meta, vocal_edit_entries(id, s));
}

// Returned indices are below `count`, which the note setters rely on, as they index unchecked.
// With a count of 5, "0, 2,9" gives 0 and 2; order and repeats are kept.
std::vector<std::size_t> vocal_edit_selection(std::string_view text, std::size_t count) {
    std::vector<std::size_t> out;
    ved_pieces(text, ',', [&](std::string_view piece) {
        const auto i = ved_index(ved_trim(piece));
        if (i && *i < count) out.push_back(static_cast<std::size_t>(*i));
    });
    // Blank text selects all notes, but text whose indices are all unusable selects none: "9" with
    // five notes stays empty.
    if (out.empty() && ved_trim(text).empty())
        for (std::size_t i = 0; i < count; ++i) out.push_back(i);
    return out;
}

// For finite times, each note then starts at or after the end of the one before and lasts at least
// the minimum. Sorting can renumber notes, so indices chosen earlier may point at others
// afterwards.
void vocal_edit_normalise(std::vector<VocalEditNote>& notes) {
    std::ranges::stable_sort(notes, ved_before);
    if (notes.empty()) return;
    VocalEditNote& first = notes.front();
    first.start = std::max(first.start, 0.0);
    first.end = std::max(first.end, first.start + kMinNoteLength);
    for (std::size_t i = 1; i < notes.size(); ++i) {
        VocalEditNote& p = notes[i - 1];
        VocalEditNote& n = notes[i];
        n.start = std::max(n.start, 0.0);
        if (p.end > n.start) {
            // There is room for a shortest note before this one, so the earlier note is cut: 1.0
            // to 1.5 followed by a start at 1.2 becomes 1.0 to 1.2.
            if (n.start >= p.start + kMinNoteLength) {
                p.end = n.start;
            } else {
                // Too close, so the earlier note shrinks to the minimum and this one moves later
                // with its length kept: 1.00–1.50 and 1.01–1.41 become 1.00–1.03 and 1.03–1.43.
                // The next pass then compares against the moved note, so a push can travel down a
                // cluster.
                const double length = std::max(n.end - n.start, kMinNoteLength);
                p.end = p.start + kMinNoteLength;
                n.start = p.start + kMinNoteLength;
                n.end = std::max(n.end, n.start + length);
            }
        }
        n.end = std::max(n.end, n.start + kMinNoteLength);
    }
}

// Semitones relative to the note's measured pitch, replacing any earlier shift.
void vocal_notes_set_pitch(std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                           double v) {
    for (std::size_t i : sel) notes[i].shift = std::clamp(v, -36.0, 36.0);
}

void vocal_notes_shift_pitch(std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                             double v) {
    // The limit applies to the sum: 30 plus 10 gives 36.
    for (std::size_t i : sel) notes[i].shift = std::clamp(notes[i].shift + v, -36.0, 36.0);
}

// In the render, 0 leaves the sung movement around the note's pitch and 1 flattens it onto that
// pitch.
void vocal_notes_set_drift(std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                           double v) {
    for (std::size_t i : sel) notes[i].drift = std::clamp(v, 0.0, 1.0);
}

void vocal_notes_set_gain(std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                          double v) {
    for (std::size_t i : sel) notes[i].gain = std::clamp(v, 0.0, 4.0);
}

void vocal_notes_scale_gain_db(std::vector<VocalEditNote>& notes, std::span<const std::size_t> sel,
                               double v) {
    // Decibels to an amplitude factor: 6 doubles the gain, nearly. A gain of 0 stays 0, and the
    // order of arguments in `max` turns NaN into 0 as well.
    for (std::size_t i : sel)
        notes[i].gain = std::min(4.0, std::max(0.0, notes[i].gain * std::pow(10.0, v / 20)));
}

// Works in MIDI note numbers over the voiced frames, taking the upper of the two middle values for
// an even count. Fewer than three voiced frames are too few to judge and give `fallback`.
double median_pitch_between(const PitchTrack& track, double from, double to, double fallback) {
    const double p = track.frame_period;
    if (!(p > 0)) return fallback;
    const std::size_t last = std::min(track.frames.size(), ved_floor_index(to / p));
    std::vector<double> pitches;
    for (std::size_t i = ved_floor_index(from / p); i < last; ++i)
        if (track.frames[i] > 0) pitches.push_back(hz_to_midi(track.frames[i]));
    if (pitches.size() < 3) return fallback;
    std::ranges::sort(pitches, [](double a, double b) { return std::strong_order(a, b) < 0; });
    return pitches[pitches.size() / 2];
}

std::vector<Note> vocal_edit_midi_notes(std::span<const VocalEditNote> notes,
                                        const VocalEditContext& c) {
    std::vector<Note> out;
    for (const VocalEditNote& n : notes) {
        // Source seconds to beats from the clip's start: with offset 2 and 0.5 seconds per beat, a
        // note from 3 to 4 s lies at beats 2 to 4.
        const double s = (n.start - c.offset) / c.spb, e = (n.end - c.offset) / c.spb;
        // Written as a negation so that NaN times are dropped too, along with notes wholly outside
        // the clip.
        if (!(e > 0 && s < c.clip_len)) continue;
        Note note;
        note.start = std::max(s, 0.0);
        note.length = std::max(std::min(e, c.clip_len) - note.start, 0.05);
        // Rounded to the nearest key after the shift is added: 60.4 + 0.2 gives 61.
        note.key = static_cast<std::uint8_t>(
            std::clamp<std::int64_t>(ved_round(n.pitch + n.shift), 0, 127));
        // Even silent notes get 0.35; gain 1 at level 0.5 gives 0.675.
        note.velocity =
            static_cast<float>(0.35 + 0.65 * std::min(1.0, std::max(0.0, n.gain * n.level)));
        note.pan = 0;
        note.cutoff = 0.5f;
        note.reso = 0.5f;
        out.push_back(std::move(note));
    }
    return out;
}

VocalEditAnalysis vocal_edit_analysis_of(std::span<const float> stereo, double rate) {
    VocalEditAnalysis a;
    const std::vector<float> mono = mono_from_stereo(stereo);
    a.pitch_track = track_pitch(mono, static_cast<float>(rate));
    const std::size_t n = mono.size();
    // The pitch track's frame period in whole samples, so that levels and pitch frames share an
    // index, which vocal_edit_notes_from_vocal relies on. At least 1, since it divides below.
    const std::size_t hop =
        std::max<std::size_t>(ved_floor_index(rate * a.pitch_track.frame_period), 1);
    const std::size_t count = n / hop + 1;
    a.rms.resize(count);
    for (std::size_t l = 0; l < count; ++l) {
        const std::size_t back = hop / 2;
        // Two hops from half a hop before the frame, cut at both ends of the audio: with a hop of
        // 100, frame 3 covers samples 250 to 450 and frame 0 covers 0 to 200.
        const std::size_t from = std::min(l * hop > back ? l * hop - back : 0, n);
        const std::size_t to = std::min(from + 2 * hop, n);
        float sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += mono[i] * mono[i];
        a.rms[l] = to > from ? std::sqrt(sum / static_cast<float>(to - from)) : 0.0f;
        if (a.rms[l] > a.rms_max) a.rms_max = a.rms[l];
    }
    return a;
}

std::vector<VocalEditNote> vocal_edit_notes_from_vocal(std::span<const VocalNote> sung,
                                                       const VocalEditAnalysis& a) {
    std::vector<VocalEditNote> out;
    const double p = a.pitch_track.frame_period;
    for (const VocalNote& v : sung) {
        const std::size_t from = p > 0 ? ved_floor_index(v.start / p) : 0;
        const std::size_t to = std::min(p > 0 ? ved_floor_index(v.end / p) : 0, a.rms.size());
        float peak = 0;
        for (std::size_t i = from; i < to; ++i) peak = std::max(peak, a.rms[i]);
        VocalEditNote n;
        // Edited and original times begin equal, so the time map leaves the timing alone until a
        // note is moved.
        n.orig_start = n.start = v.start;
        n.orig_end = n.end = v.end;
        n.pitch = v.pitch;
        // The note's loudest frame relative to the loudest of the whole recording, with a floor of
        // 0.05: 0.1 against 0.4 gives 0.25.
        n.level = std::clamp(double{peak} / double{a.rms_max}, 0.05, 1.0);
        out.push_back(n);
    }
    return out;
}

TimeMap vocal_edit_time_map(std::span<const VocalEditNote> notes) {
    TimeMap map;
    const auto add = [&](double out, double src) {
        // A point is kept if both times grow by more than 0.1 ms, so the map can be read in either
        // direction. Two touching notes share an edge, whose second copy is dropped here. Notes
        // have to come sorted by start.
        if (map.empty() || (out > map.back().first + 0.0001 && src > map.back().second + 0.0001))
            map.emplace_back(out, src);
    };
    for (const VocalEditNote& n : notes) {
        add(n.start, n.orig_start);
        add(n.end, n.orig_end);
    }
    return map;
}

namespace {

// Through the map from result time to source time (`Forward`) or back; `hint` remembers the
// segment of the last call, for growing times.
template <bool Forward>
double ved_map(const TimeMap& map, double t, std::size_t* hint) {
    const auto from = [](const std::pair<double, double>& p) {
        return Forward ? p.first : p.second;
    };
    const auto to = [](const std::pair<double, double>& p) { return Forward ? p.second : p.first; };
    if (map.empty()) return t;
    // Outside the map time runs at normal speed, offset by the nearest end point. A map of one
    // point is fully handled by these two lines, so the search below has at least two.
    if (t < from(map.front())) return t - from(map.front()) + to(map.front());
    if (t >= from(map.back())) return t - from(map.back()) + to(map.back());
    // The hint is taken if it still names a segment starting at or before `t`; otherwise the
    // search restarts at the first, so a smaller `t` costs time but stays correct.
    std::size_t i = hint && *hint + 1 < map.size() && from(map[*hint]) <= t ? *hint : 0;
    while (i + 2 < map.size() && from(map[i + 1]) <= t) ++i;
    if (hint) *hint = i;
    const auto& a = map[i];
    const auto& b = map[i + 1];
    // Linear within the segment: with points (1, 1) and (2, 1.5), 1.6 maps to 1.3.
    return to(a) + (to(b) - to(a)) * (t - from(a)) / std::max(from(b) - from(a), 1e-9);
}

}  // namespace

double time_map_to_source(const TimeMap& map, double t) {
    return ved_map<true>(map, t, nullptr);
}

// Inverse of time_map_to_source, reading the same points the other way round.
double time_map_to_output(const TimeMap& map, double t) {
    return ved_map<false>(map, t, nullptr);
}

Result<std::vector<float>> vocal_edit_render_samples(std::span<const float> stereo, double rate,
                                                     const VocalEditAnalysis& analysis,
                                                     const VocalEditState& state) {
    const double rate_v = std::min(std::max(state.vrate, 2.0), 9.0);
    const double depth_v = std::min(std::max(state.vdepth, 0.0), 100.0);
    // Retune is in milliseconds, the time constant in seconds: 12 gives 0.012.
    const double tau = std::max(std::min(std::max(state.retune, 1.0), 200.0) / 1000, 0.001);
    const std::vector<float> mono = mono_from_stereo(stereo);
    const auto n = static_cast<double>(mono.size());

    std::vector<VocalEditNote> notes;
    // Notes without length, before or after editing, have no usable time stretch and are left out
    // of pitch, timing and gain alike.
    for (const VocalEditNote& note : state.notes)
        if (note.end > note.start && note.orig_end > note.orig_start) notes.push_back(note);
    std::ranges::stable_sort(notes, ved_before);
    const TimeMap map = vocal_edit_time_map(notes);

    // The output ends where the map puts the end of the source: with 10 s of audio and the last
    // note's end moved from 8 to 9 s, it lasts 11 s.
    const double length = time_map_to_output(map, n / rate);
    const double wanted = std::floor(std::max(length, 0.05) * rate);
    // Notes moved far out must not ask for more than a decode could give back.
    if (!(wanted <= static_cast<double>(kMaxDecodedFrames))) return fail(decoded_frames_error());
    const auto frames = static_cast<std::size_t>(wanted);

    // The target shift of every pitch frame of the output, then the glide between them.
    const PitchTrack& track = analysis.pitch_track;
    const double hop = track.frame_period;
    const std::size_t k_frames =
        hop > 0 ? ved_floor_index(static_cast<double>(frames) / rate / hop) : 0;
    // Indexed by output time, one entry per pitch frame, with two spare for the remainder at the
    // end. Without a frame period both entries stay 1 and the pitch is unchanged.
    std::vector<float> ratios(k_frames + 2, 1.0f);
    std::size_t j = 0, hint = 0;
    double y = 0;
    bool previous_voiced = false;
    // Share of the remaining distance covered per frame: a 5 ms hop with a 12 ms time constant
    // gives about 0.34.
    const double glide = hop > 0 ? 1 - std::exp(-hop / tau) : 1;
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        const double t = static_cast<double>(i) * hop;
        while (j < notes.size() && t > notes[j].end + 0.01) ++j;
        std::optional<double> target;
        // Notes reach 10 ms beyond both edges. As `j` moves on only after that tail, the earlier
        // of two touching notes governs the first 10 ms of the later one.
        if (j < notes.size() && t >= notes[j].start - 0.01) {
            const VocalEditNote& note = notes[j];
            // The pitch track describes the source, so the output time is mapped back before its
            // frame is looked up. `t` grows from frame to frame, which suits the hint.
            const double g = ved_map<true>(map, t, &hint);
            const std::int64_t k = hop > 0 ? ved_round(g / hop) : -1;
            const float f0 = k >= 0 && static_cast<std::size_t>(k) < track.frames.size()
                                 ? track.frames[static_cast<std::size_t>(k)]
                                 : 0.0f;
            if (f0 > 0) {
                // In cents: the distance from the sung pitch to the note's, scaled by drift, plus
                // the shift. Sung 50 cents sharp with drift 0.5 and shift 2, it is -25 + 200 =
                // 175.
                double c = 1200 * std::log2(440 * std::exp2((note.pitch - 69) / 12) / f0) *
                               std::clamp(note.drift, 0.0, 1.0) +
                           100 * note.shift;
                if (depth_v > 0 && note.end - note.start >= 0.3) {
                    // Vibrato waits for 30% of the note, at most 0.15 s: a 0.4 s note starts it
                    // after 0.12 s. It then grows over 0.25 s and dies away in the note's last 0.1
                    // s.
                    const double d = std::min(0.3 * (note.end - note.start), 0.15);
                    const double u = t - note.start - d;
                    const double fade_in = std::clamp(4 * u, 0.0, 1.0);
                    const double fade_out = std::clamp((note.end - t) / 0.1, 0.0, 1.0);
                    c += std::sin(2 * std::numbers::pi * rate_v * std::max(u, 0.0)) * depth_v *
                         fade_in * fade_out;
                }
                target = c;
            }
        }
        if (target) {
            // The first frame after a gap takes its target at once, so a note does not slide in
            // from the previous one. Frames without a target leave `y` alone and so repeat the
            // last ratio.
            y = previous_voiced ? y + (*target - y) * glide : *target;
        }
        previous_voiced = target.has_value();
        ratios[i] = static_cast<float>(std::exp2(y / 1200));
    }

    // Timing and pitch change in one pass: the map says which source moment each output moment
    // plays, the ratios how far it is transposed.
    std::vector<float> out = psola_render(stereo, mono, track, rate, map, ratios, frames);

    // Note gains with 10 ms ramps at both ends.
    for (const VocalEditNote& note : notes) {
        if (std::fabs(note.gain - 1) < 0.001) continue;
        // The ramps lie outside the note, so the note itself gets its full gain from start to end.
        const double a = note.start - 0.01, b = note.end + 0.01;
        const std::size_t to = std::min(frames, ved_floor_index(b * rate));
        for (std::size_t i = ved_floor_index(a * rate); i < to; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double ramp = std::min(std::clamp((b - t) / 0.01, 0.0, 1.0),
                                         std::clamp((t - a) / 0.01, 0.0, 1.0));
            // The ramp blends from 1 to the gain: halfway up to a gain of 2 the factor is 1.5.
            const auto g = static_cast<float>(ramp * (std::max(note.gain, 0.0) - 1) + 1);
            out[2 * i] *= g;
            out[2 * i + 1] *= g;
        }
    }
    return out;
}

}  // namespace zunt::daw
