#pragma once
// Small services for reading other programs' music files and the user's sample folders: the
// ProTracker-family tag test, the text of an FL Studio project event, the walk that lists audio
// files below sample folders, and the thinning of dense automation curves. None keeps state, none
// fails: odd input gives "no module", an empty text, a shorter list.
//
// The walk follows symbolic links but opens each folder once, known by its device and inode, so a
// link back to an enclosing folder ends instead of doubling the walk at every level.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zunt/daw/project.hpp"

namespace zunt::daw {

// (is a ProTracker-family module, its channel count) from the tag at bytes 1080..1083 of the whole
// file; the count means nothing when the first is false.
std::pair<bool, std::uint32_t> mod_channels_from_tag(std::span<const std::uint8_t> bytes);

// The clean text of an FL Studio text event: UTF-16LE when the count is even, at least two and
// the second byte is 0, else Latin-1; up to the first zero; controls removed, white space trimmed.
std::string flp_text(std::span<const std::uint8_t> payload);

struct AudioFileEntry {
    std::string path;        // the folder as given joined with the names below it, "\" made "/"
    std::string path_lower;  // `path` lower-cased, for matching by name
};

inline constexpr std::size_t kAudioFileLimit = 200'000;

// Every audio file (wav, ogg, mp3, aif, aiff, flac, wv, in any case) below the folders, the last
// folder first and each sub-folder before the folders found earlier; unsorted; at most `limit`.
// Unreadable folders and entries are passed over.
std::vector<AudioFileEntry> list_audio_files(std::span<const std::string> folders,
                                             std::size_t limit = kAudioFileLimit);

// The points sorted by beat (stable) with the redundant ones left out: of points at one beat
// (within 1e-6) the last value wins, and a point is dropped when its value is within 0.004 of the
// last kept one, or within 0.03 less than 1/16 beat after it.
std::vector<AutoPoint> thin_automation_points(std::vector<AutoPoint> points);

// Text helpers the importers share: the code points of UTF-8 bytes (each invalid sequence
// replaced by U+FFFD) and back, the text without the characters below U+0020 and from U+007F to
// U+009F, and the text without Unicode white space at its ends.
std::u32string utf8_code_points_lossy(std::string_view bytes);
std::string utf8_from_code_points(std::u32string_view text);
std::u32string without_controls(std::u32string_view text);
std::u32string_view trim_white_space(std::u32string_view text);

}  // namespace zunt::daw
