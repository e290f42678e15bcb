// ZIP archives of stored entries: the record layouts, the in-memory archive and the streaming file.

#include "zip_store.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>

#include "engine/io_error.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {

namespace {

// Builds ZIP archives whose entries are stored as they are, either in one memory buffer or in a
// file written as it grows. Both writers share a layout object: for each entry it returns the
// local header to write now and adds the matching central record to its own buffer, and at the end
// it returns that buffer with the end records after it. The caller supplies the archive offset, so
// headers and data must be written in the order they are laid out. The file writer works on a
// ".part" file that takes the final name only in its last step.
constexpr std::uint64_t kZip32Limit = 0xFFFFFFFFu;  // the classic fields' value meaning "see 64"
constexpr std::uint64_t kZipCountLimit = 0xFFFFu;
constexpr std::uint16_t kVersionClassic = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kDate1980 = 0x0021;
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

void put_name(std::vector<std::uint8_t>& out, std::string_view name) {
    out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

// The running value goes in and comes out, so data split into pieces gives the same sum as one
// call over the whole, which lets add_file compute it while copying.
std::uint32_t zip_crc32(std::uint32_t crc, std::span<const std::uint8_t> data) {
    // zlib's crc32 takes 32-bit lengths: longer data goes in slices (the program binds zlib on
    // first call, through the functions of its table).
    uLong c = crc;
    // Empty data skips the loop and returns `crc` unchanged.
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t n = std::min<std::size_t>(data.size() - at, std::size_t{1} << 30);
        c = crc32(c, data.data() + at, uInt(n));
        at += n;
    }
    return std::uint32_t(c);
}

std::vector<std::uint8_t> ZipLayout::entry(std::string_view name, std::uint64_t size,
                                           std::uint32_t crc, std::uint64_t offset) {
    // Names longer than the 16-bit length field are cut: no caller makes one.
    if (name.size() > 0xFFFF) name = name.substr(0, 0xFFFF);
    // The comparison includes the limit itself, because a classic field holding 0xFFFFFFFF tells
    // readers to look in the 64-bit extra field. A size of 0xFFFFFFFE is thus the largest one
    // written classically.
    const bool big_size = options_.zip64_always || size >= kZip32Limit;
    const bool big_offset = options_.zip64_always || offset >= kZip32Limit;

    std::vector<std::uint8_t> local;
    zip_put_field(local, 0x04034b50, 4);
    zip_put_field(local, big_size ? kVersionZip64 : kVersionClassic, 2);
    zip_put_field(local, kUtf8Names, 2);
    zip_put_field(local, 0, 2);  // stored
    zip_put_field(local, 0, 2);
    zip_put_field(local, kDate1980, 2);
    zip_put_field(local, crc, 4);
    zip_put_field(local, big_size ? kZip32Limit : size, 4);
    zip_put_field(local, big_size ? kZip32Limit : size, 4);
    zip_put_field(local, name.size(), 2);
    // The extra field takes 20 bytes: a 4-byte head (id and length) and two 8-byte sizes. Stored
    // data has the same packed and plain size, so `size` is written twice throughout.
    zip_put_field(local, big_size ? 20 : 0, 2);
    put_name(local, name);
    if (big_size) {
        zip_put_field(local, 0x0001, 2);
        zip_put_field(local, 16, 2);
        zip_put_field(local, size, 8);
        zip_put_field(local, size, 8);
    }

    // The central extra field holds only the values whose classic field is at its limit. A small
    // entry placed past 4 GiB needs the offset alone: 8 bytes, announced as 12 with the head. Size
    // and offset together make 24, announced as 28.
    const std::size_t extra = (big_size ? 16 : 0) + (big_offset ? 8 : 0);
    const std::uint16_t version = extra != 0 ? kVersionZip64 : kVersionClassic;
    // Noted before the record is appended, so that set_crc can find its start later.
    last_ = central_.size();
    zip_put_field(central_, 0x02014b50, 4);
    zip_put_field(central_, version, 2);
    zip_put_field(central_, version, 2);
    zip_put_field(central_, kUtf8Names, 2);
    zip_put_field(central_, 0, 2);
    zip_put_field(central_, 0, 2);
    zip_put_field(central_, kDate1980, 2);
    zip_put_field(central_, crc, 4);
    zip_put_field(central_, big_size ? kZip32Limit : size, 4);
    zip_put_field(central_, big_size ? kZip32Limit : size, 4);
    zip_put_field(central_, name.size(), 2);
    zip_put_field(central_, extra != 0 ? extra + 4 : 0, 2);
    zip_put_field(central_, 0, 2);  // comment
    zip_put_field(central_, 0, 2);  // disk
    zip_put_field(central_, 0, 2);  // internal attributes
    zip_put_field(central_, 0, 4);  // external attributes
    zip_put_field(central_, big_offset ? kZip32Limit : offset, 4);
    put_name(central_, name);
    if (extra != 0) {
        zip_put_field(central_, 0x0001, 2);
        zip_put_field(central_, extra, 2);
        // Readers tell the values apart by position alone, so the order is fixed: plain size,
        // packed size, then offset.
        if (big_size) {
            zip_put_field(central_, size, 8);
            zip_put_field(central_, size, 8);
        }
        if (big_offset) zip_put_field(central_, offset, 8);
    }
    ++count_;
    return local;
}

// Needs an earlier call to entry, and reaches only the newest record.
void ZipLayout::set_crc(std::uint32_t crc) {
    // The CRC-32 sits 16 bytes into a central record, two further than in a local header, because
    // a central record has two version fields. The lowest byte goes first, as in zip_put_field.
    for (int i = 0; i < 4; ++i) central_[last_ + 16 + i] = std::uint8_t(crc >> (8 * i));
}

// Works on a copy of the central records, so the layout itself stays unchanged. For the entries
// "a.txt" with 2 bytes and "e" with none, the local part is 37 + 31 = 68 bytes and the directory
// 51 + 47 = 98, so the end record gives size 98 at offset 68.
std::vector<std::uint8_t> ZipLayout::finish(std::uint64_t offset) const {
    std::vector<std::uint8_t> out = central_;
    const std::uint64_t size = central_.size();
    const bool big_count = options_.zip64_always || count_ >= kZipCountLimit;
    const bool big_size = options_.zip64_always || size >= kZip32Limit;
    const bool big_offset = options_.zip64_always || offset >= kZip32Limit;
    // One value over its limit brings in the 64-bit record, which then carries all the values. In
    // the classic end record only those over their limit are replaced by the marker.
    if (big_count || big_size || big_offset) {
        // The 64-bit end record directly follows the directory, and the locator needs its absolute
        // position to lead readers back to it.
        const std::uint64_t record = offset + size;
        zip_put_field(out, 0x06064b50, 4);
        // 44 is the sum of the fields that follow: two of 2 bytes, two of 4 and four of 8.
        zip_put_field(out, 44, 8);  // the record's size after this field
        zip_put_field(out, kVersionZip64, 2);
        zip_put_field(out, kVersionZip64, 2);
        zip_put_field(out, 0, 4);
        zip_put_field(out, 0, 4);
        zip_put_field(out, count_, 8);
        zip_put_field(out, count_, 8);
        zip_put_field(out, size, 8);
        zip_put_field(out, offset, 8);
        zip_put_field(out, 0x07064b50, 4);  // the locator
        zip_put_field(out, 0, 4);
        zip_put_field(out, record, 8);
        zip_put_field(out, 1, 4);
    }
    zip_put_field(out, 0x06054b50, 4);
    zip_put_field(out, 0, 2);
    zip_put_field(out, 0, 2);
    zip_put_field(out, big_count ? kZipCountLimit : count_, 2);
    zip_put_field(out, big_count ? kZipCountLimit : count_, 2);
    zip_put_field(out, big_size ? kZip32Limit : size, 4);
    zip_put_field(out, big_offset ? kZip32Limit : offset, 4);
    zip_put_field(out, 0, 2);
    return out;
}

std::vector<std::uint8_t> zip_store(std::span<const ZipEntry> entries, ZipOptions options) {
    ZipLayout layout(options);
    std::vector<std::uint8_t> out;
    for (const ZipEntry& e : entries) {
        // out.size() is taken before the header is appended, so it is the position where this
        // entry's local header will start.
        const auto local = layout.entry(e.name, e.data.size(), zip_crc32(0, e.data), out.size());
        out.insert(out.end(), local.begin(), local.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    const auto tail = layout.finish(out.size());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

ZipStoreFile::ZipStoreFile(int fd, std::string path, ZipOptions options)
    : fd_(fd), path_(std::move(path)), layout_(options) {}

ZipStoreFile::ZipStoreFile(ZipStoreFile&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      layout_(std::move(other.layout_)),
      offset_(other.offset_),
      buffer_(std::move(other.buffer_)) {
    // With -1 here, the destructor of the moved-from object neither closes the descriptor nor
    // deletes the part file, both of which now belong to the new object.
    other.fd_ = -1;
}

ZipStoreFile::~ZipStoreFile() {
    // A negative descriptor means that finish has already dealt with the file or that the object
    // was moved from.
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink((path_ + ".part").c_str());
}

Result<ZipStoreFile> ZipStoreFile::create(const std::string& path, ZipOptions options) {
    if (auto replaceable = check_replaceable(path); !replaceable)
        return fail(io_error_with_context(path, replaceable.error()));
    const std::string part = path + ".part";
    // O_TRUNC empties a part file left by an earlier run, and O_NOFOLLOW makes the open fail if
    // the part name is a symbolic link.
    const int fd =
        ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return fail(io_error_with_context(path, errno));
    return ZipStoreFile(fd, path, options);
}

Result<void> ZipStoreFile::put(std::span<const std::uint8_t> bytes) {
    if (!write_all(fd_, reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        return fail(io_error_with_context(path_, errno));
    // The offset grows only after a complete write, so it stays equal to the file position where
    // the next header will go.
    offset_ += bytes.size();
    return {};
}

Result<void> ZipStoreFile::add(std::string_view name, std::span<const std::uint8_t> data) {
    ZUNT_CHECK(put(layout_.entry(name, data.size(), zip_crc32(0, data), offset_)));
    return put(data);
}

Result<void> ZipStoreFile::add_file(std::string_view name, int source, std::uint64_t size,
                                    std::string_view label) {
    const std::uint64_t header_at = offset_;
    // The CRC-32 is not known yet, so both the header and the central record get 0 until the copy
    // is done. The size has to be right from the start, since it is never patched.
    ZUNT_CHECK(put(layout_.entry(name, size, 0, offset_)));
    buffer_.resize(kCopyPiece);
    std::uint32_t crc = 0;
    std::uint64_t left = size;
    while (left > 0) {
        // Never asks for more than is left, so a source that has grown contributes just its first
        // `size` bytes.
        const std::size_t want = std::size_t(std::min<std::uint64_t>(left, buffer_.size()));
        const ssize_t n = ::read(source, buffer_.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(fmt::format("{}: {}", label, os_error_text(errno)));
        if (n == 0) return fail(fmt::format("{}: file changed while it was read", label));
        const std::span<const std::uint8_t> piece(buffer_.data(), std::size_t(n));
        crc = zip_crc32(crc, piece);
        ZUNT_CHECK(put(piece));
        left -= std::uint64_t(n);
    }
    std::uint8_t le[4] = {std::uint8_t(crc), std::uint8_t(crc >> 8), std::uint8_t(crc >> 16),
                          std::uint8_t(crc >> 24)};
    for (std::size_t done = 0; done < 4;) {
        // pwrite leaves the file position alone, so the next put still appends at the end. A short
        // write goes on from `done`.
        const ssize_t n =
            ::pwrite(fd_, le + done, 4 - done, off_t(header_at + kZipCrcOffset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(io_error_with_context(path_, n < 0 ? errno : EIO));
        done += std::size_t(n);
    }
    // The central copy must get the same value, as readers compare it with the data too.
    layout_.set_crc(crc);
    return {};
}

Result<void> ZipStoreFile::finish() {
    // If this write fails, the descriptor stays open and the destructor removes the part file.
    ZUNT_CHECK(put(layout_.finish(offset_)));
    const std::string part = path_ + ".part";
    // Closing comes before the rename, so an error reported only at close keeps the incomplete
    // file from replacing `path`.
    int err = ::close(fd_) != 0 ? errno : 0;
    // Cleared even when close failed: the destructor must not close the number again, nor delete
    // the part file's name, which the code below handles itself.
    fd_ = -1;
    if (err == 0 && ::rename(part.c_str(), path_.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(part.c_str());
        return fail(io_error_with_context(path_, err));
    }
    return {};
}

}  // namespace zunt::daw
