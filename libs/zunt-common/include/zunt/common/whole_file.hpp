#pragma once
// Reading a file whole into memory, for every reader that wants all of a file at once (scripts and
// modules, read_file, meshes, fonts, glyph cache files). One size limit holds for all of them, so
// an endless source (/dev/zero, a pipe that never closes) or a huge file fails instead of
// exhausting the memory; the limit is checked as the bytes arrive, since only a regular file
// knows its size beforehand. The failure is the errno value, so each caller words it its own way.

#include <cstddef>
#include <expected>
#include <string>

namespace zunt {

// 1 GiB: the largest file any reader takes, and the largest text the program builds.
inline constexpr std::size_t kWholeFileLimit = std::size_t{1} << 30;

// The file's bytes, or the errno value of the failure: the open's or the read's own (EISDIR for a
// folder), EFBIG past `limit` bytes, ENOMEM when the bytes do not fit in memory.
std::expected<std::string, int> read_whole_file(const std::string& path,
                                                std::size_t limit = kWholeFileLimit);

// The failure of a path that names neither a regular file nor a folder (a FIFO, a device, a
// socket), in place of an errno value; os_error_text words it "not a regular file".
inline constexpr int kNotRegularFile = -1;

// Opens a regular file for reading, for every loader of a file that a script or a document names.
// The open never waits (a FIFO without a writer would hold an ordinary open forever) and the kind
// is tested on the open descriptor, so nothing changes between the test and the read. The
// descriptor (blocking again, close-on-exec; the caller closes it), or the errno value: the
// open's own, EISDIR for a folder, kNotRegularFile for anything else that is not a regular file.
std::expected<int, int> open_regular_file(const std::string& path);

// read_whole_file for those loaders: only a regular file is read.
std::expected<std::string, int> read_regular_file(const std::string& path,
                                                  std::size_t limit = kWholeFileLimit);

// The system's text for an errno value as reports show it, e.g. "Is a directory (os error 21)";
// "not a regular file" for kNotRegularFile.
std::string os_error_text(int err);

}  // namespace zunt
