/*
 * Gives the parts of an imported song a role and a sound, one part per call of ai_part_choice. The
 * AiPartWalk carries the next track index and the number of uses of each role between calls, so
 * one walk has to serve the whole song. For a part with a program, the model's answer is read by
 * ai_role_from_text and taken if it fits the range and the role is not used up; otherwise
 * guess_role_from_track decides from the name and the notes. The role then goes to
 * choose_sound_for_role, except for drum samples, which are searched for by name.
 */
#include "songgen/part_roles.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "songgen/import_describe.hpp"
#include "songgen/request_words.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// The words must be lower case, since they are compared with a lower-cased track name.
struct NameRule {
    std::initializer_list<std::string_view> words;
    std::string_view role;
};

const std::array<NameRule, 20>& name_rules() {
    // The first matching row wins, so special rows stand before general ones: "Sub Bass" becomes
    // "sub bass" because that row comes before the plain "bass" row.
    static const std::array<NameRule, 20> rules = {{
        {{"wobble", "wub"}, "wobble bass"},
        {{"reese", "neuro", "growl"}, "growl bass"},
        {{"acid", "303"}, "acid bass"},
        {{"sub", "808"}, "sub bass"},
        {{"bass"}, "rolling bass"},
        {{"riser", "sweep", "uplift"}, "riser"},
        {{"arp", "sequence"}, "arp"},
        {{"bell", "chime", "glock", "mallet", "marimba"}, "bell"},
        {{"choir", "aah", "ooh"}, "choir"},
        {{"vox", "voice", "vocal"}, "voice"},
        {{"string", "violin", "cello", "orchestra", "viola"}, "strings"},
        {{"trumpet", "brass", "horn", "trombone"}, "brass"},
        {{"flute", "oboe", "clarinet", "sax"}, "woodwind"},
        {{"piano"}, "piano"},
        {{"organ"}, "organ"},
        {{"guitar", "banjo", "harp"}, "guitar"},
        {{"keys", "rhodes", "epiano"}, "keys"},
        {{"pad", "atmos", "ambient", "drone"}, "warm pad"},
        {{"pluck", "pizz", "stab"}, "pluck"},
        {{"lead", "solo"}, "supersaw lead"},
    }};
    return rules;
}

// Whether the word occurs in the lower-case name. "arp" inside "harp" is the harp's (a
// harpsichord is no arpeggio), so the guitar row can take it.
bool name_says(std::string_view name, std::string_view word) {
    // Goes on after a refused hit: in "harp arp" the first "arp" follows an h, but the second one
    // counts.
    for (std::size_t at = name.find(word); at != std::string_view::npos;
         at = name.find(word, at + 1))
        if (word != "arp" || at == 0 || name[at - 1] != 'h') return true;
    return false;
}

bool role_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Letters and digits: ASCII ones, and every byte of a character beyond ASCII.
bool role_word_byte(char c) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and fail
    // the comparison.
    return role_ascii_alnum(c) || static_cast<unsigned char>(c) >= 0x80;
}

// The key at position count / 2 of the sorted keys; `none` without notes.
int part_median_key(const ImportedTrack& t, int none) {
    if (t.notes.empty()) return none;
    std::vector<std::uint8_t> keys;
    keys.reserve(t.notes.size());
    for (const Note& n : t.notes) keys.push_back(n.key);
    const auto mid = keys.begin() + static_cast<std::ptrdiff_t>(keys.size() / 2);
    // Puts just the middle key in its place, which is cheaper than a full sort and gives the same
    // median.
    std::ranges::nth_element(keys, mid);
    return *mid;
}

// Lower case, white space runs as one blank, and no other non-word bytes at either end.
std::string normalised_role(std::string_view text) {
    const std::string lower = theory_lower(text);
    std::string out;
    for (std::string_view word : split_words(lower, "", false)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    // Trims both ends but leaves inner signs alone: "**Sub   Bass!**" becomes "sub bass".
    const auto first = std::ranges::find_if(out, role_word_byte);
    out.erase(out.begin(), first);
    while (!out.empty() && !role_word_byte(out.back())) out.pop_back();
    return out;
}

// Keeps the bytes `keep` accepts, then trims blanks and lower-cases.
template <class Keep>
std::string cleaned_words(std::string_view text, Keep keep) {
    std::string kept;
    for (char c : text)
        if (keep(c)) kept += c;
    // Trimming comes after the filter because dropped characters can leave blanks at the ends:
    // "Kick 01" without its digits is "Kick " and ends as "kick".
    return theory_lower(strip_chars(kept, " "));
}

std::string sample_search_words(const AiPartWalk& walk, const ImportedTrack& t,
                                std::uint64_t part) {
    for (const auto& [index, words] : walk.answer.samples) {
        if (index != part) continue;
        std::string asked = cleaned_words(
            words, [](char c) { return role_word_byte(c) || c == ' ' || c == '-'; });
        // Wording that is empty after cleaning, or 40 bytes and longer, is passed over in favour
        // of the track name.
        if (!asked.empty() && asked.size() < 40) return asked;
        // Just the first entry for a part is considered, even if it was not usable.
        break;
    }
    return cleaned_words(t.name, [](char c) {
        return (role_word_byte(c) && !(c >= '0' && c <= '9')) || c == ' ' || c == '-';
    });
}

// The first entry for the part decides. If its text names no known role the result is empty, the
// same as for a part without an entry.
std::optional<std::string_view> model_role(const AiPartWalk& walk, std::uint64_t part) {
    for (const auto& [index, role] : walk.answer.roles)
        if (index == part) return ai_role_from_text(role);
    return std::nullopt;
}

bool acoustic_style(std::string_view style) {
    return style == "folk" || style == "jazz" || style == "cinematic" || style == "orchestral";
}

// Refuses roles that do not fit the range: a bass with a median from 60 up, or another role with a
// median from 1 to 42. A median of 0 is what the caller passes for a part without notes, and it
// refuses nothing but drums.
bool rejected(std::string_view role, int median) {
    const bool bass = role.find("bass") != std::string_view::npos;
    return role == "drums" || (bass && median >= 60) || (!bass && median >= 1 && median <= 42);
}

}  // namespace

AiPartWalk::AiPartWalk(const ImportedSong& s, const AiImportAnswer& a, std::string st,
                       const SoundWorld& w)
    : song(s), answer(a), style(std::move(st)), tempo(s.tempo.value_or(0)), world(w) {
    std::uint64_t melodic = 0;
    for (const ImportedTrack& t : s.tracks)
        if (t.audio_clips.empty() && imported_has_program(t)) ++melodic;
    // A role from the model may be used by a third of the parts with a program, but by at least
    // two: 8 such parts give 2, 9 give 3, 12 give 4.
    limit = melodic / 3 < 3 ? 2 : melodic / 3;
}

// Tries three readings in turn: the text is a role, the text contains a role, or it shares whole
// words with one. The result points into the role list, not into the local text, so it stays valid
// after the return.
std::optional<std::string_view> ai_role_from_text(std::string_view text) {
    const std::string said = normalised_role(text);
    if (said.empty()) return std::nullopt;
    const std::span<const std::string_view> roles = ai_role_names();
    for (std::string_view role : roles)
        if (said == role) return role;
    for (std::string_view role : roles)
        if (said.find(role) != std::string::npos) return role;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < said.size();) {
        if (!role_word_byte(said[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < said.size() && role_word_byte(said[end])) ++end;
        // Words under three bytes are dropped: "a fat lead" leaves "fat" and "lead".
        if (end - i >= 3) words.push_back(std::string_view(said).substr(i, end - i));
        i = end;
    }
    std::optional<std::string_view> best;
    std::size_t best_count = 0;
    for (std::string_view role : roles) {
        std::size_t count = 0;
        for (std::string_view w : words)
            for (std::string_view part : split_words(role, "", false)) count += w == part ? 1 : 0;
        // With >= the later role in the list wins a tie.
        if (count > 0 && count >= best_count) {
            best = role;
            best_count = count;
        }
    }
    return best;
}

std::optional<AiPartChoice> ai_part_choice(AiPartWalk& walk) {
    // Parts made of audio clips get no choice, so part numbers in the results can have gaps.
    while (walk.next < walk.song.tracks.size() && !walk.song.tracks[walk.next].audio_clips.empty())
        ++walk.next;
    if (walk.next >= walk.song.tracks.size()) return std::nullopt;
    // Moves on before anything is decided, so the early return below cannot hand out the same part
    // twice.
    const std::uint64_t part = walk.next++;
    const ImportedTrack& t = walk.song.tracks[part];
    AiPartChoice out;
    out.part = part;

    std::optional<std::string_view> said = model_role(walk, part);
    // In these styles the model's role is dropped for programs 0 to 79, which lie before the synth
    // leads of General MIDI, and the track's own name and notes decide.
    if (acoustic_style(walk.style) && imported_has_program(t) && t.program < 80) said.reset();

    // Returns before the role counts and the sound choice: a drum sample uses up no role.
    if (t.sampler && imported_is_drum(t)) {
        out.role = "drum sample";
        out.kind = "lib";
        out.name = sample_search_words(walk, t, part);
        out.description =
            fmt::format("drum sample: \"{}\" from the library, else its own sample", out.name);
        return out;
    }
    bool guessed = false;
    if (!imported_has_program(t)) {
        out.role = "drums";
    } else {
        // The lookup creates a count of 0 for a role not seen before.
        if (said && !rejected(*said, part_median_key(t, 0)) && walk.counts[std::string(*said)] < walk.limit)
            out.role = *said;
        else {
            out.role = guess_role_from_track(t);
            guessed = true;
        }
        // Guessed roles count too and can use up a role for later answers of the model, though a
        // guess itself is not held to the limit.
        ++walk.counts[out.role];
    }
    SoundChoice sound = choose_sound_for_role(walk.style, out.role, part, walk.tempo, walk.world);
    out.kind = std::move(sound.kind);
    out.name = std::move(sound.name);
    out.description = guessed ? out.role + " (guessed from name and range)" : out.role;
    return out;
}

// The name goes first and the notes are looked at when no rule matches. A track without notes and
// without a telling name counts as median 60 with length 0, which ends at "arp".
std::string guess_role_from_track(const ImportedTrack& track) {
    if (!imported_has_program(track)) return "drums";
    const std::string name = theory_lower(track.name);
    for (const NameRule& rule : name_rules())
        for (std::string_view word : rule.words)
            if (name_says(name, word)) return std::string(rule.role);
    const int a = part_median_key(track, 60);
    // The mean note length in beats; it stays 0 without notes.
    double d = 0;
    for (const Note& n : track.notes) d += n.length;
    if (!track.notes.empty()) d /= static_cast<double>(track.notes.size());
    const std::uint64_t b = note_overlap_stats(track.notes).most;
    // Range is tested before chords, so low chords are still a bass: median 40 with a mean length
    // of 0.5 gives "rolling bass".
    if (a < 48) return d < 0.6 ? "rolling bass" : "sub bass";
    // Three notes at once make a chord part, and the length tells a held pad from a short stab.
    if (b >= 3) return d > 1.5 ? "warm pad" : "stab chord";
    if (d < 0.35) return "arp";
    return a < 64 ? "pluck" : "supersaw lead";
}

}  // namespace zunt::daw
