// MusicXML export. Notes go onto the sixteenth grid track by track, become chords per staff, and
// each staff's bars are written as runs of rests and tied note pieces; the document is one growing
// text. The compressed form is a stored ZIP written here byte by byte, its checksums from zlib.

#include "notation/musicxml.hpp"

#include "zunt/common/format_to.hpp"
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>

#include "dsp/soundfont.hpp"
#include "interchange/page_markup.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/daw/gm_program_names.hpp"

namespace zunt::daw {

namespace {

// Sixteenths in a bar of 4/4. Positions in the project count quarters, hence the factor 4 wherever
// one is brought onto the grid.
constexpr std::int64_t kBar = 16;
// Limits how far a looped clip is unrolled: 1000 quarters looping every 0.25 would need 4000
// passes, but only the first 512 are written.
constexpr std::uint64_t kMostLoopPasses = 512;
// Bars past this index cannot hold a note (the song is at most `kMaxSheetBars` long), and keeping
// the index small keeps every sixteenth count far inside 64 bits.
constexpr std::uint64_t kFarBar = std::uint64_t{1} << 40;

// Covers start up to but not including end, in sixteenths from the start of the song.
struct XmlNote {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint8_t key = 0;
};

// Keys rise without repeats, and they all share one start and one end.
struct XmlChord {
    std::vector<std::uint8_t> keys;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

struct XmlLyric {
    std::string text;
    std::int64_t position = 0;
    bool begins = true;  // the syllable begins its word
    bool ends = true;    // and ends it
};

// Halves away from zero; NaN gives 0, values past the range its nearest end.
std::int64_t grid_round(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::round(x);
    // The literal is not exact as a double: it becomes 2^63, one past INT64_MAX. So equality must
    // be caught as well, because converting an out-of-range double to an integer is undefined.
    if (r >= 9223372036854775807.0) return INT64_MAX;
    if (r <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(r);
}

// Lays every note clip of the track onto the grid, unrolling loops, and returns the notes by start
// and then key, the order group_chords depends on.
std::vector<XmlNote> track_grid_notes(const Track& track) {
    std::vector<XmlNote> out;
    // The window is the time in quarters, from the start of this pass, in which notes may sound:
    // notes starting at or after it are dropped, and longer ones are cut at it.
    const auto add = [&out](const NoteList& notes, double rep_start, double window) {
        for (const Note& n : notes) {
            // Written as a negation so that a NaN start is skipped too.
            if (!(n.start < window)) continue;
            XmlNote x;
            x.start = grid_round(4 * (rep_start + n.start));
            // The end is rounded from its own position, not as start plus a rounded length, so
            // notes that touch still touch. A note at 0.3 lasting 0.3 runs from 1.2 to 2.4, giving
            // 1 to 2, and one starting at 0.6 begins at 2 as well.
            x.end = grid_round(4 * (rep_start + n.start + std::min(n.length, window - n.start)));
            // A note too short for the grid would vanish, so it gets one sixteenth, except at the
            // very top of the range, where adding 1 would overflow.
            if (x.end <= x.start) x.end = x.start == INT64_MAX ? x.start : x.start + 1;
            x.key = n.key;
            out.push_back(x);
        }
    };
    for (const Clip& clip : track.clips) {
        const auto* content = std::get_if<NoteContent>(&clip.content);
        if (!content) continue;
        const double period = clip.loop_length;
        // A loop shorter than a sixteenth, or a clip no longer than its loop, is written as a
        // single pass.
        if (period >= 0.25 && clip.length > period) {
            const double passes =
                std::min(std::ceil(clip.length / period), double{kMostLoopPasses});
            // A clip of 10 quarters looping every 4 takes ceil(2.5) = 3 passes, at 0, 4 and 8,
            // with windows of 4, 4 and 2.
            for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(passes); ++i) {
                // Multiplied afresh for each pass, so rounding errors do not add up over many
                // passes.
                const double offset = static_cast<double>(i) * period;
                add(content->notes, clip.start + offset, std::min(period, clip.length - offset));
            }
        } else {
            add(content->notes, clip.start, clip.length);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const XmlNote& a, const XmlNote& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
    return out;
}

// Needs notes sorted by start and then key. Notes of equal start become one chord, and the result
// has rising starts and no overlaps, which the bar writer relies on.
std::vector<XmlChord> group_chords(const std::vector<XmlNote>& notes) {
    std::vector<XmlChord> chords;
    for (const XmlNote& n : notes) {
        if (!chords.empty() && chords.back().start == n.start) {
            XmlChord& c = chords.back();
            // Looking at the last key is enough to drop doubles, because equal keys stand next to
            // each other.
            if (c.keys.back() != n.key) c.keys.push_back(n.key);
            // A chord has one length, so its shortest note decides: ends at 4 and 8 give 4.
            c.end = std::min(c.end, n.end);
        } else {
            chords.push_back({{n.key}, n.start, n.end});
        }
    }
    // A staff is written as one voice, so a chord stops where the next begins: 0 to 8 followed by
    // a start at 4 becomes 0 to 4. Starts differ between chords, so at least one sixteenth is
    // left.
    for (std::size_t i = 0; i + 1 < chords.size(); ++i)
        if (chords[i].end > chords[i + 1].start) chords[i].end = chords[i + 1].start;
    return chords;
}

struct PieceType {
    const char* word;
    bool dotted;
};

// Takes the lengths split_sixteenths hands out. A dot adds half the value, so 12 is a dotted half,
// 8 + 4; the default serves length 1.
PieceType piece_type(std::int64_t piece) {
    switch (piece) {
        case 16: return {"whole", false};
        case 12: return {"half", true};
        case 8: return {"half", false};
        case 6: return {"quarter", true};
        case 4: return {"quarter", false};
        case 3: return {"eighth", true};
        case 2: return {"eighth", false};
        default: return {"16th", false};
    }
}

struct DrumDisplay {
    char step;
    int octave;
    const char* head;
};

// Places a drum key on the staff by step, octave and note head. Some keys share a place, as 35 and
// 36 do on F4, and cannot be told apart on the page; unlisted keys fall to a triangle on E5.
DrumDisplay drum_display(std::uint8_t key) {
    switch (key) {
        case 35:
        case 36: return {'F', 4, "normal"};
        case 37:
        case 38:
        case 39:
        case 40: return {'C', 5, "normal"};
        case 41:
        case 43:
        case 45: return {'A', 4, "normal"};
        case 42:
        case 44:
        case 46: return {'G', 5, "x"};
        case 47:
        case 48:
        case 50: return {'D', 5, "normal"};
        case 49:
        case 52:
        case 55:
        case 57: return {'A', 5, "x"};
        case 51:
        case 53:
        case 56:
        case 59: return {'F', 5, "x"};
        default: return {'E', 5, "triangle"};
    }
}

// Black keys are spelt as the sharp of the step below: key 61 has remainder 1, so C with an alter
// of 1.
constexpr char kStepOf[12] = {'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};
constexpr bool kSharp[12] = {false, true,  false, true,  false, false,
                             true,  false, true,  false, true,  false};

// Holds references only, so the chord and lyric lists must outlive the call it is passed to.
struct StaffWriting {
    const std::vector<XmlChord>& chords;  // in start order, not overlapping
    int staff;
    int voice;
    bool drums;
    const std::vector<XmlLyric>& lyrics;  // by position (stable)
};

// Position counts from the start of the bar, since that is what decides where split_sixteenths may
// break the rest.
void write_rests(std::string& out, const StaffWriting& w, std::int64_t length,
                 std::int64_t position) {
    for (const std::int64_t piece : split_sixteenths(length, position)) {
        const PieceType t = piece_type(piece);
        fmt::format_to(std::back_inserter(out),
                       "<note><rest/><duration>{}</duration><voice>{}</voice><type>{}</type>{}"
                       "<staff>{}</staff></note>\n",
                       piece, w.voice, t.word, t.dotted ? "<dot/>" : "", w.staff);
    }
}

// MusicXML's octaves run from 0: a key below C0 (12) is written an octave up.
int written_octave(std::uint8_t key) {
    // Middle C, key 60, gives 60 / 12 - 1 = 4. Keys 0 to 11 would give -1 and become 0;
    // write_musicxml counts these as raised.
    return std::max(key / 12 - 1, 0);
}

// One lyric of the syllables a note sings: those of one word as one text, words joined by
// elisions.
void write_lyric(std::string& out, std::span<const XmlLyric> syllables) {
    out += "<lyric number=\"1\">";
    for (std::size_t i = 0; i < syllables.size();) {
        std::string text = syllables[i].text;
        std::size_t j = i + 1;
        // Gathers the syllables that carry on the same word, stopping at the next one that begins
        // a word.
        for (; j < syllables.size() && !syllables[j].begins; ++j) text += syllables[j].text;
        // The run's first syllable tells whether the word begins here, its last whether it ends
        // here. Both halves of a two-syllable word on one note are "single"; the first half alone
        // is "begin", and the second alone "end".
        const bool begins = syllables[i].begins, ends = syllables[j - 1].ends;
        const char* syllabic = begins ? (ends ? "single" : "begin") : (ends ? "end" : "middle");
        if (i > 0) out += "<elision>\u203f</elision>";
        fmt::format_to(std::back_inserter(out), "<syllabic>{}</syllabic><text>{}</text>", syllabic,
                       xml_escape(text));
        i = j;
    }
    out += "</lyric>";
}

// Writes one piece of a chord as a note element per key. The elements follow the order MusicXML
// prescribes: duration, ties, voice, type, dot, staff, notations, lyric; moving one makes the
// document invalid.
void write_note_group(std::string& out, const StaffWriting& w, const XmlChord& chord,
                      std::int64_t piece, bool tie_from, bool tie_to,
                      std::span<const XmlLyric> lyric) {
    const PieceType t = piece_type(piece);
    for (std::size_t k = 0; k < chord.keys.size(); ++k) {
        const std::uint8_t key = chord.keys[k];
        out += "<note>";
        // Marks the note as sounding with the one before it; without the mark it would follow
        // after it and overfill the bar.
        if (k > 0) out += "<chord/>";
        if (w.drums) {
            // Drum notes are finished in this branch, and leave before the ties and lyrics.
            const DrumDisplay d = drum_display(key);
            fmt::format_to(std::back_inserter(out),
                           "<unpitched><display-step>{}</display-step><display-octave>{}"
                           "</display-octave></unpitched><duration>{}</duration><voice>{}</voice>"
                           "<type>{}</type>{}<notehead>{}</notehead><staff>{}</staff></note>\n",
                           d.step, d.octave, piece, w.voice, t.word, t.dotted ? "<dot/>" : "",
                           d.head, w.staff);
            continue;
        }
        fmt::format_to(std::back_inserter(out),
                       "<pitch><step>{}</step>{}<octave>{}</octave></pitch>", kStepOf[key % 12],
                       kSharp[key % 12] ? "<alter>1</alter>" : "", written_octave(key));
        fmt::format_to(std::back_inserter(out), "<duration>{}</duration>", piece);
        // A piece in the middle of a long note gets both: it ends the tie from the piece before
        // and starts one to the next. The tie elements here concern the sound, the tied ones
        // further down the drawn curve.
        if (tie_from) out += "<tie type=\"stop\"/>";
        if (tie_to) out += "<tie type=\"start\"/>";
        fmt::format_to(std::back_inserter(out), "<voice>{}</voice><type>{}</type>", w.voice,
                       t.word);
        if (t.dotted) out += "<dot/>";
        fmt::format_to(std::back_inserter(out), "<staff>{}</staff>", w.staff);
        if (tie_from || tie_to) {
            out += "<notations>";
            if (tie_from) out += "<tied type=\"stop\"/>";
            if (tie_to) out += "<tied type=\"start\"/>";
            out += "</notations>";
        }
        // Only the lowest key carries the text, so a chord shows its syllables once.
        if (!lyric.empty() && k == 0) write_lyric(out, lyric);
        out += "</note>\n";
    }
}

// Per chord, the first of its lyrics (and one more entry for the end): a syllable goes to the
// chord sounding at its position, the last starting at or before it (the first chord for one
// before them all), so a chord may sing several and none is lost.
std::vector<std::size_t> chord_lyric_starts(const StaffWriting& w) {
    // Every entry starts at the end of the lyrics. Drum staves thus get empty ranges throughout,
    // and the extra last entry is already right.
    std::vector<std::size_t> from(w.chords.size() + 1, w.lyrics.size());
    if (w.drums) return from;
    std::size_t l = 0;
    for (std::size_t c = 0; c < w.chords.size(); ++c) {
        // With chords at 0 and 4 and syllables at 0, 2 and 4 the entries become 0, 2 and 3: the
        // first chord sings two syllables, the second one.
        from[c] = l;
        const bool last = c + 1 == w.chords.size();
        while (l < w.lyrics.size() && (last || w.lyrics[l].position < w.chords[c + 1].start)) ++l;
    }
    return from;
}

// One text per exported bar, bars first .. first + count - 1.
std::vector<std::string> write_staff_measures(const StaffWriting& w, std::uint64_t count,
                                              std::uint64_t first) {
    const std::vector<std::size_t> lyric_from = chord_lyric_starts(w);
    std::vector<std::string> bars;
    bars.reserve(count);
    // Carried from bar to bar. Chords are in order without overlap, so one that ended before this
    // bar is not needed again.
    std::size_t next = 0;
    for (std::uint64_t b = 0; b < count; ++b) {
        std::string out;
        const std::int64_t s = kBar * static_cast<std::int64_t>(first + b);
        const std::int64_t e = s + kBar;
        std::int64_t cursor = s;
        while (next < w.chords.size() && w.chords[next].end <= s) ++next;
        // Uses its own index and leaves next alone, so a chord reaching over the bar line is met
        // again in the following bar.
        for (std::size_t i = next; i < w.chords.size() && w.chords[i].start < e; ++i) {
            const XmlChord& c = w.chords[i];
            // Cuts the chord to this bar: one from 12 to 20 is written as 12 to 16 here and as 16
            // to 20 in the next bar, joined by a tie.
            const std::int64_t cs = std::max(c.start, s);
            const std::int64_t ce = std::min(c.end, e);
            if (cs > cursor) write_rests(out, w, cs - cursor, cursor - s);
            cursor = ce;
            std::span<const XmlLyric> lyric;
            // Only the bar in which the chord starts gets its text, so the tied remainder in later
            // bars does not repeat it.
            if (c.start >= s)
                lyric =
                    std::span(w.lyrics).subspan(lyric_from[i], lyric_from[i + 1] - lyric_from[i]);
            const std::vector<std::int64_t> pieces = split_sixteenths(ce - cs, cs - s);
            for (std::size_t p = 0; p < pieces.size(); ++p) {
                // A tie is needed where the chord was split, either into pieces within the bar or
                // by the bar line on this side.
                const bool tie_from = !w.drums && (p > 0 || c.start < s);
                const bool tie_to = !w.drums && (p + 1 < pieces.size() || c.end > e);
                write_note_group(out, w, c, pieces[p], tie_from, tie_to,
                                 p == 0 ? lyric : std::span<const XmlLyric>{});
            }
        }
        // The cursor has not moved, so no chord touched this bar, and a single whole-bar rest
        // fills it.
        if (cursor == s) {
            fmt::format_to(std::back_inserter(out),
                           "<note><rest measure=\"yes\"/><duration>16</duration><voice>{}</voice>"
                           "<staff>{}</staff></note>\n",
                           w.voice, w.staff);
        } else if (cursor < e) {
            // Fills the bar up to 16 sixteenths; the step back to the second staff counts on that
            // sum.
            write_rests(out, w, e - cursor, cursor - s);
        }
        bars.push_back(std::move(out));
    }
    return bars;
}

// Turns the source's syllables into grid positions, with the same rounding as the notes so that a
// syllable on a note's start stays on it.
std::vector<XmlLyric> part_lyrics(const std::vector<SheetLyric>& syllables) {
    std::vector<XmlLyric> out;
    out.reserve(syllables.size());
    for (std::size_t i = 0; i < syllables.size(); ++i) {
        // A word ends where the next syllable begins a new one, or at the end of the list. This is
        // read from the list order, so it must happen before the sort.
        const bool next_begins = i + 1 == syllables.size() || syllables[i + 1].new_word;
        out.push_back({syllables[i].text, grid_round(4 * syllables[i].start), syllables[i].new_word,
                       next_begins});
    }
    // By position, keeping list order among equals.
    std::ranges::stable_sort(out, {}, &XmlLyric::position);
    return out;
}

// What a part's MIDI instrument says, so that a reader plays and names the part as we do.
struct XmlSound {
    std::optional<std::uint8_t> program;  // General MIDI, from 0; none when the track has none
    bool percussion = false;              // the General MIDI drum channel (10)
};

// The track field is the index in the project, kept because the lyric source is asked by it and
// parts are numbered without the skipped tracks.
struct XmlPart {
    std::string name;
    std::vector<XmlNote> notes;
    std::uint64_t track = 0;
    bool drums = false;
    XmlSound sound;
};

// The General MIDI program of a patch file of the General MIDI set, "GM/NNN Name.<ext>" with NNN
// the program counted from 1; none for any other path.
std::optional<std::uint8_t> gm_set_program(const std::string& patch) {
    const std::filesystem::path path(patch);
    if (path.parent_path().filename() != "GM") return std::nullopt;
    const std::string file = path.filename().string();
    // The length check also covers the three digits read below.
    if (file.size() < 4 || file[3] != ' ') return std::nullopt;
    int number = 0;
    for (int i = 0; i < 3; ++i) {
        if (file[i] < '0' || file[i] > '9') return std::nullopt;
        number = number * 10 + (file[i] - '0');
    }
    // "001" gives program 0 and "128" gives 127; "000" or "129" gives none.
    if (number < 1 || number > 128) return std::nullopt;
    return static_cast<std::uint8_t>(number - 1);
}

// A SoundFont track names its preset's bank and program (bank 128 holds the drum kits); a
// synthesiser track made from the General MIDI patch set, its file's program.
XmlSound track_sound(const Track& track) {
    XmlSound sound;
    sound.percussion = track.instrument_kind == "drums";
    // The cast yields null for a track without an instrument too, which then goes by its patch
    // path.
    if (const auto* sf2 = dynamic_cast<const dsp::SoundFontInstrument*>(track.instrument.get())) {
        const std::vector<dsp::Sf2Preset>& presets = sf2->bank().presets;
        // Here program() is a place in the list of presets, not a General MIDI number; past the
        // end of the list the part stays without a program.
        if (sf2->program() < presets.size()) {
            const dsp::Sf2Preset& preset = presets[sf2->program()];
            if (preset.bank == 128)
                sound.percussion = true;
            else if (preset.program < 128)
                sound.program = static_cast<std::uint8_t>(preset.program);
        }
    } else if (!sound.percussion) {
        sound.program = gm_set_program(track.patch);
    }
    return sound;
}

// The part's instrument in the part list: named after its General MIDI program where it has one,
// else after the part; on channel 10 for drums, else on channels 1 to 16 in turn without 10.
void put_score_instrument(std::string& out, std::size_t number, const XmlPart& part,
                          std::size_t& melodic) {
    const XmlSound& sound = part.sound;
    const std::string name =
        sound.program ? std::string(gm_program_name(*sound.program)) : part.name;
    std::size_t channel = 10;
    if (!sound.percussion) {
        // Counts 0 to 8 give channels 1 to 9. Count 9 gives 10, which is moved to 11, count 14
        // gives 16, and count 15 starts again at 1.
        channel = melodic % 15 + 1;
        if (channel >= 10) ++channel;
        // Drum parts do not advance the count, so they leave no gap in the channels.
        ++melodic;
    }
    fmt::format_to(std::back_inserter(out),
                   "<score-instrument id=\"P{0}-I1\"><instrument-name>{1}</instrument-name>"
                   "</score-instrument><midi-instrument id=\"P{0}-I1\"><midi-channel>{2}"
                   "</midi-channel>",
                   number, xml_escape(name), channel);
    // The program is held from 0, but MusicXML counts from 1.
    if (sound.program)
        fmt::format_to(std::back_inserter(out), "<midi-program>{}</midi-program>",
                       *sound.program + 1);
    out += "</midi-instrument>";
}

// Low byte first, as ZIP requires, whatever the byte order of the machine.
void put_u16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put_u32(std::string& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

std::uint32_t crc_of(std::string_view data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (!data.empty()) {
        // The length zlib takes may be narrower than size_t, so long data is fed in blocks of at
        // most 2^30 bytes, carrying the checksum on.
        const uInt n = static_cast<uInt>(std::min<std::size_t>(data.size(), 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), n);
        data.remove_prefix(n);
    }
    return static_cast<std::uint32_t>(crc);
}

// Tells a reader which member is the score; the path must match the name write_mxl gives that
// member.
constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container><rootfiles><rootfile "
    "full-path=\"score.xml\" media-type=\"application/vnd.recordare.musicxml+xml\"/>"
    "</rootfiles></container>\n";

}  // namespace

// Cuts a length into note values, each time taking the largest that fits and may start at this
// position. From position 2, a length of 6 becomes 3, 1 and 2: the 3 is allowed on an even
// position, the 1 leads back to one, and 2 remains. A length of zero or less gives no pieces.
std::vector<std::int64_t> split_sixteenths(std::int64_t length, std::int64_t position) {
    std::vector<std::int64_t> pieces;
    while (length > 0) {
        // One sixteenth fits anywhere, so each round shortens the length and the loop ends.
        std::int64_t c = 1;
        if (length >= 16 && position % 16 == 0)
            c = 16;
        else if (length >= 12 && position % 4 == 0)
            c = 12;
        else if (length >= 8 && position % 8 == 0)
            c = 8;
        else if (length >= 6 && position % 4 == 0)
            c = 6;
        else if (length >= 4 && position % 4 == 0)
            c = 4;
        else if (length >= 3 && position % 2 == 0)
            c = 3;
        else if (length >= 2 && position % 2 == 0)
            c = 2;
        pieces.push_back(c);
        length -= c;
        position += c;
    }
    return pieces;
}

// Collects the parts first, as the part list must precede all music, then writes each part bar by
// bar. Both passes number the parts by their place in the list, which ties a part's notes to its
// name and instrument.
MusicXmlDocument write_musicxml(const Project& project, const MusicXmlRequest& request,
                                const void* lyric_context, SheetLyricSource source) {
    SheetOptions range_options;
    range_options.from = request.from;
    range_options.to = request.to;
    const SheetRange range = sheet_range(project, range_options);
    const std::uint64_t first = std::min(range.first, kFarBar);
    const std::uint64_t last = std::min(range.last, kFarBar);
    // An empty range still counts as one bar.
    const std::uint64_t count = last > first ? last - first : 1;
    const std::int64_t lo = kBar * static_cast<std::int64_t>(first);
    const std::int64_t hi = kBar * static_cast<std::int64_t>(last);

    // The requested order becomes the order of the parts, and an index given twice gives two
    // parts; an empty request means every track in project order.
    std::vector<std::uint64_t> order = request.tracks;
    if (order.empty())
        for (std::uint64_t i = 0; i < project.tracks.size(); ++i) order.push_back(i);
    std::vector<XmlPart> parts;
    for (const std::uint64_t index : order) {
        if (index >= project.tracks.size()) continue;
        const Track& track = project.tracks[index];
        if (track.kind != TrackKind::Instrument) continue;
        std::vector<XmlNote> notes = track_grid_notes(track);
        // Keeps notes that sound within the range. One ending exactly at its start, or starting
        // exactly at its end, is out; one begun earlier keeps its true start, so its first piece
        // is written as tied from before.
        std::erase_if(notes, [&](const XmlNote& n) { return !(n.end > lo && n.start < hi); });
        if (notes.empty()) continue;
        parts.push_back({track.name, std::move(notes), index, track.instrument_kind == "drums",
                         track_sound(track)});
    }
    // With nothing to write, the result is an empty document and not a score without parts.
    if (parts.empty()) return {};
    // Counts single notes before they are grouped into chords; drums are left out, as they have no
    // written pitch.
    std::uint64_t raised = 0;
    for (const XmlPart& part : parts)
        if (!part.drums)
            raised += static_cast<std::uint64_t>(
                std::ranges::count_if(part.notes, [](const XmlNote& n) { return n.key < 12; }));

    const std::string& title = request.title.empty() ? project.name : request.title;
    std::string out;
    // An estimate to save regrowth; the text may become longer.
    out.reserve(4096 + parts.size() * count * 512);
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE score-partwise PUBLIC "
        "\"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
        "\"http://www.musicxml.org/dtds/partwise.dtd\">\n<score-partwise version=\"3.1\">\n";
    fmt::format_to(std::back_inserter(out),
                   "<work><work-title>{}</work-title></work>\n<identification><encoding>"
                   "<software>ZidiDuroded</software></encoding></identification>\n<part-list>\n",
                   xml_escape(title));
    std::size_t melodic = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        fmt::format_to(std::back_inserter(out), "<score-part id=\"P{}\"><part-name>{}</part-name>",
                       p + 1, xml_escape(parts[p].name));
        put_score_instrument(out, p + 1, parts[p], melodic);
        out += "</score-part>\n";
    }
    out += "</part-list>\n";

    for (std::size_t p = 0; p < parts.size(); ++p) {
        const XmlPart& part = parts[p];
        // The extremes start the wrong way round so that the first note sets both; a part has at
        // least one note.
        std::uint8_t lo_key = 127, hi_key = 0;
        for (const XmlNote& n : part.notes) {
            lo_key = std::min(lo_key, n.key);
            hi_key = std::max(hi_key, n.key);
        }
        // Two staves are used only when the part goes both below 55 and up to 62 or higher: 50 to
        // 70 gets two, 55 to 80 a single G clef, and 40 to 61 a single F clef.
        const bool grand = !part.drums && lo_key < 55 && hi_key >= 62;
        std::vector<XmlNote> upper, lower;
        if (grand) {
            // Splits at middle C: key 60 goes up, 59 down. The sorted order survives in both
            // halves, as group_chords needs.
            for (const XmlNote& n : part.notes) (n.key >= 60 ? upper : lower).push_back(n);
        } else {
            upper = part.notes;
        }
        const std::vector<XmlLyric> lyrics =
            part_lyrics(source ? source(lyric_context, part.track) : std::vector<SheetLyric>{});
        // A named list, because the staff description keeps a reference to it. Lyrics belong to
        // the upper staff alone, so nothing is sung twice.
        const std::vector<XmlLyric> no_lyrics;
        const std::vector<XmlChord> upper_chords = group_chords(upper);
        const std::vector<XmlChord> lower_chords = group_chords(lower);
        const std::vector<std::string> staff1 =
            write_staff_measures({upper_chords, 1, 1, part.drums, lyrics}, count, first);
        std::vector<std::string> staff2;
        // Voice 5 keeps the lower staff's notes apart from voice 1 of the upper one.
        if (grand)
            staff2 = write_staff_measures({lower_chords, 2, 5, false, no_lyrics}, count, first);

        const char* clef = part.drums ? "<clef><sign>percussion</sign></clef>"
                           : grand    ? "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2"
                                        "</line></clef><clef number=\"2\"><sign>F</sign><line>4"
                                        "</line></clef>"
                           : hi_key >= 62 ? "<clef><sign>G</sign><line>2</line></clef>"
                                          : "<clef><sign>F</sign><line>4</line></clef>";
        fmt::format_to(std::back_inserter(out), "<part id=\"P{}\">\n", p + 1);
        for (std::uint64_t b = 0; b < count; ++b) {
            // Bars keep their number in the song, counted from 1: an export from index 8 begins
            // with measure 9.
            fmt::format_to(std::back_inserter(out), "<measure number=\"{}\">\n", first + 1 + b);
            // These settings hold until changed, so the first bar is enough. Four divisions to the
            // quarter make one unit of duration a sixteenth.
            if (b == 0) {
                fmt::format_to(std::back_inserter(out),
                               "<attributes><divisions>4</divisions><key><fifths>0</fifths></key>"
                               "<time><beats>4</beats><beat-type>4</beat-type></time>{}"
                               "</attributes>\n",
                               clef);
                // The tempo applies to the whole score, so it stands in the first part only.
                if (p == 0) {
                    const std::string tempo = format_decimal(project.bpm);
                    fmt::format_to(std::back_inserter(out),
                                   "<direction placement=\"above\"><direction-type><metronome>"
                                   "<beat-unit>quarter</beat-unit><per-minute>{}</per-minute>"
                                   "</metronome></direction-type><sound tempo=\"{}\"/>"
                                   "</direction>\n",
                                   tempo, tempo);
                }
            }
            out += staff1[b];
            if (grand) {
                // Moves the reader back a full bar, so that the second staff starts together with
                // the first.
                out += "<backup><duration>16</duration></backup>\n";
                out += staff2[b];
            }
            out += "</measure>\n";
        }
        out += "</part>\n";
    }
    out += "</score-partwise>\n";
    return {std::move(out), parts.size(), raised};
}

// Writes the archive in one pass: each member's header and data, then the directory that points
// back to them, then the end record that points to the directory.
std::string write_mxl(std::string_view text) {
    struct Member {
        std::string_view name;
        std::string_view data;
        std::uint32_t crc;
        std::uint32_t offset;
    };
    Member members[2] = {{"META-INF/container.xml", kContainer, crc_of(kContainer), 0},
                         {"score.xml", text, crc_of(text), 0}};
    // From the flags to the extra field's length, local headers and directory records agree:
    // stored, dated 1 January 1980, no extra field.
    const auto put_shared_fields = [](std::string& out, const Member& m) {
        const auto size = static_cast<std::uint32_t>(m.data.size());
        // Flags, method, time and date. The date packs the month from bit 5 and the day below it,
        // so 1 x 32 + 1 = 0x21. A fixed date makes equal scores give equal bytes.
        for (const std::uint32_t v : {0u, 0u, 0u, 0x0021u}) put_u16(out, v);
        // The packed and the plain size are the same number, because the data is stored as it is.
        for (const std::uint32_t v : {m.crc, size, size}) put_u32(out, v);
        put_u16(out, static_cast<std::uint32_t>(m.name.size()));
        put_u16(out, 0);
    };
    std::string out;
    // The exact overhead: two local headers of 30 bytes, two directory records of 46, an end
    // record of 22, both names (22 + 9) twice, and 171 bytes of container text make 407.
    out.reserve(text.size() + 407);
    for (Member& m : members) {
        // Taken before the header is written, since the directory record must point at the header
        // and not at the data.
        m.offset = static_cast<std::uint32_t>(out.size());
        put_u32(out, 0x04034B50);
        put_u16(out, 20);
        put_shared_fields(out, m);
        out += m.name;
        out += m.data;
    }
    const std::size_t directory = out.size();
    for (const Member& m : members) {
        put_u32(out, 0x02014B50);
        put_u16(out, 20);
        put_u16(out, 20);
        put_shared_fields(out, m);
        for (const std::uint32_t v : {0u, 0u, 0u}) put_u16(out, v);  // comment, disk, internal
        put_u32(out, 0);                                             // external attributes
        put_u32(out, m.offset);
        out += m.name;
    }
    const auto directory_size = static_cast<std::uint32_t>(out.size() - directory);
    put_u32(out, 0x06054B50);
    // Two disk numbers, then the number of entries on this disk and in total; both 2s must follow
    // the size of the member list.
    for (const std::uint32_t v : {0u, 0u, 2u, 2u}) put_u16(out, v);
    put_u32(out, directory_size);
    // The directory's own offset, by which a reader starting from the end of the archive finds the
    // members.
    put_u32(out, static_cast<std::uint32_t>(directory));
    put_u16(out, 0);
    return out;
}

}  // namespace zunt::daw
