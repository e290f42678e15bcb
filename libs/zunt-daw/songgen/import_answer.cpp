/*
 * Builds the questions put to a language model about an imported song and turns its free-form
 * replies into data. Both questions start with the song's description and add a list of allowed
 * words; a drum track adds one more sentence to the role question. A role reply first loses its
 * reasoning blocks, then goes to the JSON reader, and reaches the text scan only when that reader
 * finds no role. A genre reply skips these stages and is matched directly against the genre table.
 */
#include "songgen/import_answer.hpp"

#include "zunt/common/format_to.hpp"
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "interchange/answer_json.hpp"
#include "songgen/import_describe.hpp"
#include "songgen/request_words.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// Entries must be lower case, since ai_parse_genre searches a lowered answer. Between words of
// equal length the earlier one wins, as with "trance" and "techno". The 20 must match the number
// of words: a spare slot would hold an empty view, which find reports as present in any text.
constexpr std::array<std::string_view, 20> kGenreNames = {
    "trance",   "house",      "deep house", "techno",    "disco",         "hyperpop", "witch house",
    "lofi",     "ambient",    "pop",        "rock",      "jazz",          "cinematic", "synthwave",
    "drum and bass", "dubstep", "hardstyle", "chiptune", "orchestral", "folk"};

// The text with every "<think>...</think>" block taken out, first block first; the text that the
// removal joins is searched again, so "<thi<think></think>nk>" loses both blocks. Linear: the text
// kept so far is buf[0, w), the text still to read buf[r, n), and only the kept text's last 7 bytes
// are copied to the front of the rest, where a block may begin across the join.
std::string without_reasoning(std::string_view answer) {
    constexpr std::string_view kOpen = "<think>", kClose = "</think>";
    std::string buf(answer);
    std::size_t w = 0, r = 0;
    for (;;) {
        // 7 bytes are enough to rejoin either tag: the kept text holds no whole tag, so it can end
        // in at most 6 bytes of an opening or 7 of a closing one.
        const std::size_t k = std::min<std::size_t>(kOpen.size(), w);
        if (r != w) std::memmove(buf.data() + r - k, buf.data() + w - k, k);
        w -= k;
        r -= k;
        const std::size_t open = buf.find(kOpen, r);
        const std::size_t close = buf.find(kClose, r);
        // A closing tag ahead of the first opening one ends the removal, and so does an opening
        // tag that is never closed. What is left stays as text, so JSON inside an unfinished block
        // can still be read.
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        std::memmove(buf.data() + w, buf.data() + r, open - r);
        w += open - r;
        r = close + kClose.size();
    }
    buf.erase(w, r - w);
    return buf;
}

// A "part" value as an index: whole numbers as they are, fractions toward zero, negatives 0, and
// texts of digits (with an optional "+") read exactly.
std::optional<std::uint64_t> part_index(const nlohmann::json& v) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Has to come first: is_number_integer is true for unsigned values too, so the next test means
    // a negative number only after this one.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) return 0;  // signed, so below zero
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Written this way so that NaN gives 0 as well. With the bound below it keeps the cast in
        // range, as casting a double outside it is undefined behaviour.
        if (!(d > 0)) return 0;
        // The bound is 2^64, because kMax itself has no exact double. A number this large is
        // clamped, while the same digits as text give none.
        if (d >= 18446744073709551616.0) return kMax;
        return static_cast<std::uint64_t>(d);
    }
    if (!v.is_string()) return std::nullopt;
    std::string_view s = theory_trim(v.get_ref<const std::string&>());
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, as unsigned arithmetic wraps silently. With n =
        // 1844674407370955161 the digit 5 gives exactly kMax and passes; for 6 the limit drops to
        // 1844674407370955160 and the text is refused.
        if (n > (kMax - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// Steps through the "parts" array of a clean answer; false when the text has none.
bool read_json_answer(std::string_view text, AiImportAnswer& out) {
    const std::size_t open = text.find('{');
    const std::size_t close = text.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    const std::optional<nlohmann::json> doc = answer_json_parse(text.substr(open, close - open + 1));
    if (!doc || !doc->is_object()) return false;
    const auto parts = doc->find("parts");
    if (parts == doc->end() || !parts->is_array()) return false;
    const auto style = doc->find("style");
    if (style != doc->end() && style->is_string()) out.style = style->get<std::string>();
    for (const nlohmann::json& part : *parts) {
        if (!part.is_object()) continue;
        const auto at = part.find("part");
        if (at == part.end()) continue;
        const std::optional<std::uint64_t> index = part_index(*at);
        if (!index) continue;
        auto role = part.find("role");
        // "instrument" counts only when the "role" key is absent: a part with "role": 5 and
        // "instrument": "y" adds no role.
        if (role == part.end()) role = part.find("instrument");
        if (role != part.end() && role->is_string())
            out.roles.emplace_back(*index, role->get<std::string>());
        const auto sample = part.find("sample");
        if (sample != part.end() && sample->is_string())
            out.samples.emplace_back(*index, sample->get<std::string>());
    }
    return !out.roles.empty();
}

// The first run of ASCII digits as a number; none without one or when it overflows.
std::optional<std::uint64_t> first_number(std::string_view piece) {
    const std::size_t from = piece.find_first_of("0123456789");
    if (from == std::string_view::npos) return std::nullopt;
    std::uint64_t n = 0;
    for (std::size_t i = from; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(piece[i] - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// Loose text that still quotes "part", "role" and "sample": one part per "part" key.
void read_loose_answer(std::string_view text, AiImportAnswer& out) {
    // The closing quote belongs to the key, so "parts" does not match and starts no piece of its
    // own.
    constexpr std::string_view kPart = "\"part\"";
    out.style = std::string(quoted_after_key(text, "\"style\"").value_or(""));
    std::size_t at = text.find(kPart);
    while (at != std::string_view::npos) {
        const std::size_t from = at + kPart.size();
        const std::size_t next = text.find(kPart, from);
        const std::string_view piece =
            text.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from);
        // Advanced before the checks below, since each continue would otherwise test the same part
        // forever.
        at = next;
        const std::optional<std::uint64_t> index = first_number(piece);
        if (!index) continue;
        // The search stays inside this piece, so a part without a role cannot take the role of the
        // next one.
        const std::optional<std::string_view> role = quoted_after_key(piece, "\"role\"");
        if (!role) continue;
        out.roles.emplace_back(*index, std::string(*role));
        if (const auto sample = quoted_after_key(piece, "\"sample\""))
            out.samples.emplace_back(*index, std::string(*sample));
    }
}

}  // namespace

const std::string_view kAiDrumSentence =
    "\nFor a drum or percussion part also give \"sample\": two or three words to look for a "
    "matching drum sample with in a sample library (like \"crash cymbal\", \"snare\", \"closed "
    "hat\", \"kick\", \"low tom\").";

// Part numbers follow the track order of ai_example_song, from 0 for "Kit" to 4 for "Part 5", so
// the two must change together.
const std::string_view kAiExampleAnswer =
    "{\"style\": \"house\", \"parts\": [{\"part\": 0, \"role\": \"drums\"}, {\"part\": 1, "
    "\"role\": \"rolling bass\"}, {\"part\": 2, \"role\": \"warm pad\"}, {\"part\": 3, \"role\": "
    "\"supersaw lead\"}, {\"part\": 4, \"role\": \"arp\"}]}";

std::span<const std::string_view> ai_genre_names() {
    return kGenreNames;
}

std::string ai_words_text(std::span<const std::string_view> words) {
    return fmt::format("{}", fmt::join(words, ", "));
}

std::optional<std::string_view> quoted_after_key(std::string_view text, std::string_view key) {
    // The key must be passed with its own quotes. The search then starts behind its closing quote
    // and finds lofi in "style": "lofi"; a bare word would take that closing quote for the start
    // of the value.
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t open = text.find('"', at + key.size());
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    // A view into the caller's text, valid only as long as that text is.
    return text.substr(open + 1, close - open - 1);
}

AiImportAnswer ai_import_answer(std::string_view answer) {
    const std::string text = without_reasoning(answer);
    AiImportAnswer out;
    if (read_json_answer(text, out)) return out;
    out.style.clear();
    out.roles.clear();
    read_loose_answer(text, out);
    return out;
}

std::string ai_role_prompt(std::string_view file_name, const ImportedSong& song) {
    bool drums = false;
    for (const ImportedTrack& t : song.tracks) drums = drums || imported_is_drum(t);
    return fmt::format(
        "{}\nRoles to choose from: {}.\nGive the role of every part. Use a variety of roles that "
        "fit together as one song.{}",
        flp_channel_description(file_name, song), ai_words_text(ai_role_names()),
        drums ? kAiDrumSentence : std::string_view());
}

ImportedSong ai_example_song() {
    ImportedSong song;
    song.tempo = 126;
    song.length_beats = 32;
    // Returns the new track's notes by reference. Fill them before the next call, which may move
    // the tracks in memory and leave the old reference dangling. Without a program the track is
    // non-melodic. Nothing here marks it as a drum, so the example's question has no drum
    // sentence, in line with an answer that gives no samples.
    const auto track = [&](std::string name, std::optional<std::uint8_t> program) -> auto& {
        ImportedTrack& t = song.tracks.emplace_back();
        t.name = std::move(name);
        t.named = true;
        t.melodic = program.has_value();
        t.program = program.value_or(0);
        return t.notes;
    };
    const auto note = [](double start, double length, float velocity, int key) {
        Note n;
        n.start = start;
        n.length = length;
        n.velocity = velocity;
        n.pan = 0;
        n.cutoff = 0.5f;
        n.reso = 0.5f;
        n.key = static_cast<std::uint8_t>(key);
        return n;
    };
    std::vector<Note>& kit = track("Kit", std::nullopt);
    for (int b = 0; b < 64; ++b)
        for (const auto& [offset, key] : {std::pair{0.0, 36}, {0.25, 42}, {0.5, 38}, {0.75, 42}})
            kit.push_back(note(b + offset, 0.1, 0.8f, key));
    std::vector<Note>& bass = track("Bass", 38);
    for (int i = 0; i < 64; ++i) bass.push_back(note(0.5 * i, 0.3, 0.9f, 36 + 2 * (i % 4)));
    std::vector<Note>& chords = track("Chords", 89);
    for (int n = 0; n < 8; ++n)
        for (int key : {52, 59, 64, 67}) chords.push_back(note(4.0 * n, 3.8, 0.7f, key));
    std::vector<Note>& melody = track("Melody", 80);
    for (int i = 0; i < 32; ++i) melody.push_back(note(i, 0.5, 0.85f, 72 + i % 5));
    std::vector<Note>& part5 = track("Part 5", 0);
    for (int i = 0; i < 128; ++i) part5.push_back(note(0.25 * i, 0.15, 0.7f, 60 + 4 * (i % 4)));
    return song;
}

std::pair<std::string, std::string> ai_example_texts() {
    return {ai_role_prompt("example.mid", ai_example_song()), std::string(kAiExampleAnswer)};
}

std::string ai_genre_prompt(std::string_view file_name, const ImportedSong& song) {
    // Doubled braces are fmt's escape for single ones, so the model sees {"genre": "house"}.
    return fmt::format(
        "{}\nGenres to choose from: {}.\nWhat genre is this song? Answer with the genre only, as "
        "JSON like {{\"genre\": \"house\"}}.",
        flp_channel_description(file_name, song), ai_words_text(ai_genre_names()));
}

std::optional<std::string_view> ai_parse_genre(std::string_view answer) {
    const std::string lower = theory_lower(answer);
    std::string_view kept = lower;
    constexpr std::string_view kKey = "\"genre\"";
    // With the key present, only the text between it and the next such key counts: a "rock" ahead
    // of it is ignored, and of two keys the first decides.
    if (const std::size_t at = kept.find(kKey); at != std::string_view::npos) {
        kept.remove_prefix(at + kKey.size());
        kept = kept.substr(0, kept.find(kKey));
    }
    std::optional<std::string_view> best;
    // The longest match wins, so "deep house" is not reported as the "house" inside it. The result
    // points at the table's literals and stays valid after lower is gone.
    for (std::string_view genre : kGenreNames)
        if ((!best || genre.size() > best->size()) && kept.find(genre) != std::string_view::npos)
            best = genre;
    return best;
}

}  // namespace zunt::daw
