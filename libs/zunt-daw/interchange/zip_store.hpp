#pragma once
// ZIP archives of stored entries (no compression), written by the workstation itself: the stems
// bundle's DAWproject container, and anything else that packs finished files for another program.
// Every entry carries the UTF-8 name flag, the date 1 January 1980 at midnight and its CRC-32.
//
// Two ways to the same bytes: `zip_store` builds the archive in memory from entries held in memory;
// `ZipStoreFile` writes it to a file as it goes, copying large entries from their own files in
// pieces (the local header first, the CRC-32 computed on the way and patched into the header
// after), so a container of gigabytes of audio needs only one copy buffer. The 64-bit extension is
// written exactly where a size, an offset or the entry count does not fit its classic field; an
// archive that fits is the classic form byte for byte.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw {

// Appends `v` as a little-endian field of `bytes` bytes, as the zip headers write their fields;
// bytes past the eighth are zero (a run of zeroed fields is written as one).
inline void zip_put_field(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(i < 8 ? std::uint8_t(v >> (8 * i)) : 0);
}

struct ZipEntry {
    std::string name;  // the path inside the archive, "/" between folders
    std::vector<std::uint8_t> data;
};

struct ZipOptions {
    // Writes every size, offset and count in its 64-bit form, however small: lets the tests read
    // the extension back without writing gigabytes.
    bool zip64_always = false;
};

// The archive of `entries`, in their order. Never fails.
std::vector<std::uint8_t> zip_store(std::span<const ZipEntry> entries, ZipOptions options = {});

// The local headers and the central directory as an archive grows: what both writers share.
class ZipLayout {
  public:
    explicit ZipLayout(ZipOptions options) : options_(options) {}
    // The local header of an entry of `size` bytes at archive offset `offset` (its CRC-32 at byte
    // 14 of the header), and the entry's central record noted for the end.
    std::vector<std::uint8_t> entry(std::string_view name, std::uint64_t size, std::uint32_t crc,
                                    std::uint64_t offset);
    // Replaces the CRC-32 of the last entry's central record (the local header's is the caller's).
    void set_crc(std::uint32_t crc);
    // The central directory and the end records, for a directory placed at `offset`.
    std::vector<std::uint8_t> finish(std::uint64_t offset) const;

  private:
    ZipOptions options_;
    std::vector<std::uint8_t> central_;
    std::size_t last_ = 0;  // where the last central record starts
    std::uint64_t count_ = 0;
};

inline constexpr std::size_t kZipCrcOffset = 14;  // of the CRC-32 in a local header

// The CRC-32 of ZIP (zlib's), continued from `crc` (0 to start).
std::uint32_t zip_crc32(std::uint32_t crc, std::span<const std::uint8_t> data);

// An archive written to "<path>.part" and renamed to `path` by `finish`; dropped unfinished, the
// part file is removed. Failures name the archive, "{path}: {system text}", except a source file's
// read, which gives "{label}: {system text}".
class ZipStoreFile {
  public:
    static Result<ZipStoreFile> create(const std::string& path, ZipOptions options = {});
    ZipStoreFile(ZipStoreFile&& other) noexcept;
    ZipStoreFile& operator=(ZipStoreFile&&) = delete;
    ZipStoreFile(const ZipStoreFile&) = delete;
    ~ZipStoreFile();

    Result<void> add(std::string_view name, std::span<const std::uint8_t> data);
    // Copies `size` bytes read from the descriptor `source` (from its current position) as one
    // entry; a source that ends early fails with "{label}: file changed while it was read".
    Result<void> add_file(std::string_view name, int source, std::uint64_t size,
                          std::string_view label);
    Result<void> finish();

  private:
    ZipStoreFile(int fd, std::string path, ZipOptions options);
    Result<void> put(std::span<const std::uint8_t> bytes);

    int fd_ = -1;
    std::string path_;
    ZipLayout layout_;
    std::uint64_t offset_ = 0;
    std::vector<std::uint8_t> buffer_;  // the copy buffer of `add_file`
};

}  // namespace zunt::daw
