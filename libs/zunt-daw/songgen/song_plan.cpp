/*
 * Turns a song plan into one line of text and back, and holds the lookups both directions lean on:
 * genre rows, voice ranges, part roles and section forms. Reading splits the line at semicolons
 * and applies the fields in text order, so a later field sees what an earlier one changed; a
 * structure field, for instance, uses the form of the genre the plan holds at that moment. Section
 * words and their energies come from one constant table, while missing bar counts come from the
 * genre's default form. Nothing is remembered between calls.
 */
#include "songgen/song_plan.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include "theory/keys.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// Index of the row genre_lookup falls back to; it has to follow the "pop" row whenever the genre
// table is reordered.
constexpr std::size_t kPopRow = 11;

// A whole value read as a decimal number; none when anything is left over.
std::optional<double> plan_number(std::string_view value) {
    double x = 0;
    // from_chars also accepts "nan" and "inf", so callers must rule out not-a-number themselves;
    // "inf" gets through and is then clamped, which gives 220 for bpm.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), x);
    if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return x;
}

// Reads an unsigned 64-bit seed. from_chars takes no plus sign, so one is stripped first; a minus
// sign, trailing characters or a value above 18446744073709551615 give none.
std::optional<std::uint64_t> plan_seed(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return n;
}

// Without a precision, to_chars writes the fewest digits that read back as the same double: 124
// gives "124", 97.5 gives "97.5". The 32 characters are enough for any double in this form.
std::string shortest_number(double x) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
    return std::string(buffer.data(), result.ptr);
}

// Energies are not written, so text alone cannot restore them; song_plan_apply_text compares
// against this output to avoid losing them.
std::string structure_text(std::span<const SongSection> sections) {
    std::string out;
    for (const SongSection& s : sections) {
        if (!out.empty()) out += ", ";
        out += fmt::format("{} {}", s.name, s.bars);
    }
    return out;
}

std::string joined(std::span<const std::string> parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

struct SectionWord {
    std::string_view word;
    std::string_view canonical;
    double energy;
};
// Words are matched whole and in lower case. Several spellings share a canonical word, and
// spellings of the same canonical word carry the same energy.
constexpr std::array<SectionWord, 18> kSectionWords = {{
    {"intro", "intro", 0.3},
    {"verse", "verse", 0.55},
    {"pre", "build", 0.6},
    {"prechorus", "build", 0.6},
    {"pre-chorus", "build", 0.6},
    {"build", "build", 0.6},
    {"buildup", "build", 0.6},
    {"chorus", "chorus", 0.88},
    {"hook", "chorus", 0.88},
    {"refrain", "chorus", 0.88},
    {"drop", "drop", 1.0},
    {"break", "break", 0.35},
    {"breakdown", "break", 0.35},
    {"bridge", "bridge", 0.5},
    {"outro", "outro", 0.3},
    {"theme", "theme", 0.55},
    {"climax", "climax", 1.0},
    {"development", "development", 0.5},
}};

const SectionWord* section_word(std::string_view word) {
    const auto it = std::ranges::find(kSectionWords, word, &SectionWord::word);
    return it == kSectionWords.end() ? nullptr : &*it;
}

// Four bars times the nearest whole number of x, at least four bars; bounded so the count fits.
std::uint32_t form_length(double x) {
    double n = std::round(x);
    // Written as a negated comparison so that not-a-number also becomes 1; with n < 1 it would
    // slip through to the integer cast.
    if (!(n >= 1)) n = 1;
    n = std::min(n, 1048576.0);
    return 4 * static_cast<std::uint32_t>(n);
}

// Decides which code points belong to a word. Ill-formed UTF-8 arrives as a negative value and so
// ends the word. The bounds 0xAA and 0xB2 are the first non-ASCII letter and number, so they
// merely spare the property lookups below them.
bool form_char(std::int32_t c) {
    if (c < 0) return false;
    if (c < 0x80) return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
    if (c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    return c >= 0xB2 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Accepts 1 to 64 written purely in ASCII digits. The digit test comes first because from_chars
// would stop quietly at the "b" of "8bars"; a count too large for 32 bits fails through ec.
std::optional<std::uint32_t> bar_count(std::string_view word) {
    if (word.empty() || !std::ranges::all_of(word, [](char ch) { return ch >= '0' && ch <= '9'; }))
        return std::nullopt;
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (ec != std::errc{} || n < 1 || n > 64) return std::nullopt;
    return n;
}

}  // namespace

const GenreProfile& genre_lookup(std::string_view text) {
    const std::string word = theory_word(text);
    const auto rows = genre_table();
    // Names are tried over the whole table before any alias, so a row's own name wins over the
    // same word listed as an alias of an earlier row.
    for (const GenreProfile& row : rows)
        if (row.name == word) return row;
    for (const GenreProfile& row : rows)
        if (std::ranges::find(row.aliases, word) != row.aliases.end()) return row;
    return rows[kPopRow];
}

std::pair<std::uint8_t, std::uint8_t> voice_range(std::string_view voice) {
    if (is_any(voice, {"kai", "ren", "robot"})) return {48, 67};
    if (voice == "choir") return {55, 74};
    return {60, 79};
}

// The order of the tests settles names that fit several roles: "pluck bass" is Bass because "bass"
// is looked for before "pluck". "drums" must be the whole name, so "drum loop" ends up as Chords.
PartRole part_role_of(std::string_view part) {
    const std::string name = theory_lower(part);
    const auto has = [&](std::string_view w) { return name.find(w) != std::string::npos; };
    if (name == "drums") return PartRole::Drums;
    if (has("bass")) return PartRole::Bass;
    if (has("lead") || is_any(name, {"woodwind", "brass", "voice"})) return PartRole::Melody;
    if (has("pad") || is_any(name, {"strings", "texture", "choir", "riser"})) return PartRole::Pad;
    if (is_any(name, {"pluck", "bell", "arp"})) return PartRole::Arp;
    return PartRole::Chords;
}

// Empty prog, chorus and voice are written as "auto", "same" and "none", which the reader turns
// back into empty strings. Human is rounded to two decimals, and the notes, the guide and its
// strength are left out.
std::string song_plan_text(const SongPlan& plan) {
    const Key key{static_cast<std::uint8_t>(plan.tonic % 12), plan.minor};
    return fmt::format(
        "genre={}; bpm={}; key={}; prog={}; chorus={}; structure={}; parts={}; voice={}; "
        "human={:.2f}; seed={}",
        plan.genre, shortest_number(plan.bpm), key_text(key),
        plan.prog.empty() ? "auto" : plan.prog, plan.chorus.empty() ? "same" : plan.chorus,
        structure_text(plan.sections), joined(plan.parts), plan.voice.empty() ? "none" : plan.voice,
        plan.human, plan.seed);
}

void song_plan_apply_text(SongPlan& plan, std::string_view text) {
    std::size_t from = 0;
    // The last piece has no semicolon, so semi becomes the text size and from moves one past it,
    // ending the loop. A trailing semicolon just yields an empty piece, which is skipped for
    // having no "=".
    while (from <= text.size()) {
        const std::size_t semi = std::min(text.find(';', from), text.size());
        const std::string_view piece = text.substr(from, semi - from);
        from = semi + 1;
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = theory_word(piece.substr(0, eq));
        const std::string_view value = theory_trim(piece.substr(eq + 1));
        const std::string lower = theory_lower(value);
        if (key == "genre") {
            // Unlike the numeric fields, an unknown genre is not skipped: the lookup's fallback
            // replaces the current one with "pop".
            plan.genre = std::string(genre_lookup(value).name);
        } else if (key == "bpm") {
            // Not-a-number is skipped so that a plan never holds it.
            if (auto x = plan_number(value); x && !std::isnan(*x))
                plan.bpm = std::clamp(*x, 40.0, 220.0);
        } else if (key == "human") {
            if (auto x = plan_number(value); x && !std::isnan(*x))
                plan.human = std::clamp(*x, 0.0, 1.0);
        } else if (key == "seed") {
            if (auto n = plan_seed(value)) plan.seed = *n;
        } else if (key == "key") {
            // The key parser is reached through a one-entry settings layer, with the current key
            // as the starting point, so "key=nothing" leaves A minor as it was.
            const std::array<SpecPairs, 1> layers = {SpecPairs{{"key", std::string(value)}}};
            const Key before{static_cast<std::uint8_t>(plan.tonic % 12), plan.minor};
            const Key after = part_spec_from_pairs(layers, before, PartRole::Chords).key;
            plan.tonic = after.tonic;
            plan.minor = after.minor;
        } else if (key == "prog") {
            plan.prog = lower == "auto" ? std::string() : std::string(value);
        } else if (key == "chorus") {
            plan.chorus = lower == "same" || lower == "auto" ? std::string() : std::string(value);
        } else if (key == "voice") {
            plan.voice = lower == "none" ? std::string() : lower;
        } else if (key == "parts") {
            // The list is replaced as a whole and blank names are dropped, so "parts=" clears it.
            std::vector<std::string> parts;
            std::size_t at = 0;
            while (at <= value.size()) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                std::string part = theory_word(value.substr(at, comma - at));
                if (!part.empty()) parts.push_back(std::move(part));
                at = comma + 1;
            }
            plan.parts = std::move(parts);
        } else if (key == "structure") {
            // An unchanged structure keeps its sections, since parsing again would reset their
            // energies to the word table's. It also lets a form of one or two sections pass, which
            // the parser would refuse.
            if (value == structure_text(plan.sections)) continue;
            // The parser drops everything up to the first "structure"; putting that word in front
            // makes it keep the entire value, even when the value contains the word itself.
            std::string form = "\nstructure ";
            form.append(value);
            std::ranges::replace(form, ',', ' ');
            if (auto sections = form_sections_from_text(form, genre_lookup(plan.genre).form))
                plan.sections = std::move(*sections);
        }
    }
}

std::string_view canonical_section_word(std::string_view word) {
    const SectionWord* w = section_word(word);
    return w ? w->canonical : "verse";
}

bool chorus_like_section(std::string_view word) {
    return is_any(word, {"hook", "drop", "refrain", "chorus", "climax"});
}

// Short, medium and long sections are each rounded to a multiple of four bars separately: length 1
// gives 4, 8 and 16, length 1.5 gives 8, 12 and 24. Very small lengths bring all three to 4.
std::vector<SongSection> default_form_sections(FormKind kind, double length) {
    const std::uint32_t s = form_length(length), m = form_length(2 * length),
                        l = form_length(4 * length);
    switch (kind) {
        case FormKind::Club:
            return {{"intro", 0.3, m}, {"build", 0.55, m}, {"drop", 1.0, l}, {"break", 0.35, m},
                    {"build", 0.6, m}, {"drop", 1.0, l},   {"outro", 0.3, m}};
        case FormKind::Song:
            return {{"intro", 0.35, s}, {"verse", 0.55, l}, {"chorus", 0.85, m}, {"verse", 0.55, l},
                    {"chorus", 0.9, m}, {"bridge", 0.5, m}, {"chorus", 1.0, m},  {"outro", 0.3, s}};
        default:
            return {{"intro", 0.2, m},
                    {"theme", 0.45, l},
                    {"development", 0.7, l},
                    {"climax", 0.95, m},
                    {"outro", 0.3, m}};
    }
}

// The returned views point into text, so its storage must outlive them.
std::vector<std::string_view> code_point_runs(std::string_view text, bool (*inside)(std::int32_t)) {
    std::vector<std::string_view> words;
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0, start = -1;
    while (i < size) {
        // U8_NEXT moves i past the code point it reads, so its first byte is noted beforehand; a
        // run starts or ends there.
        const std::int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(text.data(), i, size, c);
        if (inside(c)) {
            if (start < 0) start = at;
        } else if (start >= 0) {
            words.push_back(text.substr(start, at - start));
            start = -1;
        }
    }
    if (start >= 0) words.push_back(text.substr(start));
    return words;
}

std::vector<std::string_view> form_words(std::string_view text) {
    return code_point_runs(text, form_char);
}

std::optional<std::vector<SongSection>> form_sections_from_text(std::string_view text,
                                                                FormKind kind) {
    // Both kept and words are views into this lowered copy, which therefore has to live until the
    // sections are built.
    const std::string lower = theory_lower(text);
    std::string_view kept = lower;
    if (const std::size_t at = kept.find("structure"); at != std::string_view::npos)
        kept.remove_prefix(at + 9);
    else if (const std::size_t form = kept.find("form:"); form != std::string_view::npos)
        kept.remove_prefix(form + 5);
    const std::vector<std::string_view> words = form_words(kept);
    const std::vector<SongSection> defaults = default_form_sections(kind, 1.0);
    std::vector<SongSection> sections;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const SectionWord* w = section_word(words[i]);
        if (!w) continue;
        std::optional<std::uint32_t> bars;
        // Only the word directly after a section word can be its bar count, and it is then
        // consumed. In "verse 100" the count is out of range, so verse takes its default and "100"
        // is passed over as an unknown word.
        if (i + 1 < words.size()) bars = bar_count(words[i + 1]);
        if (bars) {
            ++i;
        } else {
            // The first default section of that name supplies the bars, 16 for a verse in the song
            // form; a name the form lacks gets 8.
            const auto d = std::ranges::find(defaults, w->canonical, &SongSection::name);
            bars = d == defaults.end() ? 8 : d->bars;
        }
        sections.push_back({std::string(w->canonical), w->energy, std::max(1u, *bars)});
    }
    if (sections.size() < 3) return std::nullopt;
    return sections;
}

}  // namespace zunt::daw
