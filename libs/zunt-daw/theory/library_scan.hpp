#pragma once
// A folder of music files surveyed for their style, each file's description kept in a small text
// file in the folder's hidden ".theory" folder so that the next survey reads it in place of
// importing and describing the file again. The cache file's name holds the music file's stem and
// a hash of its size, its modification time and its path below the surveyed folder: a changed
// file gets a new name (old cache files are never removed), and two files that share a stem,
// size and time in different sub-folders do not read each other's description.
//
// A cache file is three lines: the story, the fields and the number of bars. Anything else (a
// cache file cut short, a last line that is no number, a file too large for one) counts as absent
// and is written again. Nothing here reports a failure: unreadable files are passed over and cache
// files that cannot be written are computed again next time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

// Files surveyed per call at most (files passed over count), in sorted order.
inline constexpr std::size_t kLibraryScanLimit = 2000;
// A cache file larger than this is not read: it cannot be one this survey wrote for a real file.
inline constexpr std::size_t kLibraryCacheFileLimit = std::size_t{4} << 20;

// What a cache file holds.
struct LibraryEntry {
    std::string story;   // no line breaks
    std::string fields;  // "key=value;..." without line breaks
    double bars = 0;
};

// One surveyed file.
struct LibraryRecord {
    std::string path;  // as found, backslashes written as "/"
    std::string stem;  // the file name without its last extension
    LibraryEntry entry;
};

struct LibraryScan {
    std::vector<LibraryRecord> records;  // in the sorted order of the paths
    std::size_t described = 0;           // files imported and described (not read from a cache)
};

// The cache key of a file: "size-time-relative path" (the time in whole seconds since 1970, 0
// when unknown or earlier), and its hash, h = h × 31 + byte from 0 (modulo 2^64).
std::string library_cache_key(std::uint64_t size, std::uint64_t seconds,
                              std::string_view relative_path);
std::uint64_t library_cache_hash(std::string_view key);
// "{stem}_{hash in hex}.txt", every character of the stem that is neither a Unicode letter nor a
// number (and every byte that is not UTF-8) written as one "_".
std::string library_cache_name(std::string_view stem, std::uint64_t hash);

// The entry of a cache file's text, or none when it is damaged: fewer than two line breaks, or a
// third part that is no finite decimal number (blanks around it allowed).
std::optional<LibraryEntry> library_cache_read(std::string_view text);
// The text library_cache_read reads back: story, line feed, fields, line feed, bars.
std::string library_cache_text(const LibraryEntry& entry);

// Surveys the music files of `folder` (four levels down, hidden folders skipped), the first
// kLibraryScanLimit of them in byte order: each from its cache file, or imported, described and
// cached.
LibraryScan library_scan(const std::string& folder);

}  // namespace zunt::daw
