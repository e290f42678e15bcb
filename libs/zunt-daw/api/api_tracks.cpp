// The bodies of the track builtins: listing, adding (instrument, SoundFont and audio tracks),
// removing, moving, reading and setting a track's fields, and replacing its instrument. Files are
// read and SoundFonts loaded before the engine lock is taken.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "api_song.hpp"
#include "engine/io_error.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/default_compressors.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/patch_text.hpp"
#include "zunt/daw/track_edits.hpp"

namespace zunt::daw {
namespace {

// The adding functions compare with this themselves, under the same lock that covers the append,
// so the count cannot change in between.
constexpr std::size_t kMostTracks = 256;

// Falls back to the path as given when the system cannot make it absolute.
std::string absolute_path(const std::string& path) {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.string();
}

// Appends a finished track with its compressor; -1 when the project is full. Engine locked.
DawResult append_track(DawCall& c, DawEngine& e, Track track) {
    // Takes the finished chain, so a patch's own effects must be in place before this call. The
    // answer is the index of the new track, one below the new count.
    ensure_track_compressor(track.effects, e.sample_rate);
    e.project.tracks.push_back(std::move(track));
    mark(c.state);
    return num(static_cast<double>(e.project.tracks.size() - 1));
}

// A file that does not load is no script error: the answer is -1 and the status line names the
// absolute path. The track is named after the file without its extension, so /a/piano.sf2 gives
// "piano".
DawResult add_soundfont_track(DawCall& c, const std::string& path) {
    const std::string abs = absolute_path(path);
    auto instrument = soundfont_instrument_load("sf2", abs, c.engine.sample_rate);
    if (!instrument) {
        c.state.status = fmt::format("Could not load soundfont {}", abs);
        return num(-1);
    }
    std::lock_guard hold(c.engine.lock);
    auto& tracks = c.engine.project.tracks;
    if (tracks.size() >= kMostTracks) return num(-1);
    std::string name = std::filesystem::path(abs).stem().string();
    if (name.empty()) name = soundfont_default_name();
    Track track = track_new(std::move(name), TrackKind::Instrument, palette_color(tracks.size()),
                            std::move(instrument));
    track.instrument_kind = "sf2";
    // The absolute path is kept, so the track's patch still names the file if the working
    // directory changes.
    track.patch = abs;
    return append_track(c, c.engine, std::move(track));
}

// The number in the name is the track count plus one, whatever the kinds of the other tracks:
// after seven synths the first audio track is "Audio 8". It has no instrument.
DawResult add_audio_track(DawCall& c) {
    std::lock_guard hold(c.engine.lock);
    auto& tracks = c.engine.project.tracks;
    if (tracks.size() >= kMostTracks) return num(-1);
    Track track = track_new(fmt::format("Audio {}", tracks.size() + 1), TrackKind::Audio,
                            palette_color(tracks.size()), nullptr);
    return append_track(c, c.engine, std::move(track));
}

// With a path, the patch file decides the instrument type and `kind` is ignored; without one,
// `kind` is the type and the rest of the record keeps its defaults. Every failure returns before
// append_track, so a refused call leaves the track list and the revision as they were.
DawResult add_instrument_track(DawCall& c, const std::string& kind, const std::string& path) {
    // Three cases are kept apart: empty for no path given, an error for a file that could not be
    // read, and the text itself.
    std::optional<std::expected<std::string, int>> text;
    if (!path.empty()) text = read_patch_file(path);
    std::lock_guard hold(c.engine.lock);
    DawEngine& e = c.engine;
    auto& tracks = e.project.tracks;
    if (tracks.size() >= kMostTracks) return num(-1);
    // A read error is held back until the limit has been checked, so a full project answers -1
    // whether or not the file is readable.
    if (text && !*text) return DawResult::fail(io_error_with_context(path, text->error()));
    PatchRecord record;
    if (text)
        record = patch_text_parse(**text);
    else
        record.type = kind;
    std::vector<std::string> left_out;
    // Effect names that are not known are collected in `left_out` and do not stop the track from
    // being added; the status line lists them further down. Only an error from the chain itself
    // refuses the patch.
    auto effects = fx_chain_from_names(record.fx, e.sample_rate, &left_out);
    if (!effects) return DawResult::fail(fmt::format("{}: {}", path, effects.error()));
    auto instrument = soundfont_instrument_load(record.type, record.file, e.sample_rate);
    if (!instrument) return DawResult::fail(fmt::format("unknown instrument type '{}'", record.type));
    instrument->load_params(record.params);
    std::string name = record.name;
    if (name.empty())
        name = fmt::format("{} {}", record.type == "drums" ? "Drums" : "Synth", tracks.size() + 1);
    Track track = track_new(std::move(name), TrackKind::Instrument, palette_color(tracks.size()),
                            std::move(instrument));
    track.instrument_kind = record.type;
    // The path is kept as given, and is empty for a track made from a type alone.
    track.patch = path;
    track.effects = std::move(*effects);
    if (!left_out.empty())
        c.state.status = fmt::format("{}: {} left out", path, fx_unknown_text(left_out));
    return append_track(c, e, std::move(track));
}

// The kinds are matched exactly, case included. Whatever is neither "sf2" nor "audio" goes on as
// an instrument type, and an unknown one fails there with its name in the error. An audio track
// ignores the path.
DawResult daw_track_add(DawCall& c) {
    const std::string kind = arg_str(c.args, 0);
    const std::string path = arg_str(c.args, 1);
    if (kind == "sf2") return add_soundfont_track(c, path);
    if (kind == "audio") return add_audio_track(c);
    return add_instrument_track(c, kind, path);
}

DawResult daw_track_count(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return num(static_cast<double>(e.project.tracks.size())); });
}

DawResult daw_palette(DawCall&) {
    DawList colors;
    for (std::uint32_t color : kTrackPalette) colors.push_back(DawValue::num(color));
    return DawResult::of(DawValue::list(std::move(colors)));
}

// The A/B memory is dropped and the project marked as changed even when the index names no track.
// The project and the engine's per-track state are edited in one callback with the same index, so
// the two stay aligned.
DawResult daw_track_remove(DawCall& c) {
    forget_instrument_ab(c.state);
    const std::uint64_t index = arg_index(c.args, 0).index;
    return change(c, true, [&](DawEngine& e) {
        if (index >= e.project.tracks.size()) return;
        project_remove_track(e.project, index);
        engine_remove_track_state(e, index);
    });
}

// Answers the index where the track ends up, or the given index when there is no such track. A
// move that changes nothing returns before the mark, so the revision stays.
DawResult daw_track_move(DawCall& c) {
    forget_instrument_ab(c.state);  // whatever the arguments
    const std::uint64_t index = arg_index(c.args, 0).index;
    // Fractions are cut towards zero: 0.9 moves nothing and -1.9 moves one place up.
    const double offset = std::trunc(arg_num(c.args, 1));
    std::lock_guard hold(c.engine.lock);
    DawEngine& e = c.engine;
    const std::size_t count = e.project.tracks.size();
    if (index >= count) return num(static_cast<double>(index));
    // The sum is made and clamped as a double, so an offset such as -1e300 lands on 0 before the
    // conversion to an unsigned index, where a negative or huge value would be undefined. `count -
    // 1` cannot wrap, because an index below the count means at least one track.
    const double wanted = static_cast<double>(index) + offset;
    const auto target =
        static_cast<std::size_t>(std::clamp(wanted, 0.0, static_cast<double>(count - 1)));
    if (target == index) return num(static_cast<double>(index));
    project_move_track(e.project, index, target);
    engine_move_track_state(e, index, target);
    mark(c.state);
    return num(static_cast<double>(target));
}

// A text of the addressed track, or `missing` when there is none.
template <class F>
DawResult track_text(DawCall& c, std::string_view missing, F&& f) {
    // The text is copied into the result inside the callback, so no reference into the track
    // outlives it.
    return read_locked(c, [&](DawEngine& e) {
        const Track* t = track_arg(e.project, c.args);
        return DawResult::of(DawValue::str(t ? std::string(f(*t)) : std::string(missing)));
    });
}

DawResult daw_track_name(DawCall& c) {
    return track_text(c, "", [](const Track& t) { return t.name; });
}
// A track without an instrument and an index without a track both read "Audio".
DawResult daw_track_inst(DawCall& c) {
    return track_text(c, "Audio", [](const Track& t) {
        return t.instrument ? std::string(t.instrument->name()) : std::string("Audio");
    });
}
DawResult daw_track_patch(DawCall& c) {
    return track_text(c, "", [](const Track& t) { return t.patch; });
}
// For instrument tracks this is the type stored when the instrument was set, such as "synth" or
// "sf2", while daw_track_inst asks the instrument for its name.
DawResult daw_track_kind(DawCall& c) {
    return track_text(c, "", [](const Track& t) {
        return t.kind == TrackKind::Audio ? std::string("audio") : t.instrument_kind;
    });
}

// Switches read as 1 or 0 and an unknown key as 0, the same as a missing track. The colour is
// packed as 0xRRGGBB: 15551031 is 0xED4A37, so "cr" is 237, "cg" 74 and "cb" 55.
double track_field(const Track& t, std::string_view key) {
    if (key == "cr") return (t.color >> 16) & 0xFF;
    if (key == "cg") return (t.color >> 8) & 0xFF;
    if (key == "cb") return t.color & 0xFF;
    if (key == "fx") return static_cast<double>(t.effects.size());
    if (key == "vol") return t.level;
    if (key == "pan") return t.pan;
    if (key == "mute") return t.muted ? 1 : 0;
    if (key == "solo") return t.solo ? 1 : 0;
    if (key == "audio") return t.kind == TrackKind::Audio ? 1 : 0;
    if (key == "clips") return static_cast<double>(t.clips.size());
    if (key == "meter_l") return t.meter[0];
    if (key == "meter_r") return t.meter[1];
    return 0;
}

DawResult daw_track_get(DawCall& c) {
    const std::string key = arg_str(c.args, 1);
    return read_locked(c, [&](DawEngine& e) {
        const Track* t = track_arg(e.project, c.args);
        return num(t ? track_field(*t, key) : 0.0);
    });
}

// An unknown key changes nothing. Switches turn on strictly above 0.5, so exactly 0.5 is off.
// "color" takes a palette position, not a packed colour, although the track stores and reads back
// the packed one.
void set_track_field(Track& t, std::string_view key, double value) {
    if (key == "vol") t.level = static_cast<float>(std::clamp(value, 0.0, 2.0));
    if (key == "pan") t.pan = static_cast<float>(std::clamp(value, -1.0, 1.0));
    if (key == "mute") t.muted = value > 0.5;
    if (key == "solo") t.solo = value > 0.5;
    if (key == "color") t.color = palette_color(saturating_index(value));
}

DawResult daw_track_set(DawCall& c) {
    const std::uint64_t index = arg_index(c.args, 0).index;
    const std::string key = arg_str(c.args, 1);
    const double value = arg_num(c.args, 2);
    return change(c, true, [&](DawEngine& e) {
        if (Track* t = track_arg(e.project, c.args)) set_track_field(*t, key, value);
        // Level and pan are the two fields recorded as automation, in lanes named by the same
        // keys. automation_write itself ignores the call unless the song is playing with
        // automation writing on.
        if (key == "vol" || key == "pan")
            automation_write(e, false, index, key, static_cast<float>(value));
    });
}

DawResult daw_track_set_name(DawCall& c) {
    std::string name = arg_str(c.args, 1);
    return change(c, true, [&](DawEngine& e) {
        if (Track* t = track_arg(e.project, c.args)) t->name = std::move(name);
    });
}

// The new instrument is made before the lock is taken. A missing track, an audio track or an
// instrument that could not be made answers 0 and leaves the track as it was. On success the name,
// effects and mixer fields stay; only the instrument, its kind and the patch path change.
DawResult daw_track_set_kind(DawCall& c) {
    const std::string kind = arg_str(c.args, 1);
    const std::string path = arg_str(c.args, 2);
    const float rate = c.engine.sample_rate;  // fixed when the engine was made
    auto instrument = kind == "sf2" ? soundfont_instrument_load("sf2", path, rate)
                                    : instrument_create(kind, rate);
    std::lock_guard hold(c.engine.lock);
    Track* t = track_arg(c.engine.project, c.args);
    if (!t || t->kind == TrackKind::Audio || !instrument) return num(0);
    if (kind == "growl") {
        // Maps 60 to 200 beats per minute onto 0 to 1, so 130 gives 0.5 and anything outside is
        // clamped. It is set once, here, from the tempo at that moment, and needs the lock because
        // it reads the project.
        const double tempo = (c.engine.project.bpm - 60.0) / 140.0;
        instrument->set_param("tempo", static_cast<float>(std::clamp(tempo, 0.0, 1.0)));
    }
    t->instrument = std::move(instrument);
    t->instrument_kind = kind;
    // The old patch file no longer describes the instrument, so its path is cleared; a SoundFont's
    // path is stored as given.
    t->patch = kind == "sf2" ? path : std::string();
    mark(c.state);
    return num(1);
}

// Pairs each script name with its body; a new track builtin needs a line here to be part of what
// track_arms gives out.
constexpr DawArmEntry kTrackArms[] = {
    {"daw_track_count", daw_track_count},
    {"daw_palette", daw_palette},
    {"daw_track_add", daw_track_add},
    {"daw_track_remove", daw_track_remove},
    {"daw_track_move", daw_track_move},
    {"daw_track_name", daw_track_name},
    {"daw_track_inst", daw_track_inst},
    {"daw_track_patch", daw_track_patch},
    {"daw_track_kind", daw_track_kind},
    {"daw_track_get", daw_track_get},
    {"daw_track_set", daw_track_set},
    {"daw_track_set_name", daw_track_set_name},
    {"daw_track_set_kind", daw_track_set_kind},
};

}  // namespace

// The table is a constant with static lifetime, so the span stays valid.
std::span<const DawArmEntry> track_arms() {
    return kTrackArms;
}

}  // namespace zunt::daw
