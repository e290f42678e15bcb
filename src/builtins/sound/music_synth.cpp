// Music builtins: synth patches loaded from patch text and notes played on them, and the
// conversions between note names, note numbers and frequencies. Sounding builtins open the music
// engine's output on first need (and do nothing without one); a note-off only acts on an engine
// already open. A patch handle is an unsigned number (negative ones read as patch 0).
#include <string>

#include "builtins/registry.hpp"
#include "builtins/sound/music_record.hpp"
#include "runtime/text_file.hpp"
#include "zunt/music/note_names.hpp"

namespace zunt {

namespace {

// The note at `pos`: a number truncated, a note name ("C4", "Eb3") or a number in a text, else
// `def`.
std::int32_t arg_midi_note(const Args& args, std::size_t pos, std::int32_t def) {
    if (pos >= args.size()) return def;
    const Value& v = args[pos];
    if (v.is_number()) return music::note_from_number(v.as_number());
    if (v.is_str()) return music::note_from_text(v.as_str(), def);
    return def;
}

EvalResult music_patch(Interp& st, Args& args) {
    const std::string path = arg_text(args, 0);
    const std::string resolved = resolve_script_path(st, path);
    music::SharedMusicEngine* se = music_ensure_output(st);
    if (!se) return Value::number(-1);
    auto text = read_regular_text_file(resolved);
    if (!text) return load_failed("music_patch", path, text.error());
    music::SynthPatch patch = music::parse_synth_patch(*text);
    const std::size_t index =
        se->with([&](music::MusicEngine& e) { return music::music_add_patch(e, std::move(patch)); });
    return Value::number(static_cast<double>(index));
}

// The patch, note and velocity of a note builtin (velocity at `velocity_at`).
struct NoteArgs {
    std::uint64_t patch = 0;
    std::int32_t key = 60;
    float velocity = 0.9f;
};

Result<NoteArgs> note_args(const Args& args, std::size_t velocity_at) {
    ZUNT_TRY(patch, arg_number(args, 0, 0));
    const std::int32_t key = arg_midi_note(args, 1, 60);
    ZUNT_TRY(velocity, arg_number(args, velocity_at, 0.9));
    return NoteArgs{to_unsigned(patch), key, static_cast<float>(velocity)};
}

EvalResult music_note_on(Interp& st, Args& args) {
    const auto n = note_args(args, 2);
    if (!n) return runtime_error(n.error());
    if (music::SharedMusicEngine* se = music_ensure_output(st)) {
        se->with([&](music::MusicEngine& e) {
            music::synth_note_on(e, n->patch, n->key, n->velocity);
        });
    }
    return Value::unit();
}

EvalResult music_note(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(seconds, args, 2, 0.5);
    const auto n = note_args(args, 3);
    if (!n) return runtime_error(n.error());
    if (music::SharedMusicEngine* se = music_ensure_output(st)) {
        const auto s = static_cast<float>(seconds);
        se->with([&](music::MusicEngine& e) {
            music::synth_note(e, n->patch, n->key, n->velocity, s);
        });
    }
    return Value::unit();
}

EvalResult music_note_off(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(patch, args, 0, 0);
    const std::int32_t key = arg_midi_note(args, 1, 60);
    if (music::SharedMusicEngine* se = music_engine_opened(st)) {
        se->with([&](music::MusicEngine& e) { music::synth_note_off(e, to_unsigned(patch), key); });
    }
    return Value::unit();
}

EvalResult music_hz(Interp&, Args& args) {
    return Value::number(music::note_hz(arg_midi_note(args, 0, 69)));
}

EvalResult music_note_name(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(hz, args, 0, 0);
    return Value::str(music::note_name_of(static_cast<float>(hz)));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kMusicSynthBuiltins[] = {
    {B::music_patch, music_patch},
    {B::music_note_on, music_note_on},
    {B::music_note_off, music_note_off},
    {B::music_note, music_note},
    {B::music_hz, music_hz},
    {B::music_note_name, music_note_name},
};
// clang-format on

}  // namespace

void install_music_synth_builtins(BuiltinTable& t) {
    t.add_all(kMusicSynthBuiltins);
}

}  // namespace zunt
