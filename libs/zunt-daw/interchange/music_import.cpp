// The entry of music file import: the format tests in their fixed order, then the reader.
#include "music_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "flp_import.hpp"
#include "music_files.hpp"
#include "tracker_import.hpp"
#include "tracker_module.hpp"

namespace zunt::daw {

std::uint64_t* import_note_steps_for_tests = nullptr;

namespace {

// False when the bytes end before the text would, so callers may probe offsets beyond a short
// file.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
}

// Reads byte by byte, so neither alignment nor the host's byte order matters; the caller makes
// sure that four bytes are there.
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// A module plays into a song; its samples go below the given folder.
Result<ImportedSong> read_tracker_module(std::span<const std::uint8_t> bytes, std::string_view path,
                                         const std::string& sample_folder,
                                         TrackerSampleFiles files) {
    return import_tracker_module(bytes, path, sample_folder, files);
}

Result<ImportedSong> read_flp_project(std::span<const std::uint8_t> bytes, std::string_view path) {
    return read_flp(flp_scan(bytes), path);
}

bool is_tracker_module(std::span<const std::uint8_t> bytes) {
    return starts_with(bytes, 0, "Extended Module: ") || starts_with(bytes, 0, "IMPM") ||
           (bytes.size() >= 49 && starts_with(bytes, 44, "SCRM")) ||
           mod_channels_from_tag(bytes).first;
}

}  // namespace

std::vector<TempoPoint> imported_tempo_map(std::span<const TempoPoint> song_map, double at,
                                           double base) {
    std::vector<TempoPoint> out;
    for (std::size_t i = 0; i < song_map.size(); ++i) {
        // The tempo is held to its range before the comparison below: a song at 500 becomes 400
        // and is left out only where the base is 400.
        const double bpm = std::clamp(song_map[i].bpm, 20.0, 400.0);
        // Only the first point may go. With `at` 8 and base 120, the points (0, 120), (4, 90),
        // (12, 120) become (12, 90), (20, 120); the later return to 120 must stay.
        if (i == 0 && bpm == base) continue;
        out.push_back({song_map[i].beat + at, bpm});
    }
    return out;
}

std::string tracker_sample_folder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so `folder` has a last character for `back()` to read.
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/') folder.push_back('/');
    return folder + "zididuroded-tracker";
}

namespace {

// A song's tempo map held to what a project takes, saying how many changes were left out.
Result<ImportedSong> tempo_map_held(Result<ImportedSong> song) {
    // A failed result has no song to look into and passes through unchanged.
    if (song && song->tempo_map.size() > kMaxTempoPoints) {
        // The message is built before the resize, while the map's size still tells how many points
        // are dropped from its end.
        song->left_out.push_back(fmt::format("{} tempo change(s) left out: {}",
                                             song->tempo_map.size() - kMaxTempoPoints,
                                             tempo_map_limit_text()));
        song->tempo_map.resize(kMaxTempoPoints);
    }
    return song;
}

Result<ImportedSong> read_music_file(std::string_view path, std::span<const std::uint8_t> bytes,
                                     TrackerSampleFiles files) {
    if (is_tracker_module(bytes))
        return read_tracker_module(bytes, path, tracker_sample_folder(), files);
    if (bytes.size() >= 23 && starts_with(bytes, 0, "FLhd")) {
        // Held in 64 bits so that the sums below cannot wrap: a length of 0xFFFFFFFF plus 12 would
        // be 11 in 32 bits and pass the size test.
        const std::uint64_t header = le32(bytes.data() + 4);
        // The 12 is the 8 bytes of tag and length plus the 4 of "FLdt": a header of 6 bytes puts
        // that tag at byte 14.
        if (header + 12 > bytes.size() || !starts_with(bytes, 8 + header, "FLdt"))
            return fail("no FLdt data chunk");
        return read_flp_project(bytes, path);
    }
    // A compressed module is refused by the module reader rather than read as MIDI.
    if (starts_with(bytes, 0, "MO3"))
        return read_tracker_module(bytes, path, tracker_sample_folder(), files);
    // Whatever matched no test above ends here, so an unknown file fails with the MIDI reader's
    // message.
    return import_smf(bytes);
}

}  // namespace

Result<ImportedSong> import_music_file(std::string_view path, std::span<const std::uint8_t> bytes,
                                       TrackerSampleFiles files) {
    // Every reader's song passes through this one call, so the limit on tempo points holds for all
    // formats.
    return tempo_map_held(read_music_file(path, bytes, files));
}

}  // namespace zunt::daw
