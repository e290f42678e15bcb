// Reading model and project files (regular files only) and the Unicode lower-casing that extension
// and name tests use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "zunt/body/model_load.hpp"
#include "zunt/common/fd.hpp"
#include "zunt/common/icu_utf8.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::body {

Result<std::string> body_file_read(const std::string& path) {
    auto failed = [&](int err) {
        return std::unexpected(fmt::format("{}: {}", path, os_error_text(err)));
    };
    // Only a regular file is read (a folder is one more thing that is not), and the open never
    // waits on a FIFO.
    const auto opened = open_regular_file(path);
    if (!opened) return failed(opened.error() == EISDIR ? kNotRegularFile : opened.error());
    const Fd fd(*opened);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return failed(errno);
    if (static_cast<std::uint64_t>(info.st_size) > kWholeFileLimit) return failed(EFBIG);
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        if (n == 0) break;  // the file shrank while we read it
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::string body_text_lower(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(
        text.data(), static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX))));
    u.toLower(icu::Locale::getRoot());
    return icu_utf8(u);
}

bool body_name_is_prop(std::string_view name) {
    static constexpr std::string_view kWords[] = {"cube",  "rose",   "flower", "circle", "star",
                                                  "wing",  "ribbon", "plane",  "ground", "shadow",
                                                  "arena", "light",  "camera"};
    const std::string lower = body_text_lower(name);
    for (const std::string_view w : kWords)
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

bool body_name_is_joint(std::string_view name) {
    if (name.size() > 4 && name.starts_with("J_Bip")) return true;
    return body_text_lower(name).find("bip01") != std::string::npos;
}

}  // namespace zunt::body
