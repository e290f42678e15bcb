// The mix assistant's vocabulary: role words, the guess of a track's role, the rows that join
// the measures with the live tracks, the system text, and the small effect-chain and list helpers
// the builtins share.
#include "mixai/mix_assist.hpp"

#include <algorithm>
#include <map>

#include "engine/blank_trim.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {
namespace {

// Indexed by the value of MixRole in mix_role_word, so the order has to follow the enumerators.
constexpr std::string_view kMixRoleWords[] = {"drums",  "bass", "vocal", "lead",
                                              "chords", "pad",  "fx",    "other"};

// The word lists refer to arrays that live as long as the table they initialise, so rows belong in
// a static table and not in one filled from temporaries.
struct RoleSynonyms {
    MixRole role;
    std::initializer_list<std::string_view> words;
};

// Matches inside longer words as well: "bassline" contains "bass".
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words,
                               [&](std::string_view w) { return text.find(w) != text.npos; });
}

// The role a track's name, instrument and measures suggest; never other or none.
MixRole mix_role_guess(const Track& track, const MixMeasure& m) {
    // The first match decides, so the order of the tests is part of the rule. A drum instrument
    // wins over whatever the track is called.
    if (track.instrument_kind == "drums") return MixRole::drums;
    // The word lists below are in lower case and rely on this.
    const std::string name = unicode_lower(track.name);
    // Ahead of the bass words, so "Bass Drum" counts as drums. The blank in "tom " keeps a word
    // like "automation" from matching.
    if (contains_any(name, {"drum", "kick", "snare", "hat", "perc", "kit", "cymbal", "tom ",
                            "clap"}))
        return MixRole::drums;
    if (contains_any(name, {"bass", "sub ", "808"})) return MixRole::bass;
    // After the drum and bass names, so a voice instrument on a track called "Bass" is still taken
    // for bass.
    if (track.instrument_kind == "voice") return MixRole::vocal;
    if (contains_any(name, {"vox", "vocal", "voice", "sing", "choir", "lyric"}))
        return MixRole::vocal;
    if (contains_any(name, {"fx", "riser", "noise", "sweep", "impact", "foley"}))
        return MixRole::fx;
    // Has to come before the pad words: "Pizz Strings" is plucked and would otherwise match
    // "string".
    if (contains_any(name, {"pizz", "stacc", "pluck", "spiccato"})) return MixRole::chords;
    if (contains_any(name, {"pad", "string", "swell", "atmos", "ambient", "drone", "sustain"}))
        return MixRole::pad;
    // Comes before the chord words, so "Piano Solo" is a lead.
    if (contains_any(name, {"lead", "melody", "solo", "flute", "violin", "trumpet", "sax", "oboe",
                            "clarinet", "whistle"}))
        return MixRole::lead;
    if (contains_any(name, {"chord", "piano", "keys", "guitar", "harp", "organ", "stab", "arp",
                            "rhodes"}))
        return MixRole::chords;
    // Comparisons with NaN are false, as wanted.
    const float c = m.centroid_hz, p = m.activity;
    // A centroid of 0 is not taken for a very low sound.
    if (c > 0 && c < 260) return MixRole::bass;
    if (c > 2500 && p > 0) return MixRole::lead;
    if (p < 0.35f) return MixRole::fx;
    return MixRole::chords;
}

}  // namespace

// A value outside the table gives an empty view; the cast makes a negative one large, so the same
// bound catches it.
std::string_view mix_role_word(MixRole role) {
    const auto i = static_cast<std::size_t>(role);
    return i < std::size(kMixRoleWords) ? kMixRoleWords[i] : std::string_view();
}

// Ignores case and surrounding blanks but compares whole words, unlike the name guess: " Vox " is
// a vocal, while "vox 2" gives none.
MixRole mix_role_from_word(std::string_view word) {
    static const RoleSynonyms kTable[] = {
        {MixRole::drums, {"drums", "drum", "perc", "kick", "hats", "percussion"}},
        {MixRole::bass, {"bass"}},
        {MixRole::vocal, {"vocal", "vocals", "vox", "voice", "choir"}},
        {MixRole::lead, {"lead", "solo", "melody"}},
        {MixRole::chords, {"chords", "chord", "keys", "rhythm", "guitar", "piano"}},
        {MixRole::pad, {"pad", "strings", "ambient", "atmosphere"}},
        {MixRole::fx, {"fx", "sfx", "effects", "noise"}},
        {MixRole::other, {"other"}},
    };
    const std::string lower = unicode_lower(blank_trimmed(word));
    for (const RoleSynonyms& row : kTable)
        if (std::ranges::find(row.words, lower) != row.words.end()) return row.role;
    // Tells an unknown word apart from the word "other", which is a role of its own.
    return MixRole::none;
}

std::string_view mix_system_text() {
    return "You are a mixing and mastering engineer. You choose the role of every track and a "
           "target style from measurements. Reply with JSON only.";
}

// One flag per track, at the track's own position; mix_track_rows depends on that to look tracks
// up by index.
std::vector<bool> mix_tracks_audible(std::span<const Track> tracks) {
    // A muted track with solo on counts here too, so it silences the unsoloed tracks without
    // sounding itself.
    const bool any_solo = std::ranges::any_of(tracks, &Track::solo);
    std::vector<bool> out;
    out.reserve(tracks.size());
    for (const Track& t : tracks) out.push_back(!t.muted && (!any_solo || t.solo));
    return out;
}

void mix_set_override(MixState& state, std::uint64_t index, MixRole role,
                      std::span<const std::uint64_t> serials) {
    state.overrides[index] = role;
    // Written together with the role, so a new choice replaces an older tie. The 0 marks an index
    // without a track, which mix_track_rows reads as a role still waiting.
    state.override_serials[index] = index < serials.size() ? serials[index] : 0;
}

// Rows come in the order of the analysis, not of the project. Measures are those of the analysis;
// name, level, pan and effects are read live. Tracks added since the analysis get no row.
std::vector<MixTrackRow> mix_track_rows(const MixState& state, const Project& project) {
    std::vector<MixTrackRow> rows;
    if (!state.analysis) return rows;
    std::map<std::uint64_t, std::size_t> index_of;  // live tracks by serial
    for (std::size_t i = 0; i < project.tracks.size(); ++i)
        index_of.emplace(project.tracks[i].serial, i);
    // Roles set for a track follow it; a role set on an index no track held waits there.
    std::map<std::uint64_t, MixRole> role_of;
    // Keyed by serial so that a role stays with its track after reordering. If two indexes name
    // the same serial, the one visited last wins.
    for (const auto& [index, serial] : state.override_serials) {
        const auto role = state.overrides.find(index);
        if (serial != 0 && role != state.overrides.end()) role_of[serial] = role->second;
    }
    const std::vector<bool> audible = mix_tracks_audible(project.tracks);
    for (const TrackMeasure& tm : state.analysis->tracks) {
        const auto at = index_of.find(tm.serial);
        if (at == index_of.end()) continue;  // removed since the analysis
        const std::size_t index = at->second;
        const Track& track = project.tracks[index];
        MixTrackRow row;
        row.index = index;
        row.serial = tm.serial;
        row.name = track.name;
        row.measure = tm.measure;
        row.level = track.level;
        row.pan = track.pan;
        row.has_eq = fx_chain_has(track.effects, "EQ");
        row.has_compressor = fx_chain_has(track.effects, "Compressor");
        // Whether the track was heard in the measured mix; the next field is whether it would be
        // heard now. The plan's loudness estimate needs both.
        row.sounded = tm.sounded;
        row.audible = audible[index];
        if (const FxSlot* eq = fx_chain_find_const(track.effects, "EQ")) {
            // Turns the stored 0 to 1 value back into dB: 0.25 gives -6 and 0.5 gives 0. A
            // parameter the slot lacks leaves the band at its default.
            for (std::size_t b = 0; b < 3; ++b)
                if (const auto v = fx_slot_param_named(*eq, kMixEqBands[b]))
                    row.eq_db[b] = (*v - 0.5f) * 24;
        }
        const auto kept = role_of.find(tm.serial);
        const auto over = state.overrides.find(index);
        const auto over_serial = state.override_serials.find(index);
        // An index tied to a real serial is not waiting, so its role does not pass to another
        // track that has since moved into that place.
        const bool waiting = over != state.overrides.end() &&
                             (over_serial == state.override_serials.end() || over_serial->second == 0);
        // A role set for this very track comes first, then one waiting at its index, then the
        // guess.
        row.role = kept != role_of.end() ? kept->second
                   : waiting             ? over->second
                                         : mix_role_guess(track, tm.measure);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool fx_chain_has(const FxChain& chain, std::string_view name) {
    return std::ranges::any_of(chain, [&](const FxSlot& s) { return s.name == name; });
}

// Gives the first slot of that name, or null. The pointer goes into the chain itself, so adding or
// removing slots can invalidate it.
const FxSlot* fx_chain_find_const(const FxChain& chain, std::string_view name) {
    const auto it = std::ranges::find(chain, name, &FxSlot::name);
    return it == chain.end() ? nullptr : &*it;
}

FxSlot* fx_chain_find(FxChain& chain, std::string_view name) {
    // Casting const away is sound here because the chain came in as non-const.
    return const_cast<FxSlot*>(fx_chain_find_const(chain, name));
}

// An empty result means there is no such parameter, which a stored value of 0 could not express.
std::optional<float> fx_slot_param_named(const FxSlot& slot, std::string_view name) {
    const auto it = std::ranges::find(slot.params, name, &FxParamSpec::name);
    return it == slot.params.end() ? std::nullopt : std::optional<float>(it->value);
}

// A name the slot does not have changes nothing. The position found is passed on because
// fx_slot_set_param works by index.
void fx_slot_set_param_named(FxSlot& slot, std::string_view name, float value) {
    const auto it = std::ranges::find(slot.params, name, &FxParamSpec::name);
    // Clamps, and passes over a value that is not finite.
    if (it != slot.params.end())
        fx_slot_set_param(slot, static_cast<std::size_t>(it - slot.params.begin()), value);
}

}  // namespace zunt::daw
