/*
 * Surveys a folder in one pass: collect the paths, sort them, cut the list to the limit, then get
 * an entry for each file. The size, time and relative path of a file become a key, the key a hash,
 * and the hash with the stem a cache file name. file_entry tries that cache file first and falls
 * back to importing the music. The folder on disk is the state shared between surveys, so a change
 * to the key, the hash or the name leaves existing cache files unread.
 */
#include "theory/library_scan.hpp"

#include "zunt/common/format_to.hpp"
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "theory/music_library.hpp"
#include "theory/style_description.hpp"
#include "theory/theory_text.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCacheFolder = ".theory";

// The number mask takes in letter-like and other numbers besides decimal digits, so "½" is kept in
// a name.
bool letter_or_number(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

// Size and modification time of a file, both 0 when it cannot be read.
std::pair<std::uint64_t, std::uint64_t> size_and_time(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    const auto size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    const auto seconds = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
    return {size, seconds};
}

// The bars of the tracks' notes: the last note end in 4-beat bars, rounded up; 0 without notes.
double bars_of(std::span<const StyleTrack> tracks) {
    // `any` tells the first finite end from the starting 0. Ends that are infinite or not a number
    // are skipped so that they cannot spoil the maximum. An end at beat 16 gives 4 bars, one at
    // 16.5 gives 5.
    double last = 0;
    bool any = false;
    for (const StyleTrack& t : tracks)
        for (const NoteEvent& n : t.notes) {
            const double end = n.start + n.length;
            if (!std::isfinite(end)) continue;
            last = any ? std::max(last, end) : end;
            any = true;
        }
    return any ? std::ceil(last * 0.25) : 0;
}

// The description of one file: its cache file's, or the file imported, described and cached.
std::optional<LibraryEntry> file_entry(const std::string& folder, const std::string& path,
                                       const std::string& cache_path, std::size_t& described) {
    // A missing, oversized or damaged cache file falls through to the import below, which then
    // overwrites it under the same name.
    if (auto text = read_regular_file(cache_path, kLibraryCacheFileLimit))
        if (auto entry = library_cache_read(*text)) return entry;
    const std::optional<MusicFileTracks> file = music_file_tracks(path);
    if (!file) return std::nullopt;
    // Counted after the import succeeds, so a file that does not import adds nothing, and a failed
    // cache write does not lower the count.
    ++described;
    StyleDescription description = describe_style(file->tracks, file->tempo);
    LibraryEntry entry{std::move(description.story), std::move(description.fields),
                       bars_of(file->tracks)};
    std::error_code ec;
    // Errors from creating the folder and from the write are ignored: the entry is returned either
    // way.
    fs::create_directories(fs::path(folder) / kCacheFolder, ec);
    std::ofstream(cache_path, std::ios::binary | std::ios::trunc) << library_cache_text(entry);
    return entry;
}

}  // namespace

std::string library_cache_key(std::uint64_t size, std::uint64_t seconds,
                              std::string_view relative_path) {
    return fmt::format("{}-{}-{}", size, seconds, relative_path);
}

std::uint64_t library_cache_hash(std::string_view key) {
    std::uint64_t h = 0;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the hash
    // would depend on the platform. "ab" gives 97 × 31 + 98 = 3105.
    for (char c : key) h = h * 31 + static_cast<unsigned char>(c);
    return h;
}

std::string library_cache_name(std::string_view stem, std::uint64_t hash) {
    std::string out;
    // 24 covers the underscore, up to 16 hex digits and ".txt", 21 bytes in all.
    out.reserve(stem.size() + 24);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stem.data());
    // U8_NEXT works with 32-bit indexes, hence the cap.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(stem.size(), INT32_MAX));
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t from = i;
        UChar32 c = 0;
        // Moves `i` past one character and sets `c` negative for an ill-formed sequence. `from`
        // keeps the start, so a kept character is copied with all its bytes.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && letter_or_number(c))
            out.append(stem.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(i - from)));
        else
            out += '_';
    }
    fmt::format_to(std::back_inserter(out), "_{:x}.txt", hash);
    return out;
}

std::optional<LibraryEntry> library_cache_read(std::string_view text) {
    const std::size_t first = text.find('\n');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = text.find('\n', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    // Takes all that follows the second line feed. A trailing line break is trimmed away, but a
    // fourth line makes the number unreadable.
    const std::optional<double> bars = parse_decimal(theory_trim(text.substr(second + 1)));
    if (!bars || !std::isfinite(*bars)) return std::nullopt;
    return LibraryEntry{std::string(text.substr(0, first)),
                        std::string(text.substr(first + 1, second - first - 1)), *bars};
}

std::string library_cache_text(const LibraryEntry& entry) {
    return fmt::format("{}\n{}\n{}", entry.story, entry.fields, format_decimal(entry.bars));
}

LibraryScan library_scan(const std::string& folder) {
    LibraryScan scan;
    std::vector<std::string> paths;
    collect_music_files(folder, paths, 0);
    // Sorting must come before the cut, so that the limit keeps the same files whatever order the
    // folder lists them in.
    std::sort(paths.begin(), paths.end());
    if (paths.size() > kLibraryScanLimit) paths.resize(kLibraryScanLimit);
    const fs::path cache_folder = fs::path(folder) / kCacheFolder;
    for (const std::string& path : paths) {
        const fs::path file(path);
        const auto [size, seconds] = size_and_time(path);
        // Taken relative to the folder, so the key does not depend on where the folder itself
        // lies.
        const std::string relative = file.lexically_relative(folder).generic_string();
        const std::string stem = file.stem().string();
        const std::string cache_path =
            (cache_folder /
             library_cache_name(stem, library_cache_hash(library_cache_key(size, seconds, relative))))
                .string();
        std::optional<LibraryEntry> entry = file_entry(folder, path, cache_path, scan.described);
        // A file that gives no entry still used up a place within the limit.
        if (!entry) continue;
        std::string shown = path;
        std::replace(shown.begin(), shown.end(), '\\', '/');
        scan.records.push_back({std::move(shown), stem, std::move(*entry)});
    }
    return scan;
}

}  // namespace zunt::daw
