// The file work of a project save: replacing files, taking media into the project folder and the
// lists of numbered files.
#include "project_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "zunt/common/fd.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/project_save.hpp"

namespace zunt::daw {
namespace fs = std::filesystem;

namespace {

// 1,048,576 bytes, too much to put on the stack without care, so the blocks are allocated on the
// heap. Comparing two files needs two of them.
constexpr std::size_t kCopyBlock = std::size_t{1} << 20;
// Candidates tried before a copy gives up: a folder full of "take_N.wav" is not searched forever.
constexpr std::size_t kMostCandidates = 10'000;
// A list longer than this was not written by a save.
constexpr std::size_t kSavedListLimit = std::size_t{1} << 20;

// Reads up to `size` bytes, fewer only at the end; -1 with errno set on failure.
ssize_t read_full(int fd, char* data, std::size_t size) {
    // A single read may return less than was asked for. Filling the block lets same_bytes compare
    // two files block by block without their offsets drifting apart.
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        // Bytes already read in this call are given up: the caller sees only the failure.
        if (n < 0) return -1;
        if (n == 0) break;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

// Opens a regular file for reading, never waiting on a FIFO; -1 with errno set otherwise (EINVAL
// for what is neither a regular file nor a folder).
int open_regular(const std::string& path) {
    const auto fd = open_regular_file(path);
    if (fd) return *fd;
    // kNotRegularFile is a marker of open_regular_file, so it is turned into an errno value that
    // callers can pass to os_error_text.
    errno = fd.error() == kNotRegularFile ? EINVAL : fd.error();
    return -1;
}

// Whether two regular files hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b) {
    Fd fa(open_regular(a));
    Fd fb(open_regular(b));
    // A file that cannot be opened counts as different. For take_into_folder this means the
    // candidate is passed over and the next name is tried.
    if (!fa.ok() || !fb.ok()) return false;
    struct stat sa {}, sb {};
    // Unequal sizes settle the matter before any content is read.
    if (::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    auto ba = std::make_unique<char[]>(kCopyBlock);
    auto bb = std::make_unique<char[]>(kCopyBlock);
    for (;;) {
        const ssize_t na = read_full(fa.get(), ba.get(), kCopyBlock);
        const ssize_t nb = read_full(fb.get(), bb.get(), kCopyBlock);
        // Covers a failed read of either file, since a negative nb differs from any na that is not
        // negative, and also a file whose length changed after the size check.
        if (na < 0 || na != nb) return false;
        if (na == 0) return true;
        if (!std::equal(ba.get(), ba.get() + na, bb.get())) return false;
    }
}

// Copies a regular file to `dest` through its part file. A failure names the path that failed:
// "copy {source}: {}" when the source cannot be read, "copy to {dest}: {}" when the copy cannot be
// written.
Result<void> copy_file_to(const std::string& source, const std::string& dest) {
    const auto source_failed = [&](int err) {
        return fail(fmt::format("copy {}: {}", source, os_error_text(err)));
    };
    // The source is opened before the part file is created, so an unreadable source leaves nothing
    // behind in the project folder.
    Fd in(open_regular(source));
    if (!in.ok()) return source_failed(errno);
    const std::string part = free_part_path_for(dest);
    // O_TRUNC takes over a part file left by an earlier save. O_NOFOLLOW makes the open fail when
    // a symbolic link stands at the name, instead of writing to the link's target.
    Fd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!out.ok()) return fail(fmt::format("copy to {}: {}", dest, os_error_text(errno)));
    auto block = std::make_unique<char[]>(kCopyBlock);
    int err = 0;
    bool reading = false;
    for (;;) {
        const ssize_t n = read_full(in.get(), block.get(), kCopyBlock);
        // Set on every turn, so that after the loop it is true only if the last step was a failed
        // read. It decides whether the message names the source or the destination; fsync and
        // rename failures find it false.
        reading = n < 0;
        if (n < 0 || (n > 0 && !write_all(out.get(), block.get(), std::size_t(n)))) {
            err = errno;
            break;
        }
        if (n == 0) break;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on a file whose contents were never stored.
    if (err == 0 && ::fsync(out.get()) != 0) err = errno;
    if (err == 0 && ::rename(part.c_str(), dest.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(part.c_str());
        // The message uses the saved err because the unlink above may have changed errno.
        if (reading) return source_failed(err);
        return fail(fmt::format("copy to {}: {}", dest, os_error_text(err)));
    }
    return {};
}

constexpr std::string_view kPartPrefix = ".zunt-save-";
constexpr std::string_view kPartSuffix = ".part";
constexpr std::size_t kPartHashDigits = 16;

// Whether a name is one `part_path_for` gives.
bool is_part_name(std::string_view name) {
    // The length is fixed at 11 + 16 + 5 = 32 bytes. The digits must be lower case, as
    // part_path_for writes them, so a similar name with capitals is not taken for a part file.
    if (name.size() != kPartPrefix.size() + kPartHashDigits + kPartSuffix.size() ||
        !name.starts_with(kPartPrefix) || !name.ends_with(kPartSuffix))
        return false;
    const std::string_view digits = name.substr(kPartPrefix.size(), kPartHashDigits);
    return std::ranges::all_of(
        digits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The canonical form of a path; none when it cannot be resolved.
std::optional<fs::path> canonical_of(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return out;
}

// The path of `file` relative to `folder` when it lies inside it (both canonical).
std::optional<std::string> inside(const fs::path& folder, const fs::path& file) {
    const std::string f = folder.string();
    const std::string p = file.string();
    // The closing slash keeps "/a/bc/x" from counting as inside "/a/b". The root folder already
    // ends in one and gets no second.
    const std::string prefix = f.ends_with('/') ? f : f + "/";
    if (p.size() <= prefix.size() || !p.starts_with(prefix)) return std::nullopt;
    return p.substr(prefix.size());
}

}  // namespace

std::string folder_join(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return fmt::format("{}/{}", folder, name);
}

NameParts split_file_name(std::string_view name) {
    const auto dot = name.rfind('.');
    // "a.tar.gz" splits into "a.tar" and "gz", while ".wav" stays whole as a stem. "a." gives an
    // empty extension, so candidate_name drops its full stop.
    if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string candidate_name(const NameParts& parts, std::size_t n) {
    std::string tail = n == 1 ? std::string() : fmt::format("_{}", n);
    if (!parts.extension.empty()) tail += fmt::format(".{}", parts.extension);
    std::string stem = parts.stem;
    // For n = 2 and "wav" the tail "_2.wav" takes 6 bytes and leaves 249 for the stem. The min
    // keeps the unsigned subtraction from wrapping when the extension alone is longer than a whole
    // name; the stem then becomes empty and the second cut shortens the tail.
    cut_at_character(stem, kMostNameBytes - std::min(tail.size(), kMostNameBytes));
    std::string name = stem + tail;
    cut_at_character(name, kMostNameBytes);
    return name;
}

std::string part_path_for(const std::string& target, unsigned attempt) {
    const fs::path path(target);
    // Only the last component is hashed, since the part file stands in the target's own folder,
    // where the rename stays on one file system. Bytes are taken as unsigned so that those above
    // 0x7F are not sign-extended, and the product wraps at 64 bits.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : path.filename().string())
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    // Attempt 0 mixes in nothing, so the first name depends on the target's name alone. An attempt
    // of 300 (0x12C) would mix in 0x2C and then 0x01.
    for (unsigned a = attempt; a > 0; a >>= 8)
        hash = (hash ^ (a & 0xFF)) * 0x100000001B3ull;
    return folder_join(path.parent_path().string(),
                       fmt::format("{}{:016x}{}", kPartPrefix, hash, kPartSuffix));
}

std::string free_part_path_for(const std::string& target) {
    constexpr unsigned kAttempts = 16;
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
        std::string part = part_path_for(target, attempt);
        struct stat st {};
        // A name is taken when nothing stands there, when what stands there is not a folder, or
        // when the folder could be removed. rmdir refuses a folder that holds anything, so no
        // contents are lost.
        if (::lstat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::rmdir(part.c_str()) == 0)
            return part;
    }
    return part_path_for(target);  // the write then says what stands there
}

Result<void> save_file_with(const std::string& path, std::string_view bytes) {
    return replace_file_via(path, free_part_path_for(path), bytes);
}

void remove_stale_parts(const std::string& folder) {
    std::error_code ec;
    // Stepping with increment(ec) reports an error through ec where ++ would throw; an error on
    // opening or stepping ends the walk quietly.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_part_name(name)) continue;
        struct stat st {};
        const std::string file = folder_join(folder, name);
        // lstat looks at the entry itself, so a symbolic link with a part name is removed without
        // touching its target, and folders stay.
        if (::lstat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(file.c_str());
    }
}

std::optional<std::string> path_inside_folder(const std::string& folder, const std::string& file) {
    const fs::path folder_path = folder.empty() ? fs::path(".") : fs::path(folder);
    std::error_code ec;
    fs::path absolute = fs::absolute(folder_path, ec);
    if (ec) absolute = folder_path;
    const fs::path resolved_folder = canonical_of(folder_path).value_or(absolute);
    // Links are resolved on both sides: a link in the folder that points elsewhere counts as
    // outside, and one to another file in the folder yields that file's path. A file that does not
    // exist has no canonical form and gives none.
    if (const auto file_path = canonical_of(file)) return inside(resolved_folder, *file_path);
    return std::nullopt;
}

std::string name_from_folder(const std::string& folder, const std::string& file) {
    if (auto relative = path_inside_folder(folder, file)) return *relative;
    // An absolute path is kept as written. A relative one is completed from the working directory
    // and tidied by its text alone: in "/w", "x/../a.wav" becomes "/w/a.wav".
    if (file.starts_with('/')) return file;
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    return ec ? file : absolute.lexically_normal().string();
}

Result<std::string> take_into_folder(const std::string& folder, const std::string& file,
                                     std::string_view subfolder, const NameParts& candidates) {
    if (auto relative = path_inside_folder(folder, file)) return *relative;

    const std::string sub = folder_join(folder, subfolder);
    std::error_code made;
    fs::create_directories(sub, made);
    if (made) return fail(fmt::format("copy to {}: {}", sub, os_error_text(made.value())));
    for (std::size_t n = 1; n <= kMostCandidates; ++n) {
        const std::string name = candidate_name(candidates, n);
        const std::string dest = folder_join(sub, name);
        struct stat st {};
        // lstat also sees a dangling link as an entry, so the name counts as taken.
        if (::lstat(dest.c_str(), &st) != 0) {
            ZUNT_CHECK(copy_file_to(file, dest));
            return fmt::format("{}/{}", subfolder, name);
        }
        // If "kick.wav" holds other bytes but "kick_2.wav" holds the same ones, the second is
        // reused, so saving again does not pile up copies.
        if (same_bytes(file, dest)) return fmt::format("{}/{}", subfolder, name);
    }
    return fail(fmt::format("copy {}: no free name in {}", file, sub));
}

bool leads_outside(const std::string& folder, std::string_view name) {
    const std::string entry = folder_join(folder, name);
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return false;
    const fs::path folder_path = folder.empty() ? fs::path(".") : fs::path(folder);
    const auto resolved_folder = canonical_of(folder_path);
    const auto resolved = canonical_of(entry);
    // A dangling link exists but cannot be resolved, so it counts as leading outside. So does a
    // link back to the folder itself, because `inside` wants a path below it.
    return !resolved_folder || !resolved || !inside(*resolved_folder, *resolved);
}

bool is_numbered_file_name(std::string_view name) {
    // The size check guards the three digit reads below. A NUL must be refused because unlink gets
    // a C string: "001\0.mid" would pass the ending test and then delete "001".
    if (name.size() < 3 || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return name.ends_with(".mid") || name.ends_with(".zunt");
}

void delete_listed_files(const std::string& folder) {
    const auto list = read_regular_file(folder_join(folder, kSavedFilesList), kSavedListLimit);
    if (!list) return;
    std::string_view rest = *list;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view name = rest.substr(0, end);
        // The last name is read even without a line break after it.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (is_numbered_file_name(name)) ::unlink(folder_join(folder, name).c_str());
    }
}

void write_saved_list(const std::string& folder, const std::vector<std::string>& names) {
    std::string text;
    // One name to a line, the form delete_listed_files splits. With no names an empty list is
    // written, which replaces the old one and leaves the next save nothing to delete.
    for (const std::string& name : names) text += name + "\n";
    (void)save_file_with(folder_join(folder, kSavedFilesList), text);
}

}  // namespace zunt::daw
