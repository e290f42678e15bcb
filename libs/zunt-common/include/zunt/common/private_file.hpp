#pragma once
// Small files that hold secrets (host keys, key seeds) and the folders above them. They are read
// only when they are regular files of a few kilobytes, opened without waiting (a FIFO at the path
// would block), and every buffer that held their bytes is wiped before it is let go. A new one is
// written beside its path and linked in only once complete, so no reader sees half a key and an
// existing file at the path is never changed. Failures are errno values; each caller words them.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace zunt {

// Makes every missing folder above the path's last part with `mode` (existing ones are left
// as they are).
void make_parent_folders(const std::string& path, unsigned mode);

// The file's bytes: EISDIR for a folder, EINVAL for any other file that is not regular, EFBIG past
// `limit` bytes, otherwise the open's or the read's own errno. Nothing read stays in memory on
// failure.
std::expected<std::string, int> read_private_file(const std::string& path, std::size_t limit);

// Writes the text to a new file of mode 0600 beside the path, flushes it and links it at the path:
// EEXIST when the path exists. No file is left behind on failure.
std::expected<void, int> create_private_file(const std::string& path, std::string_view text);

// Overwrites the bytes in place and empties the text (the compiler may not drop the writes).
void wipe_text(std::string& text);

}  // namespace zunt
