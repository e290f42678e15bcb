// The "daw_song_" family. The dispatcher does no music work of its own: the plan comes from the
// song generator, and the builtins read the arguments and format the texts scripts and a
// language model see.
#include "api_song_builtins.hpp"

#include "api_song_build.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "api_words.hpp"
#include "songgen/patch_services.hpp"
#include "songgen/request_words.hpp"
#include "songgen/song_guide.hpp"
#include "songgen/song_reference.hpp"
#include "songgen/song_request.hpp"
#include "theory/keys.hpp"
#include "theory/part_settings.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// One entry of the roles text, printed as `words = description`; `words` may name two roles at
// once, as "wobble bass / growl bass" does.
struct RoleLine {
    std::string_view words;
    std::string_view description;
};

// The order here is the order in the roles text. The size is fixed by hand: a longer list does not
// compile, while a shorter one leaves empty entries that would print as a bare " = ". The tests
// pin the first two entries, the last one and the length of the whole text, so a change here needs
// a change there.
constexpr std::array<RoleLine, 29> kRoleLines = {{
    {"drums", "a drum kit"},
    {"sub bass", "deep sine/triangle low end"},
    {"rolling bass", "moving synth bass line"},
    {"wobble bass / growl bass", "dubstep and DnB bass (single notes)"},
    {"acid bass", "squelchy resonant bass"},
    {"pluck bass", "short plucked bass"},
    {"supersaw lead", "wide bright trance/pop lead"},
    {"synth lead", "simple square/saw lead"},
    {"laser lead", "sharp electro lead"},
    {"vocal lead", "voice-like lead"},
    {"pluck", "short plucked chord/arp sound"},
    {"arp", "bright repeating arpeggio"},
    {"warm pad", "soft sustained chords"},
    {"dark pad", "low brooding sustained chords"},
    {"ambient pad", "slow wide texture chords"},
    {"strings", "string ensemble chords"},
    {"brass", "brass stabs/lines"},
    {"stab chord", "short chord hits"},
    {"keys", "electric piano/keys"},
    {"piano", "acoustic-style piano"},
    {"organ", "organ chords"},
    {"bell", "bell/glass tones"},
    {"choir", "sung 'ah' chords"},
    {"voice", "a sung line"},
    {"riser", "rising noise sweep before a drop"},
    {"texture", "quiet noise/atmosphere"},
    {"guitar", "plucked guitar"},
    {"woodwind", "flute/clarinet-like line"},
    {"hyper lead", "very bright pop lead"},
}};

// The separator goes in only once the text is non-empty, so empty words at the front leave no
// trace ("" and "a" give "a"), while a later empty word still gets its separator ("a" and "" with
// "; " give "a; ").
template <typename Range>
std::string joined(const Range& words, std::string_view separator) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += separator;
        out += w;
    }
    return out;
}

// Names in the order of the genre table; both the genre list given to scripts and the choice
// offered to the model take their order from here.
std::vector<std::string_view> genre_names() {
    std::vector<std::string_view> names;
    for (const GenreProfile& g : genre_table()) names.push_back(g.name);
    return names;
}

DawResult song_genres() {
    DawList out;
    for (std::string_view name : genre_names()) out.push_back(DawValue::str(std::string(name)));
    return DawResult::of(DawValue::list(std::move(out)));
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a length kind is added. Until it is handled, such a kind would end up as Auto, like None.
SongFitMode fit_mode_of(SongLengthKind kind) {
    switch (kind) {
        case SongLengthKind::Duration: return SongFitMode::Duration;
        case SongLengthKind::Midi: return SongFitMode::Midi;
        case SongLengthKind::Lyrics: return SongFitMode::Lyrics;
        case SongLengthKind::None: break;
    }
    return SongFitMode::Auto;
}

// At least 1, truncated; past the largest 64-bit value, the largest.
std::uint64_t seed_of(double x) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 1; `x < 1`
    // would let it through to the cast.
    if (!(x >= 1)) return 1;
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, so the limit is tested
    // first. 2^64 is exact as a double, and 1e30 therefore gives 18446744073709551615.
    if (x >= 0x1p64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

// Arguments by place: 0 prompt, 1 lyrics, 2 the model's answer, 3 reference path, 4 length factor,
// 5 seed, 6 guide path, 7 guide strength, 8 length setting. The answer is the plan text, then the
// planner's notes joined with "; ".
DawResult song_plan(std::span<const DawValue> args) {
    SongRequest request;
    request.prompt = arg_str(args, 0);
    request.lyrics = arg_str(args, 1);
    const std::string answer = arg_str(args, 2);
    if (!answer.empty()) request.answer = part_spec_pairs_from_json(answer);
    // A quarter is both the default and the floor: a missing factor, 0 or -2 all give 0.25, while
    // 1 stays 1.
    request.length_factor = args.size() < 5 ? 0.25 : std::max(arg_num(args, 4), 0.25);
    // Declared in this scope because the request keeps a pointer into it, which has to stay valid
    // until the plan is made.
    std::optional<ReferenceProfile> reference;
    // The places follow the field order of SongRequestPlaces: reference 3, seed 5, guide 6,
    // strength 7, length 8. Place 4, the length factor, was read above.
    song_request_fill(request, reference, args, {3, 5, 6, 7, 8});
    const SongPlan plan = song_plan_from_text(request);
    return DawResult::of(DawValue::list(
        {DawValue::str(song_plan_text(plan)), DawValue::str(joined(plan.notes, "; "))}));
}

// The tonic is wrapped into one octave before it is named, so 14 reads as 2.
std::string key_words(bool minor, std::uint8_t tonic) {
    return key_text(Key{static_cast<std::uint8_t>(tonic % 12), minor});
}

// Answers [summary, bpm, key, progression, genre], the same shape as the guide's answer. A failed
// measurement gives an empty list and puts the reason in the status; it is not stored, so the next
// call for that path measures again.
DawResult song_reference(DawState& state, std::span<const DawValue> args) {
    const std::string path = arg_str(args, 0);
    std::optional<ReferenceProfile> profile = reference_cache_find(path);
    if (!profile) {
        Result<ReferenceProfile> measured = reference_measure_file(path);
        if (!measured) {
            state.status = fmt::format("Reference: {}", measured.error());
            return DawResult::of(DawValue::list({}));
        }
        profile = std::move(*measured);
        reference_cache_store(path, *profile);
    }
    const ReferenceProfile& p = *profile;
    // `minor` has three values here: 2 leaves the key text empty, 1 names a minor key, and
    // anything else a major one.
    const std::string key = p.minor == 2 ? std::string() : key_words(p.minor == 1, p.tonic);
    return DawResult::of(
        DawValue::list({DawValue::str(reference_summary(p)), DawValue::num(p.bpm),
                        DawValue::str(key), DawValue::str(p.progression), DawValue::str(p.genre)}));
}

DawResult song_guide(DawState& state, std::span<const DawValue> args) {
    // A null guide means there is nothing to describe; the caller then gets an empty list, with
    // the reason in the status.
    const std::shared_ptr<const GuideAnalysis> guide = guide_analyse(arg_str(args, 0));
    if (!guide) {
        state.status = "Guide: that file has no notes I can read";
        return DawResult::of(DawValue::list({}));
    }
    std::vector<std::string> tracks;
    // At most eight parts are named, which keeps the summary short; further parts are left out
    // without a mark.
    for (std::size_t i = 0; i < guide->parts.size() && i < 8; ++i)
        tracks.push_back(
            fmt::format("{} ({})", guide->parts[i].name, part_role_word(guide->parts[i].role)));
    const std::string key = key_words(guide->minor, guide->tonic);
    // The optional pieces carry their own leading comma, so a guide without chords or sections
    // leaves no stray punctuation in the summary.
    const std::string chords = guide->chords.empty() ? "" : ", chords " + guide->chords;
    const std::string sections =
        guide->sections.empty() ? "" : fmt::format(", {} sections", guide->sections.size());
    // The tempo is rounded for reading only: 119.6 shows as 120 here, while the list below hands
    // back 119.6.
    const std::string summary =
        fmt::format("{} bars at {:.0f} bpm in {}{}{}; {}", guide->bars, guide->bpm, key, chords,
                    sections, joined(tracks, ", "));
    return DawResult::of(
        DawValue::list({DawValue::str(summary), DawValue::num(guide->bpm), DawValue::str(key),
                        DawValue::str(guide->chords), DawValue::str(guide->genre)}));
}

}  // namespace

std::string roles_text() {
    std::string out = "Roles: ";
    for (std::size_t i = 0; i < kRoleLines.size(); ++i) {
        if (i) out += "; ";
        out += fmt::format("{} = {}", kRoleLines[i].words, kRoleLines[i].description);
    }
    return out + ".";
}

// The request ends up pointing into the caller's `reference`, so that object must outlive every
// use of the request and must not be reset meanwhile.
void song_request_fill(SongRequest& request, std::optional<ReferenceProfile>& reference,
                       std::span<const DawValue> args, SongRequestPlaces at) {
    const std::string reference_path = arg_str(args, at.reference);
    // This only looks the path up and never measures, so `daw_song_reference` has to have
    // succeeded for the same path earlier in the run. With an empty path, whatever the caller
    // already had in `reference` stays and is used.
    if (!reference_path.empty()) reference = reference_cache_find(reference_path);
    request.reference = reference ? &*reference : nullptr;
    request.seed = seed_of(arg_num(args, at.seed));
    request.guide = guide_analyse(arg_str(args, at.guide));
    request.guide_strength = arg_num(args, at.strength);
    const SongLength length = song_length_parse(arg_str(args, at.length));
    request.fit = fit_mode_of(length.kind);
    request.target_seconds = length.seconds;
}

const std::string& song_model_system_text() {
    // Built on the first call and kept for the rest of the run, which is why a reference can be
    // returned.
    static const std::string text =
        "You plan songs for a music program. Reply with one JSON object "
        "only, no other text.\n" +
        instrument_catalogue_text() + roles_text();
    return text;
}

std::string song_model_prompt_text(std::string_view description, std::string_view lyrics) {
    std::string lyrics_line;
    // Lyrics of blanks alone count as none. The line is then empty but keeps its place in the
    // prompt. Lines are newlines plus one, so "a\nb\n" counts as 3.
    if (!theory_trim(lyrics).empty())
        lyrics_line =
            fmt::format("The song has lyrics ({} lines).", std::ranges::count(lyrics, '\n') + 1);
    const std::string instruction = fmt::format(
        "Fill in this JSON for the song. genre: one of [{}]. bpm: a number. key: like \"F# "
        "minor\". "
        "progression: 4 chords for the verse that suit the genre and the mood, Roman numerals in "
        "the key (upper case major, lower case minor, b for a borrowed chord) like \"i VI III "
        "VII\". chorus_progression: 4 chords for the chorus, or \"\" when it uses the verse's. "
        "structure: sections with bars like \"intro 8, verse 16, chorus 8, outro 8\". "
        "instruments: 3 to 6 of [{}].",
        joined(genre_names(), ", "), joined(ai_role_names(), ", "));
    // Kept out of the format string above and passed in as an argument, since fmt would take its
    // braces for replacement fields.
    const std::string_view answer =
        "{\"genre\": \"\", \"bpm\": 0, \"key\": \"\", \"progression\": \"\", "
        "\"chorus_progression\": \"\", \"structure\": \"\", \"instruments\": \"\"}";
    return fmt::format("Description: {}\n{}\n{}\n{}", description, lyrics_line, instruction,
                       answer);
}

// Names must match in full. The plan, the genre list and the model texts are not given the state,
// so they cannot touch the project or the status.
DawResult daw_song_dispatch(DawState& state, std::string_view name,
                            std::span<const DawValue> args) {
    if (name == "daw_song_plan") return song_plan(args);
    if (name == "daw_song_guide") return song_guide(state, args);
    if (name == "daw_song_genres") return song_genres();
    if (name == "daw_song_reference") return song_reference(state, args);
    if (name == "daw_song_model_system")
        return DawResult::of(DawValue::str(song_model_system_text()));
    if (name == "daw_song_model_prompt")
        return DawResult::of(
            DawValue::str(song_model_prompt_text(arg_str(args, 0), arg_str(args, 1))));
    if (name == "daw_song_build") return song_build(state, args);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
