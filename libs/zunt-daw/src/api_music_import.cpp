// The bodies of the builtins that read music files through the import entry: `daw_midi_scan`
// lists what a file holds, eight values per imported track.
#include <fmt/format.h>

#include "api_arms.hpp"
#include "interchange/music_import.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/gm_program_names.hpp"

namespace zunt::daw {
namespace {

// Music files are read whole, and a MIDI file's notes take about twelve times its bytes: larger
// files fail at this bound, which modules with their samples stay below.
constexpr std::size_t kMusicFileLimit = std::size_t{64} << 20;

// Per track: name, instrument code (-2 placed audio samples, -3 module samples, -1 no program,
// else the program), channel from 1, note count, bank, description, the percussion guess (1 or 0)
// and whether module samples come with it.
DawResult daw_midi_scan(DawCall& c) {
    const std::string path = arg_str(c.args, 0);
    const auto bytes = read_regular_file(path, kMusicFileLimit);
    if (!bytes) return DawResult::of(DawValue::list({}));
    auto song = import_music_file(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!song) {
        c.state.status = fmt::format("MIDI import failed: {}", song.error());
        return DawResult::of(DawValue::list({}));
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

constexpr DawArmEntry kMusicImportArms[] = {
    {"daw_midi_scan", daw_midi_scan},
};

}  // namespace

std::span<const DawArmEntry> music_import_arms() {
    return kMusicImportArms;
}

}  // namespace zunt::daw
