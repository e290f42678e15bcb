// Choosing an image format by extension and handing the file to its codec.
#include "zunt/image/image_codec.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "image_formats.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::image {
namespace {

// `Other` formats are known by name but have no codec here.
enum class ImageFormat { Png, Jpeg, Bmp, Other };

// `ext` must be lower case and without a dot, as `ascii_iequal` folds only the path's side. `name`
// is the format's name in error texts.
struct FormatRow {
    std::string_view ext;
    ImageFormat format;
    std::string_view name;
};

constexpr FormatRow kFormats[] = {
#include "image_format_table.inc"
};

// Call this right after the failing call, before anything else can change `errno`.
std::string system_error() {
    return std::strerror(errno);
}

// Folds only `a`, so `b` must already be lower case: "PNG" matches "png", but not the other way
// round.
bool ascii_iequal(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// The table row of the path's extension, or the error that names why there is none.
Result<const FormatRow*> format_of(std::string_view path) {
    // The returned pointer leads into the constant table, so it stays valid and nobody frees it.
    const auto ext = image_path_extension(path);
    if (!ext) return fail("The image format could not be determined");
    for (const FormatRow& row : kFormats)
        if (ascii_iequal(*ext, row.ext)) return &row;
    return fail(
        fmt::format("The file extension \"{}\" was not recognized as an image format", *ext));
}

}  // namespace

std::string image_too_large(std::uint64_t width, std::uint64_t height) {
    return fmt::format("The image of {}x{} pixels exceeds the limit of {} bytes", width, height,
                       kImageByteLimit);
}

// The size of the whole stream, not of what is left to read, with the position put back
// afterwards. None for a stream that cannot seek, such as a pipe.
std::optional<std::uint64_t> stream_size(std::FILE* in) {
    const long at = std::ftell(in);
    if (at < 0 || std::fseek(in, 0, SEEK_END) != 0) return std::nullopt;
    const long end = std::ftell(in);
    // The position is restored before `end` is judged, so a failed `ftell` does not leave the
    // stream at its end.
    if (std::fseek(in, at, SEEK_SET) != 0 || end < 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

std::optional<std::string_view> image_path_extension(std::string_view path) noexcept {
    // Cutting the folders off first keeps a dot in them from counting: "a.b/c" has no extension,
    // while "x.tar.gz" gives "gz". The result is a view into `path` and must not outlive it.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // ".." needs its own test because its last dot is at index 1; a name like ".png" is caught by
    // `dot == 0`.
    if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
    return name.substr(dot + 1);
}

Result<Image> image_decode_rgba(const std::string& path) {
    // Only a regular file: a FIFO would hold the open, or a read, for as long as no one writes.
    const auto fd = open_regular_file(path);
    // `kNotRegularFile` is told apart because it needs `os_error_text`; other codes are plain
    // `errno` values.
    if (!fd)
        return fail(fd.error() == kNotRegularFile ? os_error_text(fd.error())
                                                  : std::strerror(fd.error()));
    FilePtr in(::fdopen(*fd, "rb"));
    if (!in) {
        // Without a stream nothing owns the descriptor, so it is closed by hand. `errno` is saved
        // first because `close` may overwrite it.
        const int err = errno;
        ::close(*fd);
        return fail(std::strerror(err));
    }
    // One read buffer size for every decoder, whatever each library would pick.
    std::setvbuf(in.get(), nullptr, _IOFBF, 8192);
    // The format is looked up only after the open, so a missing file with an unknown extension
    // reports the missing file.
    const auto row = format_of(path);
    if (!row) return fail(row.error());
    switch ((*row)->format) {
        case ImageFormat::Png: return png_decode(in.get());
        case ImageFormat::Jpeg: return jpeg_decode(in.get());
        case ImageFormat::Bmp: return bmp_decode(in.get());
        case ImageFormat::Other: break;
    }
    return fail(fmt::format("The image format {} is not supported", (*row)->name));
}

Result<void> image_encode(const Image& img, const std::string& path) {
    // All checks come before `fopen`, whose "wb" mode would empty an existing file even if the
    // image were then refused.
    const auto row = format_of(path);
    if (!row) return fail(row.error());
    const ImageFormat format = (*row)->format;
    if (format == ImageFormat::Other)
        return fail(fmt::format("The image format {} cannot be written", (*row)->name));
    if (img.width == 0 || img.height == 0 ||
        img.pixels.size() != std::size_t{img.width} * img.height * 4)
        return fail("the image has no pixels");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return fail(system_error());
    Result<void> written = format == ImageFormat::Png    ? png_encode(img, out)
                           : format == ImageFormat::Jpeg ? jpeg_encode(img, out)
                                                         : bmp_encode(img, out);
    // The BMP writer's callback ignores what `fwrite` returns, so a short write shows up only in
    // the error flag. It must be read before `fclose` ends the stream.
    const bool stream_failed = std::ferror(out) != 0;
    // `fclose` stands first so that it runs in every case, and its flush can fail as well. An
    // error the codec already reported is kept.
    if ((std::fclose(out) != 0 || stream_failed) && written) written = fail(system_error());
    if (!written) std::remove(path.c_str());
    return written;
}

}  // namespace zunt::image
