// Karaoke lines: lyric items of each clip (what its notes sing, written as the clip's lyric text
// has it where they still sing that text), loops unrolled, chords merged, then syllables timed
// through the tempo map and dealt into lines.

#include "karaoke/karaoke_song.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "karaoke/karaoke_text.hpp"
#include "lyrics/lyric_fit.hpp"
#include "lyrics/lyric_text.hpp"
#include "lyrics/lyrics.hpp"

namespace zunt::daw {

namespace {

// One note of a clip with what it sings; beats from the song start.
struct LyricItem {
    std::string text;
    double start_beat = 0;
    double end_beat = 0;
    std::uint8_t key = 60;
};

constexpr double kHoldWithin = 0.6;   // seconds: a "~" this close continues the last syllable
constexpr double kMergeBeats = 1e-6;  // notes starting this close sing together
constexpr std::size_t kMaxLoopPasses = 512;
constexpr std::size_t kLineChars = 40;
// A line without word starts (Han, kana, Thai) breaks between any two syllables past this, so a
// line fits a screen and no line grows with the lyric.
constexpr std::size_t kLineCharsMost = 2 * kLineChars;
constexpr double kLinePause = 1.3;

// The larger (smaller) of two numbers, a NaN operand ignored where the other is a number.
double max_of(double a, double b) {
    return std::fmax(a, b);
}
double min_of(double a, double b) {
    return std::fmin(a, b);
}

bool total_less(double a, double b) {
    return std::strong_order(a, b) < 0;
}

// A note's own lyric as an item text: blank and "~" stay, anything else loses its leading '~'s
// and begins a word.
std::string note_item_text(std::string_view lyric) {
    if (lyric.empty() || lyric == "~") return std::string(lyric);
    while (lyric.starts_with('~')) lyric.remove_prefix(1);
    return " " + std::string(lyric);
}

// The syllables of a clip's fitted lyric text, each sounding one with what the voice sings and
// what is shown: a space before a word's first syllable and a line break before a sung line's
// first. `tokens` holds per sung line with syllables each syllable's index in that table as text
// ("" for a hold), so one fit places both.
struct FitTable {
    std::vector<std::vector<std::string>> tokens;
    std::vector<std::string> sounds;
    std::vector<std::string> shown;
};

FitTable fit_table(std::string_view lyric, LyricScript script) {
    FitTable table;
    for (const std::string& sung : lyric_sung_lines(lyric)) {
        const std::u32string text = lyrics::decode(sung);
        std::vector<std::string> line;
        bool any = false;
        for (std::u32string_view word : lyrics::white_words(text)) {
            const auto syllables =
                split_syllables(lyrics::encode(word), static_cast<LyricScriptCode>(script));
            for (std::size_t k = 0; k < syllables.size(); ++k) {
                if (syllables[k].ipa.empty()) {
                    line.emplace_back();
                    continue;
                }
                std::string s = any ? "" : "\n";
                if (k == 0) s += ' ';
                s += syllables[k].text;
                line.push_back(std::to_string(table.sounds.size()));
                table.sounds.push_back(syllables[k].ipa);
                table.shown.push_back(std::move(s));
                any = true;
            }
        }
        // The voice skips a line that gives no syllable at all.
        if (!line.empty()) table.tokens.push_back(std::move(line));
    }
    return table;
}

// A placed text of table indices ("~3-4", "~", "5") written from one column of the table.
std::string placed_text(std::string_view placed, const std::vector<std::string>& column) {
    std::string out;
    if (placed.starts_with('~')) {
        out = "~";
        placed.remove_prefix(1);
    }
    bool first = true;
    while (!placed.empty()) {
        const std::size_t dash = placed.find('-');
        const std::string_view digits = placed.substr(0, dash);
        std::size_t index = 0;
        for (char c : digits) index = index * 10 + static_cast<std::size_t>(c - '0');
        if (!first) out += '-';
        if (index < column.size()) out += column[index];
        first = false;
        placed.remove_prefix(dash == std::string_view::npos ? placed.size() : dash + 1);
    }
    return out;
}

// What each note of a note clip sings, in clip order, as shown. A note that still sings what the
// clip's lyric text put on it (fitted, or applied word by word in time order) shows the written
// text with its word and line starts; a note sung otherwise (edited since, or never given the
// text) shows its own lyric.
std::vector<std::string> clip_note_texts(const Clip& clip, const NoteList& notes) {
    std::vector<std::string> texts;
    texts.reserve(notes.size());
    for (const Note& n : notes) texts.push_back(note_item_text(n.lyric));
    if (clip.lyric_text.empty()) return texts;
    if (const auto options = lyric_fit_options_parse(clip.lyric_lang)) {
        const FitTable table = fit_table(clip.lyric_text, options->script);
        const auto placed = place_syllables(note_spans_from_notes(notes), table.tokens, *options);
        for (std::size_t i = 0; i < notes.size() && i < placed.texts.size(); ++i) {
            const std::string& p = placed.texts[i];
            if (!p.empty() && notes.list()[i].lyric == placed_text(p, table.sounds))
                texts[i] = placed_text(p, table.shown);
        }
        return texts;
    }
    const auto script = static_cast<LyricScriptCode>(lyric_script_from_name(clip.lyric_lang));
    const std::vector<LyricWord> words = lyric_words(clip.lyric_text, script);
    const std::vector<std::size_t> order = notes_by_start(notes);
    for (std::size_t k = 0; k < order.size() && k < words.size(); ++k) {
        const LyricWord& w = words[k];
        if (notes.list()[order[k]].lyric != w.ipa) continue;
        std::string& text = texts[order[k]];
        text = w.ipa.starts_with('~') ? "~" : " ";
        if (w.line_start) text += '\n';
        text += w.written;
    }
    return texts;
}

void add_clip_items(const Clip& clip, std::vector<LyricItem>& items) {
    const auto* content = std::get_if<NoteContent>(&clip.content);
    if (!content) return;
    const std::vector<Note>& notes = content->notes.list();
    const std::vector<std::string> texts = clip_note_texts(clip, content->notes);
    const std::size_t paired = std::min(notes.size(), texts.size());
    const double loop = clip.loop_length;
    const bool loops = loop >= 0.25 && loop < clip.length;
    std::size_t passes = 1;
    if (loops) {
        const double r = std::ceil(clip.length / loop);
        passes =
            r >= static_cast<double>(kMaxLoopPasses) ? kMaxLoopPasses : static_cast<std::size_t>(r);
    }
    for (std::size_t r = 0; r < passes; ++r) {
        const double rd = static_cast<double>(r);
        const double pass_start = loops ? clip.start + rd * loop : clip.start;
        double limit = clip.length;
        if (loops) {
            const double left = clip.length - rd * loop;
            limit = std::isnan(left) ? loop : std::min(loop, left);
        }
        for (std::size_t i = 0; i < paired; ++i) {
            const Note& n = notes[i];
            if (n.start >= limit) continue;
            const double room = limit - n.start;
            double length = std::isnan(room) || !(room < n.length) ? n.length : room;
            if (length < 0.05) length = 0.05;
            const double start = pass_start + n.start;
            items.push_back({texts[i], start, start + length, n.key});
        }
    }
}

// A track's items by start (highest key first among equal starts), notes starting together
// merged into the first: it takes a later lyric only when its own is blank.
std::vector<LyricItem> track_items(const Track& track) {
    std::vector<LyricItem> items;
    std::vector<LyricItem> kept;
    for (const Clip& clip : track.clips) add_clip_items(clip, items);
    kept.reserve(items.size());
    std::ranges::stable_sort(items, [](const LyricItem& a, const LyricItem& b) {
        const auto order = std::strong_order(a.start_beat, b.start_beat);
        if (order != 0) return order < 0;
        return a.key > b.key;
    });
    for (LyricItem& item : items) {
        if (!kept.empty() && item.start_beat - kept.back().start_beat < kMergeBeats) {
            LyricItem& k = kept.back();
            if (karaoke_blank(k.text) && !karaoke_blank(item.text)) k.text = std::move(item.text);
            k.end_beat = max_of(k.end_beat, item.end_beat);
            continue;
        }
        kept.push_back(std::move(item));
    }
    return kept;
}

// The walk over every selected track, making syllables and notes.
struct SyllableWalk {
    const Project& project;
    std::vector<KaraokeSyllable> syllables;
    std::vector<KaraokeNote> notes;
    bool any_syllable = false;  // across all tracks

    void read_track(std::size_t index) {
        bool has_syllable = false;
        std::size_t last = 0;  // this track's latest syllable
        double ref_end = std::numeric_limits<double>::lowest();
        const std::vector<LyricItem> items = track_items(project.tracks[index]);
        syllables.reserve(syllables.size() + items.size());
        notes.reserve(notes.size() + items.size());
        for (const LyricItem& item : items) {
            const double start = beat_to_secs(project, item.start_beat);
            const double end = beat_to_secs(project, item.end_beat);
            const KaraokeNote note{start, end, item.key, index};
            std::string_view text = item.text;
            if (text.starts_with('~')) {
                while (text.starts_with('~')) text.remove_prefix(1);
                if (has_syllable && start - ref_end < kHoldWithin) {
                    syllables[last].end = max_of(syllables[last].end, end);
                    notes.push_back(note);
                    ref_end = max_of(ref_end, end);
                    if (karaoke_blank(text)) continue;
                    add_parts(text, item, note, index, has_syllable, last, ref_end);
                    continue;
                }
            }
            if (karaoke_blank(text)) {
                notes.push_back(note);
                continue;
            }
            add_parts(text, item, note, index, has_syllable, last, ref_end);
        }
    }

    // Calls `f` with each part of `text` between hyphens that is not blank.
    template <class F>
    static void for_each_part(std::string_view text, F&& f) {
        for (std::size_t from = 0;;) {
            const std::size_t dash = text.find('-', from);
            const std::string_view part = text.substr(from, dash - from);
            if (!karaoke_blank(part)) f(part);
            if (dash == std::string_view::npos) return;
            from = dash + 1;
        }
    }

    void add_parts(std::string_view text, const LyricItem& item, const KaraokeNote& note,
                   std::size_t track, bool& has_syllable, std::size_t& last, double& ref_end) {
        notes.push_back(note);
        ref_end = note.end;
        std::size_t count = 0;
        for_each_part(text, [&](std::string_view) { ++count; });
        if (count == 0) return;
        const double n = static_cast<double>(count);
        const double span = note.end - note.start;
        const double beats = item.end_beat - item.start_beat;
        std::size_t i = 0;
        std::string joined;
        for_each_part(text, [&](std::string_view part) {
            const bool line_break = part.find('\n') != std::string_view::npos;
            std::string_view raw = part;
            if (line_break) {
                joined.assign(part);
                std::erase(joined, '\n');
                raw = joined;
            }
            const double a = static_cast<double>(i) / n, b = static_cast<double>(i + 1) / n;
            KaraokeSyllable& s = syllables.emplace_back();
            s.text = karaoke_trim(raw);
            s.new_word = raw.starts_with(' ') || (i == 0 && !any_syllable);
            s.line_break = line_break;
            s.start = note.start + span * a;
            s.end = note.start + span * b;
            s.start_beat = item.start_beat + beats * a;
            s.end_beat = item.start_beat + beats * b;
            s.key = item.key;
            s.track = track;
            ++i;
        });
        any_syllable = true;
        has_syllable = true;
        last = syllables.size() - 1;
    }
};

std::vector<KaraokeLine> deal_lines(std::vector<KaraokeSyllable> syllables) {
    std::vector<KaraokeLine> lines;
    KaraokeLine line;
    std::size_t count = 0;
    for (KaraokeSyllable& s : syllables) {
        if (line.empty()) line.reserve(16);
        if (!line.empty()) {
            const double gap = s.start - line.back().end;
            const bool pause = gap > kLinePause;
            const bool breaks =
                count > kLineCharsMost ||
                (count > kLineChars ? s.new_word || s.line_break || pause : s.line_break || pause);
            if (breaks) {
                lines.push_back(std::move(line));
                line.clear();
                count = 0;
            }
        }
        count += karaoke_char_count(s.text) + 1;
        line.push_back(std::move(s));
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Notes of a note clip that carry a lyric.
std::size_t clip_lyric_count(const Clip& clip) {
    const auto* content = std::get_if<NoteContent>(&clip.content);
    if (!content) return 0;
    if (!clip.lyric_text.empty()) return content->notes.size();
    return static_cast<std::size_t>(std::ranges::count_if(
        content->notes.list(), [](const Note& n) { return !n.lyric.empty() && n.lyric != "~"; }));
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> karaoke_lyric_tracks(
    const std::vector<Track>& tracks) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        std::size_t count = 0;
        for (const Clip& clip : tracks[t].clips) count += clip_lyric_count(clip);
        if (count > 0) out.emplace_back(t, count);
    }
    return out;
}

KaraokeSong karaoke_song_build(const Project& project, std::span<const std::size_t> tracks) {
    std::vector<std::size_t> chosen(tracks.begin(), tracks.end());
    if (chosen.empty())
        for (const auto& [index, count] : karaoke_lyric_tracks(project.tracks))
            chosen.push_back(index);
    SyllableWalk walk{project, {}, {}};
    for (std::size_t t : chosen)
        if (t < project.tracks.size()) walk.read_track(t);
    std::ranges::stable_sort(walk.notes, total_less, &KaraokeNote::start);
    std::ranges::stable_sort(walk.syllables, total_less, &KaraokeSyllable::start);
    KaraokeSong song;
    song.lines = deal_lines(std::move(walk.syllables));
    song.notes = std::move(walk.notes);
    song.title = project.name;
    song.bpm = project.bpm;
    song.length = beat_to_secs(project, content_end_beat(project.tracks));
    return song;
}

std::vector<KaraokeWindow> karaoke_line_windows(std::span<const KaraokeLine> lines,
                                                std::size_t visible, double lead, double hold) {
    const auto first = [&](std::size_t i) {
        return lines[i].empty() ? 0.0 : lines[i].front().start;
    };
    const auto last = [&](std::size_t i) { return lines[i].empty() ? 0.0 : lines[i].back().end; };
    const std::size_t v = visible;
    std::vector<KaraokeWindow> out(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        double show = max_of(first(i) - lead, 0.0);
        if (v >= 2 && i >= v) {
            show = max_of(show, out[i - v].hide + 0.15);
            show = min_of(show, max_of(first(i) - 0.4, 0.0));
        } else if (v == 1 && i >= 1) {
            show = max_of(show, out[i - 1].hide + 0.05);
            show = min_of(show, max_of(first(i) - 0.2, 0.0));
        }
        double hide = last(i) + hold;
        if (i + v < lines.size()) hide = min_of(hide, max_of(first(i + v) - lead, last(i) + 0.1));
        out[i] = {show, hide};
    }
    return out;
}

std::string karaoke_line_text(const KaraokeLine& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0 && line[i].new_word) out += ' ';
        out += line[i].text;
    }
    return out;
}

}  // namespace zunt::daw
