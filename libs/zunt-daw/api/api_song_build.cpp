// The song build's steps, each workstation edit through `daw_call` with no lock held here (the
// engine lock is not recursive, and every builtin takes it itself).
#include "api_song_build.hpp"

#include "api_song_builtins.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "api_words.hpp"
#include "songgen/patch_lookup.hpp"
#include "songgen/patch_services.hpp"
#include "songgen/section_notes.hpp"
#include "songgen/song_arrange.hpp"
#include "songgen/song_reference.hpp"
#include "songgen/song_request.hpp"
#include "songgen/sound_choice.hpp"
#include "songgen/sung_fit.hpp"
#include "theory/keys.hpp"
#include "theory/theory_text.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt::daw {

// Turns a song request into a plan and then into tracks, clips and notes by issuing the same
// builtins a script would. `song_build` sets tempo and key, works out where each section starts in
// beats, adds the instrument parts, then the vocal, and finally the section map and the shaping.
// The index returned by each creating call is the argument of the calls that fill and name that
// track or clip, so creation must come first. An error or a result that is not a number reads as
// -1 here, and callers take a negative index as "not created" and skip what depends on it.
double call_number(DawState& state, std::string_view name, std::span<const DawValue> args) {
    const DawResult r = daw_call(state, name, args);
    const double* x = r.kind == DawResult::Kind::Value ? r.value.as_num() : nullptr;
    return x ? *x : -1;
}

namespace {

// For steps whose failure should not stop the build, such as naming; the result, errors included,
// is dropped.
void call_ignored(DawState& state, std::string_view name, std::span<const DawValue> args) {
    (void)daw_call(state, name, args);
}

// The style whose sound lists a genre borrows.
std::string_view palette_genre(std::string_view genre) {
    if (genre == "dub" || genre == "afrobeat") return "disco";
    if (genre == "trap" || genre == "garage" || genre == "hip hop" || genre == "reggaeton")
        return "pop";
    // The returned view may point into the argument, so the genre text must outlive it.
    return genre;
}

// The first file of "instruments/GM" (sorted) whose name begins with the program's prefix.
std::string gm_patch_path(int program) {
    // Program 5 gives "005 ". The trailing space ends the number, so a name starting "0051" does
    // not match.
    const std::string prefix = fmt::format("{:03} ", program);
    std::vector<std::filesystem::path> files = patch_files_in("instruments/GM");
    // Folder listings come in no guaranteed order; sorting makes the same patch win on each run.
    std::ranges::sort(files, [](const auto& a, const auto& b) { return a.native() < b.native(); });
    for (const std::filesystem::path& f : files)
        if (f.filename().native().starts_with(prefix)) return f.string();
    // With no match the path is empty, and the track is still requested with that empty path.
    return {};
}

// Flattens the notes into seven numbers each, the layout in which they are handed to
// "daw_clip_set_notes"; two notes give 14 numbers. The last three are the same constants for each
// note, so a change in field count or order must be made here and in the reserve above the loop
// together.
DawValue note_list(std::span<const NoteEvent> notes) {
    DawList out;
    out.reserve(notes.size() * 7);
    for (const NoteEvent& n : notes)
        for (double x : {n.start, n.length, static_cast<double>(n.key),
                         static_cast<double>(n.velocity), 0.0, 0.5, 0.5})
            out.push_back(DawValue::num(x));
    return DawValue::list(std::move(out));
}

bool is_blank(std::string_view text) {
    return theory_trim(text).empty();
}

// The patch of a part: (kind word, patch path or empty).
std::pair<std::string, std::string> part_sound(const std::string& part, std::size_t index,
                                               const GenreProfile& genre) {
    // Drums skip the choice by role and take the genre's own kit.
    if (part == "drums")
        return {"drums", list_kind_patches("drums", genre.kit).value_or(std::string())};
    const SoundChoice choice =
        choose_sound_for_role(palette_genre(genre.name), part, index, genre.bpm);
    // "auto" means that no named sound was chosen, so the part falls back to a synth with a patch
    // found by program number.
    if (choice.kind == "auto") return {"synth", gm_patch_path(song_gm_program(part))};
    // An unknown patch name gives an empty path, not a dropped part.
    return {choice.kind, list_kind_patches(choice.kind, choice.name).value_or(std::string())};
}

// Tracks counts only those actually added, and vocal stays -1 until a vocal track exists. Both are
// doubles because they are returned to the script as numbers.
struct BuildCounts {
    double tracks = 0;
    double vocal = -1;
};

void build_parts(DawState& state, const SongPlan& plan, const GenreProfile& genre,
                 std::span<const double> starts, std::vector<SongBuildPart>& made,
                 BuildCounts& counts) {
    // One layout serves all parts and sections, so they are all written against the same
    // arrangement.
    const SongLayout layout = song_layout(plan);
    const SongArrangement& arrangement = layout.arrangement;
    for (std::size_t p = 0; p < plan.parts.size(); ++p) {
        const std::string& part = plan.parts[p];
        const auto [kind, patch] = part_sound(part, p, genre);
        const DawValue add_args[] = {DawValue::str(kind), DawValue::str(patch)};
        const double track = call_number(state, "daw_track_add", add_args);
        // A part whose track fails is left out of `made`, so positions in `made` can differ from
        // those in the plan. `p` still counts plan parts, which the arrangement is indexed by.
        if (track < 0) continue;
        ++counts.tracks;
        const DawValue name_args[] = {DawValue::num(track), DawValue::str(song_track_name(part))};
        call_ignored(state, "daw_track_set_name", name_args);
        for (std::size_t s = 0; s < plan.sections.size(); ++s) {
            // A part or section outside the arrangement's table counts as not playing; the bounds
            // are tested before the entry is read.
            if (p >= arrangement.plays.size() || s >= arrangement.plays[p].size() ||
                !arrangement.plays[p][s])
                continue;
            const SongSection& section = plan.sections[s];
            const std::vector<NoteEvent> notes = section_part_notes(plan, layout, p, section, 0);
            // Checked before the clip is created, so a silent section leaves no empty clip behind.
            if (notes.empty()) continue;
            // Positions and lengths are in beats at four to the bar: an 8-bar section makes a clip
            // of 32 beats.
            const DawValue clip_args[] = {DawValue::num(track), DawValue::num(starts[s]),
                                          DawValue::num(section.bars * 4.0)};
            const double clip = call_number(state, "daw_clip_add_midi", clip_args);
            if (clip < 0) continue;
            const DawValue note_args[] = {DawValue::num(track), DawValue::num(clip),
                                          note_list(notes)};
            call_ignored(state, "daw_clip_set_notes", note_args);
            const DawValue clip_name[] = {DawValue::num(track), DawValue::num(clip),
                                          DawValue::str(section.name)};
            call_ignored(state, "daw_clip_set_name", clip_name);
        }
        // Recorded even when no section produced a clip. The cast is sound because negative
        // indices were skipped above.
        made.push_back({static_cast<std::uint64_t>(track), part});
    }
}

void build_vocal(DawState& state, const SongPlan& plan, std::string_view lyrics,
                 std::span<const double> starts, BuildCounts& counts) {
    std::optional<std::string> patch = list_kind_patches("voice", plan.voice);
    // An unknown voice falls back to "aria"; if that is missing too, the track is requested with
    // an empty patch path.
    if (!patch) patch = list_kind_patches("voice", "aria");
    const DawValue add_args[] = {DawValue::str("voice"),
                                 DawValue::str(patch.value_or(std::string()))};
    const double track = call_number(state, "daw_track_add", add_args);
    if (track < 0) return;
    counts.vocal = track;
    ++counts.tracks;
    const DawValue name_args[] = {DawValue::num(track),
                                  DawValue::str(fmt::format("Vocal ({})", plan.voice))};
    call_ignored(state, "daw_track_set_name", name_args);
    const std::vector<std::string> texts = lyric_chunks_for_sections(lyrics, plan.sections);
    const auto [low, high] = voice_range(plan.voice);
    const std::uint32_t sung = sung_range_word(low, high);
    // The layout needs a part for the voice, so one is appended to a copy. With four instrument
    // parts the vocal gets index 4. The caller's plan keeps its part list, which the shaping step
    // reads later.
    SongPlan with_voice = plan;
    with_voice.parts.push_back("voice");
    const std::size_t vocal_part = with_voice.parts.size() - 1;
    const SongLayout layout = song_layout(with_voice);
    const bool no_lyrics = is_blank(lyrics);
    for (std::size_t s = 0; s < plan.sections.size(); ++s) {
        const SongSection& section = plan.sections[s];
        const std::string text = s < texts.size() ? texts[s] : std::string();
        // Without lyrics only the four section names listed here are sung. With lyrics a section
        // is sung when its own chunk of text is not blank, whatever its name.
        const bool sung_here = no_lyrics ? (section.name == "drop" || section.name == "theme" ||
                                            section.name == "chorus" || section.name == "climax")
                                         : !is_blank(text);
        if (!sung_here) continue;
        const std::string words = is_blank(text) ? std::string("oh oh oh oh\nah ah ah ah") : text;
        song_sing_section(state, track, starts[s], section,
                          section_part_notes(with_voice, layout, vocal_part, section, sung), words);
    }
}

}  // namespace

// Returns the clip index, or a negative number when the clip could not be added. With no notes the
// new clip is left empty and unnamed, and its index is still returned.
double song_sing_section(DawState& state, double track, double start, const SongSection& section,
                         std::vector<NoteEvent> notes, const std::string& words) {
    const DawValue clip_args[] = {DawValue::num(track), DawValue::num(start),
                                  DawValue::num(section.bars * 4.0)};
    const double clip = call_number(state, "daw_clip_add_midi", clip_args);
    if (clip < 0 || notes.empty()) return clip;
    // The notes are adapted to the syllable count before they are stored, so the words applied
    // later meet a matching melody.
    notes = fit_notes_to_syllables(std::move(notes), lyric_load(words).syllables);
    const DawValue note_args[] = {DawValue::num(track), DawValue::num(clip), note_list(notes)};
    call_ignored(state, "daw_clip_set_notes", note_args);
    const DawValue clip_name[] = {DawValue::num(track), DawValue::num(clip),
                                  DawValue::str(section.name)};
    call_ignored(state, "daw_clip_set_name", clip_name);
    const DawValue fit_args[] = {DawValue::num(track), DawValue::num(clip), DawValue::str(words),
                                 DawValue::str("fit:shape:0:0.3:all:1.0:auto")};
    // Must come after the notes are set, because the words are laid onto the notes already in the
    // clip.
    call_ignored(state, "daw_lyrf_apply", fit_args);
    return clip;
}

int song_gm_program(std::string_view part) {
    if (part == "keys") return 5;
    if (part == "bell") return 15;
    if (part == "woodwind") return 74;
    if (part == "guitar") return 25;
    if (part == "brass") return 62;
    if (part == "choir") return 53;
    if (part == "organ") return 20;
    if (part == "strings") return 49;
    // Any part not listed above gets program 1, so its patch is looked up with the prefix "001 ".
    return 1;
}

// Capitalises the first letter of each space-separated word: "lead synth" becomes "Lead Synth".
// Only a to z change, and a hyphen does not start a new word.
std::string song_track_name(std::string_view part) {
    std::string out(part);
    bool start = true;
    for (char& c : out) {
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        start = c == ' ';
    }
    return out;
}

DawResult song_build(DawState& state, std::span<const DawValue> args) {
    // 1. The plan, from the request alone.
    SongRequest request;
    request.prompt = arg_str(args, 1);
    request.lyrics = arg_str(args, 2);
    request.length_factor = 1.0;
    std::optional<ReferenceProfile> reference;
    // The reference profile is optional; if it is still empty after this call, the brightness at
    // the end is 0.
    song_request_fill(request, reference, args, {3, 4, 5, 6, 7});
    SongPlan plan = song_plan_from_text(request);
    // 2. The caller's overrides.
    song_plan_apply_text(plan, arg_str(args, 0));
    // 3 - 5. Genre, tempo, key.
    const GenreProfile& genre = genre_lookup(plan.genre);
    // Tempo and key come from the plan after the overrides, not from the genre profile.
    call_ignored(state, "daw_set_bpm", std::array{DawValue::num(plan.bpm)});
    // The tonic is reduced to one octave, so 14 is sent as 2.
    call_ignored(state, "daw_key_set",
                 std::array{DawValue::num(plan.tonic % 12), DawValue::num(plan.minor ? 1 : 0)});
    // 6. Section starts.
    std::vector<double> starts;
    double beat = 0;
    std::uint64_t bars = 0;
    // Sections of 4 and 8 bars start at beats 0 and 16 and bring `bars` to 12. `starts` gets one
    // entry per section, which lets later steps index it by section number.
    for (const SongSection& s : plan.sections) {
        starts.push_back(beat);
        beat += s.bars * 4.0;
        bars += s.bars;
    }
    // 7 - 9. Parts and the vocal.
    std::vector<SongBuildPart> made;
    BuildCounts counts;
    build_parts(state, plan, genre, starts, made, counts);
    // The vocal is added after the instruments and does not enter `made`, so shaping receives it
    // in neither the part list nor the plan's parts.
    if (!plan.voice.empty()) build_vocal(state, plan, request.lyrics, starts, counts);
    // 10. The section map.
    std::string tags;
    // Entries are start, end and name, joined by semicolons with none at the end; a 4-bar opening
    // section runs from 0 to 16.
    for (std::size_t s = 0; s < plan.sections.size(); ++s) {
        if (s) tags += ';';
        tags += fmt::format("{}:{}:{}", format_decimal(starts[s]),
                            format_decimal(starts[s] + plan.sections[s].bars * 4.0),
                            plan.sections[s].name);
    }
    call_ignored(state, "daw_arr_tags_set", std::array{DawValue::str(tags)});
    // 11. Shaping.
    song_build_shaping(state, {made, plan, starts, genre, request.prompt});
    // 12. The edit.
    state.dirty = true;
    // Results cached by revision, such as the engraved score, become stale with this step.
    ++state.revision;
    // 13. Summary and status.
    const std::string voiced = plan.voice.empty() ? "" : fmt::format(", sung by {}", plan.voice);
    // The same text goes into the status and the returned list, but notes about an unread
    // progression are added to the status only.
    const std::string summary =
        fmt::format("{} at {:.0f} bpm in {}: {} bars, {} tracks{}", genre.name, plan.bpm,
                    key_text(Key{static_cast<std::uint8_t>(plan.tonic % 12), plan.minor}), bars,
                    counts.tracks, voiced);
    // A written progression the plan could not read is told, with what played in its place.
    state.status = "AI song: " + summary + unread_progression_notes(plan);
    const double top = reference ? reference->high_share : 0.16;
    // A high share of 0.16 is neutral. 0.26 gives 0.5, and 0.5 would give 1.7 and is held at 1.
    const double bright = reference ? std::min(1.0, std::max(-1.0, (top - 0.16) * 5)) : 0.0;
    // The order is fixed for the caller: track count, vocal track index or -1, loudness,
    // brightness, summary.
    return DawResult::of(DawValue::list({DawValue::num(counts.tracks), DawValue::num(counts.vocal),
                                         DawValue::num(genre.loudness), DawValue::num(bright),
                                         DawValue::str(summary)}));
}

}  // namespace zunt::daw
