// Music builtins: MIDI files loaded by scripts and read as timed notes. A script holds a loaded
// file by its handle, its index in the run's list; the list only grows, so a handle stays good for
// the whole run, and a handle that selects nothing reads as no notes.
#include <string>
#include <vector>

#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/music/midi_file.hpp"

namespace zunt {

namespace {

// What the music builtins keep in the run.
struct MusicRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Music;
    std::vector<music::MidiFileNotes> midi_files;  // by handle, appended by music_midi_load
};

std::vector<music::MidiFileNotes>& midi_files_of(Interp& st) {
    return record_of<MusicRecord>(st).midi_files;
}

EvalResult music_midi_load(Interp& st, Args& args) {
    const std::string path = arg_text(args, 0);
    auto notes = music::load_midi_file(resolve_script_path(st, path));
    if (!notes) return load_failed("music_midi_load", path, notes.error());
    auto& files = midi_files_of(st);
    files.push_back(std::move(*notes));
    return Value::number(static_cast<double>(files.size() - 1));
}

// The file a handle argument selects (default 0), or null; a bad number is the builtin's error.
Result<const music::MidiFileNotes*> selected_file(Interp& st, const Args& args) {
    ZUNT_TRY(handle, arg_number(args, 0, 0));
    const std::int64_t index = to_i64(handle);
    const auto& files = midi_files_of(st);
    if (index < 0 || static_cast<std::uint64_t>(index) >= files.size()) return nullptr;
    return &files[static_cast<std::size_t>(index)];
}

EvalResult music_midi_count(Interp& st, Args& args) {
    const auto file = selected_file(st, args);
    if (!file) return runtime_error(file.error());
    return Value::number(*file ? static_cast<double>((*file)->notes.size()) : 0.0);
}

// The notes of the selected file as one flat list, `fields` adding each note's numbers.
template <class Fields>
EvalResult flat_notes(Interp& st, const Args& args, Fields fields) {
    const auto file = selected_file(st, args);
    if (!file) return runtime_error(file.error());
    std::vector<Value> out;
    if (*file) {
        out.reserve((*file)->notes.size() * 3);
        for (const music::MidiNote& n : (*file)->notes) fields(n, out);
    }
    return Value::list(std::move(out));
}

EvalResult music_midi_notes(Interp& st, Args& args) {
    return flat_notes(st, args, [](const music::MidiNote& n, std::vector<Value>& out) {
        out.push_back(Value::number(n.start));
        out.push_back(Value::number(n.key));
    });
}

EvalResult music_midi_bars(Interp& st, Args& args) {
    return flat_notes(st, args, [](const music::MidiNote& n, std::vector<Value>& out) {
        out.push_back(Value::number(n.start));
        out.push_back(Value::number(n.key));
        out.push_back(Value::number(n.duration));
    });
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kMusicBuiltins[] = {
    {B::music_midi_load, music_midi_load},
    {B::music_midi_count, music_midi_count},
    {B::music_midi_notes, music_midi_notes},
    {B::music_midi_bars, music_midi_bars},
};
// clang-format on

}  // namespace

void install_music_builtins(BuiltinTable& t) {
    t.add_all(kMusicBuiltins);
}

}  // namespace zunt
