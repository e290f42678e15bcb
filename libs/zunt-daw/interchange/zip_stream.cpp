// ZIP archives compressed with deflate: the records, the copy through zlib and the size checks.

#include "zip_stream.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include "interchange/zip_store.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {

namespace {

// Writes a deflate-compressed ZIP archive straight to a descriptor owned by the caller. Each entry
// goes out as a local header with zeroed sums, then the compressed data, after which the sums are
// patched into the header and a central record is kept in memory. One zlib stream and its two
// buffers serve the entries in turn, so entries cannot overlap. The running offset supplies the
// header positions and the directory's place, and finish comes last. Values that would need 64-bit
// fields are refused with an error.
constexpr std::uint64_t kDeflateZip32Limit = 0xFFFFFFFFu;  // the classic fields' largest value
constexpr std::uint64_t kDeflateZipCountLimit = 0xFFFFu;
constexpr std::size_t kDeflateReadPiece = 8192;
constexpr std::size_t kDeflateOutPiece = std::size_t{1} << 16;
constexpr std::uint16_t kDeflateVersion = 20;                // 2.0: deflate
constexpr std::uint16_t kDeflateMadeOnUnix = (3 << 8) | 20;  // the attributes are Unix ones
constexpr std::uint32_t kDeflateFileMode = 0100644u;         // a regular file, rw-r--r--
constexpr std::uint16_t kDeflateDate1980 = 0x0021;

bool has_high_bytes(std::string_view name) {
    // The loop variable is unsigned because plain char may be signed, and bytes above 127 would
    // then compare as negative.
    for (unsigned char c : name)
        if (c > 127) return true;
    return false;
}

z_stream* zs(void* p) {
    return static_cast<z_stream*>(p);
}

}  // namespace

ZipDeflateFile::ZipDeflateFile(int fd) : fd_(fd) {}

ZipDeflateFile::~ZipDeflateFile() {
    // The stream is made by the first add_file that passes its checks, so there may be none. The
    // descriptor is left open for the caller.
    if (stream_ == nullptr) return;
    deflateEnd(zs(stream_));
    delete zs(stream_);
}

Result<void> ZipDeflateFile::put(const std::uint8_t* data, std::size_t size) {
    if (!write_all(fd_, reinterpret_cast<const char*>(data), size))
        return fail(os_error_text(errno));
    offset_ += size;
    return {};
}

// Feeds one piece to deflate (the last one finishes the entry's stream) and writes out what
// comes back whenever the output buffer fills.
Result<void> ZipDeflateFile::deflate_piece(const std::uint8_t* data, std::size_t size, bool last,
                                           std::uint64_t& packed) {
    z_stream* z = zs(stream_);
    z->next_in = const_cast<Bytef*>(data);
    // Pieces are at most 8 KiB here, so the narrowing to zlib's 32-bit length loses nothing.
    z->avail_in = uInt(size);
    for (;;) {
        z->next_out = out_.data();
        z->avail_out = uInt(out_.size());
        const int rc = deflate(z, last ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR is not treated as a failure: zlib returns it when a call can make no
        // progress, for example after the previous one used up the input and exactly filled the
        // buffer.
        if (rc == Z_STREAM_ERROR) return fail("the deflate stream failed");
        // The output of each call is written at once, even if the buffer is only partly full, so
        // `packed` and offset_ are up to date on return.
        const std::size_t got = out_.size() - z->avail_out;
        ZUNT_CHECK(put(out_.data(), got));
        packed += got;
        // Space left in the output means that deflate has taken all the input of a middle piece.
        // The last piece must go on until Z_STREAM_END, since zlib may still hold compressed data.
        if (last ? rc == Z_STREAM_END : z->avail_out != 0) return {};
    }
}

Result<void> ZipDeflateFile::add_file(std::string_view name, int source) {
    if (name.size() > 0xFFFF) return fail(fmt::format("{}: the name is too long", name));
    // With 65,534 entries present the next one is refused, so the count never reaches 0xFFFF, the
    // value that points to ZIP64.
    if (count_ + 1 >= kDeflateZipCountLimit)
        return fail(fmt::format("{}: more than 65,534 files need ZIP64, which is off", name));
    // A regular file tells its size: a huge one fails before any of it is compressed.
    struct stat st {};
    if (::fstat(source, &st) == 0 && S_ISREG(st.st_mode) &&
        std::uint64_t(st.st_size) >= kDeflateZip32Limit)
        return fail(fmt::format("{}: a file of 4 GiB or more needs ZIP64, which is off", name));
    // This entry's header starts at offset_, which has to fit the 32-bit field of its central
    // record.
    if (offset_ >= kDeflateZip32Limit)
        return fail(fmt::format("{}: an archive of 4 GiB or more needs ZIP64, which is off", name));

    if (stream_ == nullptr) {
        auto* z = new z_stream{};
        // Negative window bits select raw deflate without zlib's own header and checksum, which is
        // the form ZIP entries hold.
        if (deflateInit2(z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            delete z;
            return fail("the deflate stream could not be made");
        }
        // Kept only after a successful start, so the destructor never ends a stream that was not
        // set up.
        stream_ = z;
        in_.resize(kDeflateReadPiece);
        out_.resize(kDeflateOutPiece);
    } else {
        // Starts a new stream with the same settings and keeps the memory zlib has already
        // allocated.
        deflateReset(zs(stream_));
    }

    const std::uint16_t flags = has_high_bytes(name) ? 0x0800 : 0;
    const std::uint64_t at = offset_;
    std::vector<std::uint8_t> local;
    zip_put_field(local, 0x04034b50, 4);
    zip_put_field(local, kDeflateVersion, 2);
    zip_put_field(local, flags, 2);
    zip_put_field(local, Z_DEFLATED, 2);
    zip_put_field(local, 0, 2);  // time 00:00:00
    zip_put_field(local, kDeflateDate1980, 2);
    zip_put_field(local, 0, 12);  // CRC-32 and sizes, patched in below
    zip_put_field(local, name.size(), 2);
    zip_put_field(local, 0, 2);
    local.insert(local.end(), name.begin(), name.end());
    ZUNT_CHECK(put(local.data(), local.size()));

    std::uint32_t crc = 0;
    std::uint64_t plain = 0;
    std::uint64_t packed = 0;
    for (;;) {
        const ssize_t n = ::read(source, in_.data(), in_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error_text(errno));
        const auto got = std::size_t(n);
        plain += got;
        // Checked again while reading, because the source may have grown since fstat or may not be
        // a regular file.
        if (plain >= kDeflateZip32Limit)
            return fail(fmt::format("{}: a file of 4 GiB or more needs ZIP64, which is off", name));
        crc = zip_crc32(crc, std::span(in_.data(), got));
        // The empty read at the end of the file is passed on as the last piece, which finishes the
        // stream. An empty source therefore still gets a short, valid deflate stream.
        ZUNT_CHECK(deflate_piece(in_.data(), got, got == 0, packed));
        // Data that does not compress comes out slightly larger than it went in, so the packed
        // size needs its own check.
        if (packed >= kDeflateZip32Limit)
            return fail(
                fmt::format("{}: an entry of 4 GiB or more needs ZIP64, which is off", name));
        if (got == 0) break;
    }

    // CRC-32, packed size and plain size, in the order that both the local header and the central
    // record use, so the same 12 bytes serve for both.
    std::vector<std::uint8_t> sums;
    zip_put_field(sums, crc, 4);
    zip_put_field(sums, packed, 4);
    zip_put_field(sums, plain, 4);
    const off_t patch = off_t(at + kZipCrcOffset);
    for (std::size_t done = 0; done < sums.size();) {
        // pwrite does not move the file position, so the next put goes on after the compressed
        // data.
        const ssize_t n =
            ::pwrite(fd_, sums.data() + done, sums.size() - done, patch + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(os_error_text(n < 0 ? errno : EIO));
        done += std::size_t(n);
    }

    // The central record is added only now, when the entry's data and sums are in place.
    auto& c = central_;
    zip_put_field(c, 0x02014b50, 4);
    zip_put_field(c, kDeflateMadeOnUnix, 2);
    zip_put_field(c, kDeflateVersion, 2);
    zip_put_field(c, flags, 2);
    zip_put_field(c, Z_DEFLATED, 2);
    zip_put_field(c, 0, 2);
    zip_put_field(c, kDeflateDate1980, 2);
    c.insert(c.end(), sums.begin(), sums.end());
    zip_put_field(c, name.size(), 2);
    zip_put_field(c, 0, 6);  // extra field, comment, disk
    zip_put_field(c, 0, 2);  // internal attributes
    // The Unix mode belongs in the upper 16 bits of the external attributes: 0100644 is 0x81A4, so
    // the field holds 0x81A40000.
    zip_put_field(c, std::uint64_t(kDeflateFileMode) << 16, 4);
    zip_put_field(c, at, 4);
    c.insert(c.end(), name.begin(), name.end());
    ++count_;
    return {};
}

Result<void> ZipDeflateFile::finish() {
    const std::uint64_t at = offset_;
    // Tests at + size against the limit by subtraction; the first condition ensures that the
    // subtraction cannot wrap.
    if (at >= kDeflateZip32Limit || central_.size() >= kDeflateZip32Limit - at)
        return fail("an archive of 4 GiB or more needs ZIP64, which is off");
    std::vector<std::uint8_t> tail = std::move(central_);
    central_.clear();
    // Taken before the end record is appended, because the field counts the directory alone.
    const std::uint64_t size = tail.size();
    zip_put_field(tail, 0x06054b50, 4);
    zip_put_field(tail, 0, 4);  // disk numbers
    zip_put_field(tail, count_, 2);
    zip_put_field(tail, count_, 2);
    zip_put_field(tail, size, 4);
    zip_put_field(tail, at, 4);
    zip_put_field(tail, 0, 2);  // comment
    return put(tail.data(), tail.size());
}

}  // namespace zunt::daw
