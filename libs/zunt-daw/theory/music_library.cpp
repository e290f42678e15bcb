/*
 * Finds music files below a folder and turns their contents into note tracks. The walk gathers
 * paths that a caller can pass to music_file_tracks one at a time, which reads the bytes, imports
 * them and sends the imported tracks through track_notes_from_import. The lookup in a fields text
 * stands apart from that path. No state is kept between calls.
 */
#include "theory/music_library.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "zunt/common/whole_file.hpp"

namespace zunt::daw {
namespace {

// The name of a music file: not hidden, with an extension after its last "." that reads "mid",
// "midi" or "flp" in ASCII lower case (no other character lower-cases to one of those letters).
bool is_music_file_name(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot + 1);
    // Bounds the copy into the four chars of `lower`; the empty extension of "g." also stops here.
    if (ext.size() < 3 || ext.size() > 4) return false;
    std::array<char, 4> lower{};
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // Cut to the extension's length, or "mid" would carry a fourth zero char and match nothing.
    const std::string_view low(lower.data(), ext.size());
    return low == "mid" || low == "midi" || low == "flp";
}

}  // namespace

std::vector<StyleTrack> track_notes_from_import(std::span<const ImportedTrack> tracks) {
    std::vector<StyleTrack> out;
    for (const ImportedTrack& track : tracks) {
        if (!track.audio_clips.empty() || track.notes.empty()) continue;
        StyleTrack style{track.name, {}, !track.melodic};
        style.notes.reserve(track.notes.size());
        for (const Note& n : track.notes)
            style.notes.push_back({n.start, n.length, n.velocity, n.key});
        out.push_back(std::move(style));
    }
    return out;
}

void collect_music_files(const std::string& folder, std::vector<std::string>& out, int depth) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A failed step leaves the iterator at the end: the folder's remaining entries are lost, the
    // ones found stay.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Refers into the iterator's current entry, so `path` and `name` hold until the increment;
        // the recursive call walks with its own iterator.
        const std::string& path = it->path().native();
        const std::size_t slash = path.rfind('/');
        const std::string_view name = slash == std::string::npos
                                          ? std::string_view(path)
                                          : std::string_view(path).substr(slash + 1);
        // Kept apart from `ec`, so an entry whose kind cannot be read is judged by its name
        // instead of ending the walk.
        std::error_code kind_ec;
        if (it->is_directory(kind_ec)) {
            if (depth < kMusicFolderDepth && !name.starts_with('.'))
                collect_music_files(path, out, depth + 1);
            continue;
        }
        if (is_music_file_name(name)) out.push_back(path);
    }
}

std::optional<MusicFileTracks> music_file_tracks(const std::string& path) {
    const auto bytes = read_regular_file(path, kMusicFileLimit);
    if (!bytes) return std::nullopt;
    const auto song = import_music_file(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
        TrackerSampleFiles::Named);
    if (!song) return std::nullopt;
    return MusicFileTracks{track_notes_from_import(song->tracks), song->tempo.value_or(120.0)};
}

// The result is a view into `text`, so it lives as long as those bytes do.
std::optional<std::string_view> spec_text_value(std::string_view text, std::string_view key) {
    while (true) {
        const std::size_t end = text.find(';');
        const std::string_view piece = text.substr(0, end);
        // The size test comes first because it makes piece[key.size()] readable; that char must be
        // "=", so key "bpm" passes over "bpmx=1".
        if (piece.size() > key.size() && piece.starts_with(key) && piece[key.size()] == '=')
            return piece.substr(key.size() + 1);
        if (end == std::string_view::npos) return std::nullopt;
        text.remove_prefix(end + 1);
    }
}

}  // namespace zunt::daw
