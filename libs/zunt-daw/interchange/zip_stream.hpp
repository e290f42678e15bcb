#pragma once
// ZIP archives compressed with deflate (zlib, level 6), written to a file as they grow: each entry
// is copied from its own file in 8 KiB pieces through one deflate stream, its local header written
// first and its CRC-32 and sizes patched in once the entry is done, so packing a folder of any
// size holds only the copy piece and zlib's state in memory. Every entry is a regular file of mode
// 0644 dated 1 January 1980 at midnight; names with bytes above 127 carry the UTF-8 flag. The
// archive is always the classic form (no 64-bit extension): a file of 4 GiB or more, an archive
// that grows past 4 GiB or more than 65,535 entries fail. The stored writer beside it
// (zip_store.hpp) is for archives of finished files that other programs open.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw {

class ZipDeflateFile {
  public:
    // Writes to `fd` (an empty file, open for writing) from its start; the caller keeps and
    // closes the descriptor.
    explicit ZipDeflateFile(int fd);
    ZipDeflateFile(const ZipDeflateFile&) = delete;
    ZipDeflateFile& operator=(const ZipDeflateFile&) = delete;
    ~ZipDeflateFile();

    // Copies the rest of the open file `source` into a new entry `name`. A failed read or write
    // gives the system's error text alone; a file too large for the classic form gives
    // "{name}: ...". After a failure the archive is unusable.
    Result<void> add_file(std::string_view name, int source);
    // Writes the central directory; the archive is complete once this succeeds.
    Result<void> finish();
    // The bytes written so far.
    std::uint64_t size() const { return offset_; }

  private:
    Result<void> put(const std::uint8_t* data, std::size_t size);
    Result<void> deflate_piece(const std::uint8_t* data, std::size_t size, bool last,
                               std::uint64_t& packed);

    int fd_;
    void* stream_ = nullptr;  // zlib's z_stream, made on the first entry
    std::uint64_t offset_ = 0;
    std::uint64_t count_ = 0;
    std::vector<std::uint8_t> central_;
    std::vector<std::uint8_t> in_;   // one piece read from a source file
    std::vector<std::uint8_t> out_;  // deflate's output, written when full
};

}  // namespace zunt::daw
