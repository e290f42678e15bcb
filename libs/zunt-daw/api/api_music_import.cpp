// The bodies of the builtins that move notes between the project and music files:
// `daw_midi_export` and `daw_midi_export_project` write Standard MIDI Files; `daw_midi_scan`
// lists what a file holds, eight values per imported track; `daw_midi_import` turns it into new
// tracks with instruments, clips and automation; `daw_midi_autos` lists an FL Studio project's
// automation lanes with the imported track each drives.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "../dsp/sampler.hpp"
#include "api_song.hpp"
#include "import_choices.hpp"
#include "interchange/flp_project.hpp"
#include "interchange/music_import.hpp"
#include "interchange/sample_library.hpp"
#include "sample_cache.hpp"
#include "songgen/gm_patch_bank.hpp"
#include "zunt/common/unicode_text.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/default_compressors.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/gm_program_names.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/midi_export.hpp"
#include "zunt/daw/patch_text.hpp"

namespace zunt::daw {
namespace {

// Music files are read whole, and a MIDI file's notes take about twelve times its bytes: larger
// files fail at this bound, which modules with their samples stay below.
constexpr std::size_t kMusicFileLimit = std::size_t{64} << 20;
// A project holds at most this many tracks; an import stops adding there.
constexpr std::size_t kMostImportedTracks = 256;

// A Standard MIDI File made under the engine lock and written after it: 1, or 0 with "MIDI export
// failed: ..." in the status.
template <class Make>
DawResult export_smf(DawCall& c, const std::string& path, Make make) {
    Result<std::vector<std::uint8_t>> bytes;
    {
        std::lock_guard hold(c.engine.lock);
        bytes = make(c.engine.project);
    }
    const Result<void> written = bytes ? write_smf_bytes(path, *bytes) : fail(bytes.error());
    if (written) return num(1);
    c.state.status = fmt::format("MIDI export failed: {}", written.error());
    return num(0);
}

DawResult daw_midi_export(DawCall& c) {
    const std::uint64_t track = arg_index(c.args, 0).index;
    return export_smf(c, arg_str(c.args, 1), [&](const Project& p) {
        return track_smf_bytes(p, static_cast<std::size_t>(track));
    });
}

DawResult daw_midi_export_project(DawCall& c) {
    return export_smf(c, arg_str(c.args, 0), [](const Project& p) { return project_smf_bytes(p); });
}

// Per track: name, instrument code (-2 placed audio samples, -3 module samples, -1 no program,
// else the program), channel from 1, note count, bank, description, the percussion guess (1 or 0)
// and whether module samples come with it.
DawResult daw_midi_scan(DawCall& c) {
    const std::string path = arg_str(c.args, 0);
    const auto bytes = read_regular_file(path, kMusicFileLimit);
    if (!bytes) return DawResult::of(DawValue::list({}));
    auto song = import_music_file(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
        TrackerSampleFiles::Named);
    if (!song) {
        c.state.status = fmt::format("MIDI import failed: {}", song.error());
        return DawResult::of(DawValue::list({}));
    }
    // What the file left out (a file cut short, tracks or notes past the bounds) is told as the
    // import tells it.
    if (!song->left_out.empty()) {
        c.state.status = "MIDI scan";
        for (const std::string& left : song->left_out) c.state.status += " - " + left;
    }
    DawList out;
    out.reserve(song->tracks.size() * 8);
    for (const ImportedTrack& t : song->tracks) {
        const bool samples = !t.audio_clips.empty(), module = t.sampler.has_value();
        const double code = samples ? -2 : module ? -3 : !t.melodic ? -1 : t.program;
        const std::string what = samples      ? "Audio samples"
                                 : module     ? "Module samples"
                                 : !t.melodic ? "Drums"
                                              : std::string(gm_program_name(t.program));
        out.push_back(DawValue::str(t.name));
        out.push_back(DawValue::num(code));
        out.push_back(DawValue::num(t.channel + 1.0));
        out.push_back(DawValue::num(static_cast<double>(t.notes.size())));
        out.push_back(DawValue::num(t.bank));
        out.push_back(DawValue::str(what));
        out.push_back(DawValue::num(t.percussive ? 1 : 0));
        out.push_back(DawValue::num(module ? 1 : 0));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// What one imported note track becomes, worked out before the engine lock: its instrument (files
// read and SoundFonts loaded here), its name and instrument word, and the effects its patch adds.
struct PlannedTrack {
    std::unique_ptr<Instrument> instrument;
    std::string name;
    std::string kind;             // the instrument word
    std::string patch;            // the track's patch text: a SoundFont or patch file path
    std::vector<FxSpec> effects;  // from the patch's effect lines
    bool soundfont = false;       // gets the gentle reverb of SoundFont tracks
    bool kit = false;             // joins the shared kit instead of a track of its own
    std::string failure;          // why the instrument could not be built
};

PlannedTrack planned(std::unique_ptr<Instrument> instrument, std::string name, std::string kind) {
    PlannedTrack plan;
    plan.instrument = std::move(instrument);
    plan.name = std::move(name);
    plan.kind = std::move(kind);
    return plan;
}

// A zone playing a sound file whole at one key, not following the key, as loaded.
dsp::Zone sound_zone(const std::string& path, std::uint8_t key, const dsp::SampleData& samples) {
    dsp::Zone zone = dsp::sampler_zone_new(audio_stem(path), path);
    zone.root = zone.lo = zone.hi = key;
    zone.one_shot = true;
    zone.track = 0.0f;
    zone.loop_end = static_cast<std::uint32_t>(
        std::min<std::size_t>(samples.frames(), std::numeric_limits<std::uint32_t>::max()));
    return zone;
}

// A sampler playing one sound file over every key: the one zone sits at key 60, plays whole
// (one shot) and does not follow the key. A file that does not load leaves no zone and its
// message as the sampler's error.
std::unique_ptr<Instrument> single_sound_sampler(const std::string& path, float rate) {
    auto sampler = std::make_unique<dsp::Sampler>(rate);
    auto samples = dsp::load_sample_file(path);
    if (!samples) {
        sampler->set_error(fmt::format("{}: {}", path, samples.error()));
        return sampler;
    }
    dsp::Config config;
    dsp::Zone zone = sound_zone(path, 60, **samples);
    zone.lo = 0;
    zone.hi = 127;
    config.zones.push_back(std::move(zone));
    sampler->set_config(std::move(config), {std::move(*samples)});
    return sampler;
}

// The SoundFont rule: the bank's preset for the track's bank and program, named after that
// preset; a track without a program plays the first percussion set of bank 128, as players sound
// the drum channel whatever its bank (bank 0 would be a piano). None when the file or the preset
// is not there.
std::optional<PlannedTrack> soundfont_track(const ImportedTrack& t, const std::string& path,
                                            float rate) {
    constexpr std::uint16_t kPercussionBank = 128;
    auto instrument = soundfont_instrument_load("sf2", path, rate);
    if (!instrument || !instrument->select_bank_program(t.melodic ? t.bank : kPercussionBank,
                                                        t.melodic ? t.program : 0, !t.melodic))
        return std::nullopt;
    PlannedTrack plan = planned(nullptr, t.name, "sf2");
    plan.patch = path;
    plan.soundfont = true;
    const auto names = instrument->program_names();
    if (t.melodic && instrument->program() < names.size())
        plan.name = text_after_double_blank(names[instrument->program()]);
    plan.instrument = std::move(instrument);
    return plan;
}

// The patch rule: the chosen patch file's record, else the drum kit for a track without a
// program, else the built-in bank's synthesiser patch of the track's program.
PlannedTrack patch_track(const ImportedTrack& t, const std::optional<PatchRecord>& chosen,
                         const std::string& chosen_path, float rate) {
    PatchRecord record;
    if (chosen) {
        record = *chosen;
    } else if (!t.melodic) {
        record.type = "drums";
        record.name = "GM Drums";
    } else {
        record = gm_preset(t.program);
    }
    PlannedTrack plan =
        planned(soundfont_instrument_load(record.type, record.file, rate), t.name, record.type);
    plan.effects = record.fx;
    if (plan.instrument) plan.instrument->load_params(record.params);
    if (chosen)
        plan.patch = chosen_path;
    else if (t.melodic && !record.name.empty())
        plan.name = fmt::format("{} - {}", t.name, record.name);
    return plan;
}

// The sound file a choice names: the path after "file:" or "kitfile:", or the library's pick for
// the name after "lib:" or "kitlib:"; none otherwise.
std::optional<std::string> choice_sound(const std::string& choice, const LibraryPicks& picks) {
    std::optional<std::string> found;
    if (choice.starts_with("file:")) found = choice.substr(5);
    return resolve_library_choice(choice_file_path(std::move(found), choice), choice, picks);
}

// Whether a track with its module's own samples plays them under this choice: the default
// words and the library and file forms (whose sound, when found, is played instead).
bool module_choice(const std::string& choice) {
    static constexpr std::string_view kWords[] = {"", "auto", "orig", "kit"};
    return std::ranges::find(kWords, choice) != std::end(kWords) ||
           std::ranges::any_of(
               std::initializer_list<std::string_view>{"lib:", "kitlib:", "file:", "kitfile:"},
               [&](std::string_view p) { return choice.starts_with(p); });
}

// The shared drum kit of the kit choices: one sampler, one key per sound (chosen from the track's
// name), and the tracks' notes moved to their sound's key.
struct ImportKit {
    dsp::Config config;
    std::vector<std::shared_ptr<const dsp::SampleData>> samples;
    std::vector<std::uint8_t> used_keys;
    std::vector<Note> notes;
    std::string error;  // the last sound that did not load
    bool any = false;   // some track chose the kit

    void add(const ImportedTrack& t, const std::string& sound) {
        any = true;
        const std::uint8_t key = drum_key_from_name(t.name, used_keys);
        auto loaded = dsp::load_sample_file(sound);
        if (!loaded) {
            error = fmt::format("{}: {}", sound, loaded.error());
            return;
        }
        config.zones.push_back(sound_zone(sound, key, **loaded));
        samples.push_back(std::move(*loaded));
        gather(t, key);
    }
    // Adds a module instrument's set-up as one zone, its file loaded with `loader`; false (and
    // the reason in `error`, when a file did not load) when no zone was added.
    bool merge(const ImportedTrack& t, const dsp::Config& setup, const dsp::SampleLoader& loader) {
        any = true;
        const std::uint8_t key = drum_key_from_name(t.name, used_keys);
        auto made = kit_zone_from_config(setup, key, loader);
        if (!made) error = made.error();
        if (!made || !*made) return false;
        config.zones.push_back(std::move((*made)->zone));
        samples.push_back(std::move((*made)->samples));
        gather(t, key);
        return true;
    }
    void gather(const ImportedTrack& t, std::uint8_t key) {
        for (Note n : t.notes) {
            n.key = key;
            notes.push_back(std::move(n));
        }
    }
    std::unique_ptr<Instrument> sampler(float rate) {
        auto made = std::make_unique<dsp::Sampler>(rate);
        made->set_config(std::move(config), std::move(samples));
        made->set_error(std::move(error));
        return made;
    }
};

// The instrument of one imported note track by its choice text (see `daw_midi_import`). A null
// instrument means it could not be built. `notes` takes the message of a patch file that does
// not read. A module's samples load through `loader`.
PlannedTrack plan_instrument(const ImportedTrack& t, const std::string& choice,
                             const std::optional<std::string>& sound,
                             const std::string& gm_soundfont, float rate,
                             const dsp::SampleLoader& loader, std::vector<std::string>& notes) {
    const auto after = [&](std::string_view prefix) -> std::optional<std::string> {
        if (!choice.starts_with(prefix)) return std::nullopt;
        return choice.substr(prefix.size());
    };
    if (const auto word = after("kind:"))
        return planned(instrument_create(*word, rate), t.name, *word);
    if (sound) return planned(single_sound_sampler(*sound, rate), t.name, "sampler");
    if (t.sampler && module_choice(choice)) {
        auto made = dsp::sampler_from_config(dsp::sampler_config_to_json(*t.sampler), std::nullopt,
                                             rate, loader);
        PlannedTrack plan = planned(made ? std::move(*made) : nullptr, t.name, "sampler");
        if (!made) plan.failure = made.error();
        return plan;
    }
    // A library name without a file, and the kit forms without a sound, take the default rules.
    static constexpr std::string_view kDefaultWords[] = {"", "auto", "orig", "sf2", "kit", "gm"};
    const bool plain = std::ranges::find(kDefaultWords, choice) != std::end(kDefaultWords) ||
                       choice.starts_with("sf2:") || choice.starts_with("lib:") ||
                       choice.starts_with("kitlib:") || choice.starts_with("kitfile:");
    std::optional<PatchRecord> chosen;
    if (!plain) {
        if (auto text = read_patch_file(choice))
            chosen = patch_text_parse(*text);
        else
            notes.push_back(fmt::format("{}: {} - using the default sound", choice,
                                        os_error_text(text.error())));
        if (chosen && chosen->fx.size() > kMaxChainEffects) {
            chosen.reset();
            notes.push_back(
                fmt::format("{}: {} - using the default sound", choice, fx_chain_limit_text()));
        }
    }
    if (!chosen && choice != "gm") {
        const std::string soundfont = after("sf2:").value_or(gm_soundfont);
        if (!soundfont.empty())
            if (auto plan = soundfont_track(t, soundfont, rate)) return std::move(*plan);
    }
    return patch_track(t, chosen, chosen ? choice : std::string(), rate);
}

PlannedTrack plan_note_track(const ImportedTrack& t, const std::string& choice,
                             const std::optional<std::string>& sound,
                             const std::string& gm_soundfont, float rate,
                             const dsp::SampleLoader& loader, std::vector<std::string>& notes) {
    PlannedTrack plan = plan_instrument(t, choice, sound, gm_soundfont, rate, loader, notes);
    if (!plan.instrument && plan.failure.empty())
        plan.failure = fmt::format("no instrument of kind \"{}\"", plan.kind);
    return plan;
}

void set_slot_param(FxSlot& slot, std::string_view name, float value) {
    for (std::size_t i = 0; i < slot.params.size(); ++i)
        if (slot.params[i].name == name) return fx_slot_set_param(slot, i, value);
}

std::vector<AutoPoint> shifted(std::vector<AutoPoint> points, double by) {
    for (AutoPoint& p : points) p.beat += by;
    return points;
}

// Length of a clip holding `notes`: up to the whole beat after the latest note end, 1 at least.
double clip_length(std::span<const Note> notes) {
    double end = 0;
    for (const Note& n : notes) end = std::max(end, n.start + n.length);
    return std::max(std::ceil(end), 1.0);
}

// A finished note track for an imported one. Engine locked (the tempo is the project's).
Track note_track(DawEngine& e, const ImportedTrack& t, PlannedTrack plan, double at,
                 const std::string& song_name) {
    if (plan.kind == "growl")
        plan.instrument->set_param(
            "tempo", static_cast<float>(std::max((e.project.bpm - 60.0) / 140.0, 0.0)));
    const bool bends = plan.kind == "sf2" || plan.kind == "sampler" || t.melodic;
    if (t.melodic)
        plan.instrument->set_param("bend range",
                                   std::clamp((t.bend_range - 1.0f) / 23.0f, 0.0f, 1.0f));
    Track track = track_new(std::move(plan.name), TrackKind::Instrument,
                            palette_color(e.project.tracks.size()), std::move(plan.instrument));
    track.instrument_kind = std::move(plan.kind);
    track.patch = std::move(plan.patch);
    // The chosen patch's effects fit a chain (see the choice rule).
    track.effects = fx_chain_from_names(plan.effects, e.sample_rate).value_or(FxChain{});
    if (plan.soundfont && track.effects.size() < kMaxChainEffects) {
        if (auto reverb = fx_create("Reverb", e.sample_rate)) {
            set_slot_param(*reverb, "mix", 0.12f);
            set_slot_param(*reverb, "size", 0.55f);
            set_slot_param(*reverb, "damp", 0.5f);
            track.effects.push_back(std::move(*reverb));
        }
    }
    track.level = std::clamp(t.level, 0.0f, 1.5f);
    track.pan = std::clamp(t.pan, -1.0f, 1.0f);
    track.automation.push_back({"vol", shifted(t.volume_lane, at)});
    track.automation.push_back({"pan", shifted(t.pan_lane, at)});
    if (bends) track.automation.push_back({"bend", shifted(t.pitch_lane, at)});
    for (const AutoLane& lane : t.param_lanes)
        track.automation.push_back({lane.param, shifted(lane.points, at)});
    Clip clip = clip_new(song_name, at, clip_length(t.notes));
    clip.content = NoteContent{t.notes};
    track.clips.push_back(std::move(clip));
    return track;
}

// The placed samples of an import by path, each decoded (or failed) once.
using PlacedAudio = std::map<std::string, Result<std::shared_ptr<SharedAudio>>>;

// An audio track with one clip per placed sample that decoded; none when no sample did.
std::optional<Track> audio_track(DawEngine& e, const ImportedTrack& t, double at,
                                 const PlacedAudio& audio) {
    Track track =
        track_new(t.name, TrackKind::Audio, palette_color(e.project.tracks.size()), nullptr);
    for (const ImportedAudioClip& placed : t.audio_clips) {
        const auto found = audio.find(placed.path);
        if (found == audio.end() || !found->second) continue;
        const std::shared_ptr<SharedAudio>& shared = *found->second;
        const double start = placed.start + at;
        Clip clip = clip_new(shared->name, start, audio_clip_beats(e.project, start, *shared));
        clip.content = AudioContent{.audio = shared};
        track.clips.push_back(std::move(clip));
    }
    if (track.clips.empty()) return std::nullopt;
    track.level = std::clamp(t.level, 0.0f, 1.5f);
    return track;
}

// A foreign project's automation lane as it will be placed: the imported track its target names,
// the lane's name on that track (a parameter, or "fl:" and its own name while it waits for one)
// and its points moved to the insertion beat.
struct PlacedLane {
    std::size_t imported = 0;
    bool mapped = false;
    AutoLane lane;
};

// The lanes of an FL Studio project whose targets name an imported track with a planned
// instrument, on the parameter closest to the lane's words, or the one `chosen` names for the
// lane's position. Worked out before the engine lock, from the instruments not yet placed.
std::vector<PlacedLane> plan_foreign_lanes(const std::vector<ImportedTrack>& imported,
                                           const std::vector<std::optional<PlannedTrack>>& plans,
                                           std::span<const FlpAutomationLane> lanes,
                                           std::span<const std::pair<double, std::string>> chosen,
                                           double at) {
    std::vector<PlacedLane> out;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const FlpAutomationLane& lane = lanes[i];
        const auto source = find_imported_track(imported, lane.target);
        if (!source || *source >= plans.size() || !plans[*source] || plans[*source]->kit) continue;
        std::optional<std::string> param;
        for (const auto& [position, name] : chosen)
            if (position == static_cast<double>(i) && !name.empty()) param = name;
        if (!param && plans[*source]->instrument)
            param = param_for_automation_target(
                lane.parameter, instrument_param_names(*plans[*source]->instrument));
        out.push_back({*source,
                       param.has_value(),
                       {param ? *param : "fl:" + lane.name, shift_points(lane.points, at)}});
    }
    return out;
}

// How many of the placed lanes found a parameter, and how many wait for one.
struct LaneCounts {
    std::size_t mapped = 0;
    std::size_t waiting = 0;
};

// Puts the planned lanes on the tracks made from their imported tracks (from `first` on), in
// place of a lane of the same name. Lanes whose track was not made are left out. Engine locked.
LaneCounts place_foreign_lanes(Project& p, std::size_t first,
                               const std::vector<ImportedTrack>& imported,
                               std::vector<PlacedLane> placed) {
    LaneCounts counts;
    for (PlacedLane& one : placed) {
        const auto to = find_track_by_import_name(first, p.tracks.size(), p.tracks,
                                                  imported[one.imported].name);
        if (!to) continue;
        ++(one.mapped ? counts.mapped : counts.waiting);
        std::vector<AutoLane>& lanes = p.tracks[*to].automation;
        const auto same = std::ranges::find(lanes, one.lane.param, &AutoLane::param);
        if (same != lanes.end())
            same->points = std::move(one.lane.points);
        else
            lanes.push_back(std::move(one.lane));
    }
    return counts;
}

// Reads a music file and adds its tracks after the project's: instruments by the per-track
// choices of argument 2, clips and lanes from `at` (argument 1); an FL Studio project's
// automation onto the new tracks' parameters unless argument 3 is "skip", argument 4 naming the
// parameter of a lane by its position ([position, name, ...]). The file and the instruments are
// read before the engine lock, which is held only while the tracks are put in. Each placed sound
// file is decoded once; one that fails is named in the status with its reason.
DawResult daw_midi_import(DawCall& c) {
    const std::string path = arg_str(c.args, 0);
    const double at = std::max(arg_num(c.args, 1), 0.0);
    std::vector<std::string> choices;
    if (c.args.size() >= 3 && c.args[2].as_list())
        for (const DawValue& v : *c.args[2].as_list())
            choices.push_back(v.as_str() ? *v.as_str() : std::string());
    const auto bytes = read_regular_file(path, kMusicFileLimit);
    if (!bytes) return DawResult::fail(fmt::format("{}: {}", path, os_error_text(bytes.error())));
    auto song = import_music_file(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!song) {
        c.state.status = fmt::format("MIDI import failed: {}", song.error());
        return num(-1);
    }
    const std::string song_name = std::filesystem::path(path).stem().string();
    const float rate = c.engine.sample_rate;
    std::vector<FlpAutomationLane> foreign_lanes;
    if (bytes->starts_with("FLhd") && arg_str(c.args, 3) != "skip")
        foreign_lanes = read_flp_automation(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    std::vector<std::pair<double, std::string>> lane_params;
    if (c.args.size() >= 5 && c.args[4].as_list())
        lane_params = choice_pairs(*c.args[4].as_list(), 2);

    // Files and instruments first; no more tracks than the project could take.
    LibraryPicks picks;
    for (const std::string& choice : choices)
        for (std::string_view prefix : {"lib:", "kitlib:"})
            if (choice.starts_with(prefix)) {
                const std::string name = choice.substr(prefix.size());
                if (!picks.contains(name))
                    picks[name] = c.state.sample_library
                                      ? pick_library_sample(*c.state.sample_library, name)
                                      : std::nullopt;
            }
    PlacedAudio audio;
    // A module's instruments name the same files many times over (every zone of one sample, and
    // instruments that share samples): through the cache each file is decoded once.
    const dsp::SampleLoader loader = sample_cache_loader(c.state.sample_cache);
    std::vector<std::optional<PlannedTrack>> plans;
    ImportKit kit;
    std::vector<std::string> notes;  // what the status adds after the count
    for (std::size_t i = 0; i < song->tracks.size() && i < kMostImportedTracks; ++i) {
        const ImportedTrack& t = song->tracks[i];
        if (!t.audio_clips.empty()) {
            for (const ImportedAudioClip& placed : t.audio_clips) {
                if (audio.contains(placed.path)) continue;
                const auto& decoded =
                    audio.emplace(placed.path, audio_map_get(placed.path, c.state.audio_map))
                        .first->second;
                if (!decoded) notes.push_back(fmt::format("{}: {}", placed.path, decoded.error()));
            }
            plans.emplace_back();
            continue;
        }
        const std::string choice = i < choices.size() ? choices[i] : std::string();
        const auto sound = choice_sound(choice, picks);
        const bool module_kit = !sound && t.sampler && choice.starts_with("kit");
        if ((sound && choice.starts_with("kit")) || module_kit) {
            if (sound)
                kit.add(t, *sound);
            else if (!kit.merge(t, *t.sampler, loader))
                notes.push_back(fmt::format("Kit: {}", kit.error));
            PlannedTrack member;
            member.kit = true;
            plans.push_back(std::move(member));
            continue;
        }
        plans.push_back(
            plan_note_track(t, choice, sound, c.state.gm_sf2_path, rate, loader, notes));
    }
    std::vector<PlacedLane> placed_lanes =
        plan_foreign_lanes(song->tracks, plans, foreign_lanes, lane_params, at);
    const std::vector<Note> kit_notes = kit.notes;
    std::unique_ptr<Instrument> kit_sampler = kit.any ? kit.sampler(rate) : nullptr;
    std::optional<std::size_t> kit_track;

    std::size_t added = 0, looked_at = 0;
    std::string stopped;
    LaneCounts lanes;
    {
        std::lock_guard hold(c.engine.lock);
        DawEngine& e = c.engine;
        Project& p = e.project;
        const bool empty =
            std::ranges::none_of(p.tracks, [](const Track& t) { return !t.clips.empty(); });
        if (empty && song->tempo) {
            p.bpm = std::clamp(*song->tempo, 20.0, 300.0);
            p.tempo_map = imported_tempo_map(song->tempo_map, at, p.bpm);
        }
        ensure_master_compressor(p.master_effects, e.sample_rate);
        const std::size_t first = p.tracks.size();
        for (std::size_t i = 0; i < plans.size() && p.tracks.size() < kMostImportedTracks; ++i) {
            looked_at = i + 1;
            const ImportedTrack& t = song->tracks[i];
            std::optional<Track> track;
            if (!plans[i]) {
                track = audio_track(e, t, at, audio);
                if (!track) continue;
            } else if (plans[i]->kit) {
                if (kit_track) continue;
                kit_track = p.tracks.size();
                track = track_new("Module Kit", TrackKind::Instrument,
                                  palette_color(p.tracks.size()), std::move(kit_sampler));
                track->instrument_kind = "sampler";
            } else {
                if (!plans[i]->instrument) {
                    stopped = fmt::format(" - stopped at \"{}\": {}", t.name, plans[i]->failure);
                    break;
                }
                track = note_track(e, t, std::move(*plans[i]), at, song_name);
            }
            ensure_track_compressor(track->effects, e.sample_rate);
            p.tracks.push_back(std::move(*track));
            ++added;
        }
        if (kit_track) {
            Clip clip = clip_new(song_name, at, clip_length(kit_notes));
            clip.content = NoteContent{kit_notes};
            p.tracks[*kit_track].clips.push_back(std::move(clip));
        }
        lanes = place_foreign_lanes(p, first, song->tracks, std::move(placed_lanes));
    }
    c.state.status = fmt::format("Imported {} track(s) from {} ({} bars){}", added, song_name,
                                 std::ceil(song->length_beats * 0.25), stopped);
    for (const std::string& left : song->left_out) c.state.status += " - " + left;
    if (stopped.empty() && looked_at < song->tracks.size())
        c.state.status += fmt::format(" - {} track(s) left out: a project holds at most {}",
                                      song->tracks.size() - looked_at, kMostImportedTracks);
    for (const std::string& note : notes) c.state.status += " - " + note;
    if (lanes.mapped + lanes.waiting > 0)
        c.state.status += fmt::format(
            " - automation: {} mapped to parameters, {} waiting for a parameter (Automation lanes)",
            lanes.mapped, lanes.waiting);
    mark(c.state);
    return num(static_cast<double>(added));
}

// The first track whose name, else the first whose source instrument, equals the text without
// regard to case; -1 for none.
double imported_track_index_by_name(const std::vector<ImportedTrack>& tracks,
                                    std::string_view text) {
    if (text.empty()) return -1;
    const std::string want = unicode_lower(text);
    for (auto name : {&ImportedTrack::name, &ImportedTrack::source_instrument})
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (unicode_lower(tracks[i].*name) == want) return static_cast<double>(i);
    return -1;
}

// Four values per automation lane of an FL Studio project: its name, the index of the imported
// track its target names (-1 for none), its parameter and its point count. Anything else, or a
// file that cannot be read, answers the empty list. No engine lock: only the file is read.
DawResult daw_midi_autos(DawCall& c) {
    const std::string path = arg_str(c.args, 0);
    const auto bytes = read_regular_file(path, kMusicFileLimit);
    if (!bytes || bytes->size() <= 22 || !bytes->starts_with("FLhd"))
        return DawResult::of(DawValue::list({}));
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    const auto song = import_music_file(path, data);
    const std::vector<ImportedTrack> none;
    const std::vector<ImportedTrack>& tracks = song ? song->tracks : none;
    DawList out;
    for (const FlpAutomationLane& lane : read_flp_automation(data)) {
        out.push_back(DawValue::str(lane.name));
        out.push_back(DawValue::num(imported_track_index_by_name(tracks, lane.target)));
        out.push_back(DawValue::str(lane.parameter));
        out.push_back(DawValue::num(static_cast<double>(lane.points.size())));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

constexpr DawArmEntry kMusicImportArms[] = {
    {"daw_midi_export", daw_midi_export}, {"daw_midi_export_project", daw_midi_export_project},
    {"daw_midi_scan", daw_midi_scan},     {"daw_midi_import", daw_midi_import},
    {"daw_midi_autos", daw_midi_autos},
};

}  // namespace

std::span<const DawArmEntry> music_import_arms() {
    return kMusicImportArms;
}

}  // namespace zunt::daw
