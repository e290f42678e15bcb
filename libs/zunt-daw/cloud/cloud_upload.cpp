// The upload: the walk of the project folder, the temporary archive and its packing, the multipart
// body streamed from the archive, and the request.

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "cloud/cloud.hpp"
#include "cloud/cloud_pack.hpp"
#include "interchange/zip_stream.hpp"
#include "zunt/common/fd.hpp"
#include "zunt/common/lossy_utf8.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/crypto/random_source.hpp"

namespace zunt::daw {

namespace {

// Folders never packed, at any depth: the workstation's own output and working copies.
constexpr std::array<std::string_view, 5> kUnpackedFolders = {"renders", ".zunt-build",
                                                              "screenshots", "backups", "cache"};

bool ends_with_text(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// A folder that already ends in a slash gets no second one: "/tmp/" and "a" give "/tmp/a".
std::string joined(const std::string& folder, std::string_view name) {
    if (!folder.empty() && folder.back() == '/') return folder + std::string(name);
    return fmt::format("{}/{}", folder, name);
}

// The path with every link resolved, or empty when it cannot be.
std::string real_path(const std::string& path) {
    // With a null buffer realpath allocates the result with malloc, so it has to be released with
    // free.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Compares text only, so both paths must already be resolved. The test for the slash keeps a
// sibling out: "/p/song2" begins with "/p/song", but the next character is "2". The root "/" is
// handled apart, because in "/etc" the character after it is "e".
bool lies_in(const std::string& path, const std::string& root) {
    if (path == root) return true;
    if (root == "/") return true;
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

struct FolderCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

bool holds_line_or_quote(std::string_view s) {
    return s.find_first_of("\r\n\"") != std::string_view::npos;
}

// Two digits for each byte, the leading zero kept (10 gives "0a"), so 16 bytes make 32 characters.
std::string random_hex(std::size_t bytes) {
    std::vector<std::uint8_t> raw(bytes);
    crypto::random_bytes(raw);
    std::string out;
    for (std::uint8_t b : raw) out += fmt::format("{:02x}", b);
    return out;
}

}  // namespace

// Lists folders from a stack instead of recursing, so the depth of the tree does not use up the
// call stack. A folder that cannot be opened fails the whole walk rather than leaving a gap in the
// archive.
Result<std::vector<CloudPackFile>> cloud_walk(const std::string& folder,
                                              std::vector<std::string>* left_out) {
    const std::string root = real_path(folder);
    struct stat st {};
    if (root.empty() || ::stat(folder.c_str(), &st) != 0)
        return fail(fmt::format("{}: {}", folder, os_error_text(errno)));
    // The project folder counts as walked from the start, so a link back to it is not followed
    // into a second copy.
    std::set<std::pair<dev_t, ino_t>> walked = {{st.st_dev, st.st_ino}};

    std::vector<CloudPackFile> files;
    std::vector<CloudPackFile> stack = {{folder, ""}};  // folders still to list, the last first
    while (!stack.empty()) {
        const CloudPackFile at = std::move(stack.back());
        stack.pop_back();
        std::unique_ptr<DIR, FolderCloser> dir(::opendir(at.path.c_str()));
        if (!dir) return fail(fmt::format("{}: {}", at.path, os_error_text(errno)));
        while (const dirent* e = ::readdir(dir.get())) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            // The path opens the file, the name goes into the archive. The project folder's own
            // name is empty, so its entries become "notes.txt" and not "/notes.txt".
            CloudPackFile entry{joined(at.path, name), at.name.empty()
                                                           ? std::string(name)
                                                           : fmt::format("{}/{}", at.name, name)};
            struct stat link {};
            if (::lstat(entry.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                // A link that resolves leads somewhere in the folder or is left out; one that
                // points nowhere is packed and fails when it is opened.
                const std::string target = real_path(entry.path);
                // This has to come before the stat below, which follows links and would treat an
                // outside folder like one of the project's own.
                if (!target.empty() && !lies_in(target, root)) {
                    if (left_out) left_out->push_back(lossy_utf8(entry.name));
                    continue;
                }
            }
            struct stat kind {};
            // Follows links, so a link to a folder inside the project is walked as a folder. When
            // stat fails, the entry stays a file and the error shows up in cloud_pack.
            if (::stat(entry.path.c_str(), &kind) == 0 && S_ISDIR(kind.st_mode)) {
                // An exact match on the entry's own name: "renders" is skipped, "Renders" is
                // packed.
                if (std::ranges::find(kUnpackedFolders, name) != kUnpackedFolders.end()) continue;
                if (!walked.insert({kind.st_dev, kind.st_ino}).second) continue;
                stack.push_back(std::move(entry));
                continue;
            }
            // Scratch files, and files a save is writing before it renames them.
            if (ends_with_text(name, ".tmp") || ends_with_text(name, ".part")) continue;
            files.push_back(std::move(entry));
        }
    }
    // Only the archive names are cleaned up; the paths keep their raw bytes, which are needed to
    // open the files. A file called "a\b" is packed as "a/b".
    for (CloudPackFile& f : files) {
        f.name = lossy_utf8(f.name);
        std::ranges::replace(f.name, '\\', '/');
    }
    return files;
}

Result<CloudArchive> CloudArchive::create() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string path = joined(folder, fmt::format("kwb-cloud-{}.zip", random_hex(16)));
    // Opened for reading as well as writing, because cloud_body_stream later reads the archive
    // through the same descriptor.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(os_error_text(errno));
    return CloudArchive(fd, std::move(path));
}

CloudArchive::CloudArchive(CloudArchive&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    // The destructor takes -1 as nothing to do. Without this the moved-from object would close the
    // descriptor and delete the file while the new owner still uses them.
    other.fd_ = -1;
}

CloudArchive::~CloudArchive() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(path_.c_str());
}

// Stops at the first file that fails and leaves a partial archive behind; its removal is up to the
// CloudArchive that owns the descriptor.
Result<void> cloud_pack(const std::vector<CloudPackFile>& files, int archive,
                        const std::function<void(std::uint32_t)>& progress) {
    ZipDeflateFile zip(archive);
    const std::uint64_t n = files.size();
    for (std::uint64_t i = 0; i < n; ++i) {
        const CloudPackFile& f = files[i];
        // Never waits: a FIFO in the folder gives what it holds instead of blocking the upload.
        Fd in(::open(f.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!in.ok()) return fail(fmt::format("{}: {}", f.path, os_error_text(errno)));
        ZUNT_CHECK(zip.add_file(f.name, in.get()));
        // Multiplies before dividing, in 64 bits. Four files give 0, 7, 15 and 22, so packing
        // stays below the 30 at which sending starts.
        progress(std::uint32_t(30 * i / n));
    }
    return zip.finish();
}

std::string cloud_boundary() {
    return "ZidiDurodedXCloud" + random_hex(16);
}

// Only the last extension goes: "a.b.c" gives "a.b.zip", and ".hidden" has none to lose and gives
// ".hidden.zip". A path ending in a slash has an empty file name and gets the fallback.
std::string cloud_archive_name(std::string_view project_path) {
    const std::filesystem::path name = std::filesystem::path(project_path).filename();
    if (name.empty() || name == "." || name == "..") return "project.zip";
    return lossy_utf8(name.stem().string()) + ".zip";
}

Result<CloudBodyText> cloud_body_text(
    const std::vector<std::pair<std::string, std::string>>& fields, std::string_view file_name,
    std::string_view boundary) {
    CloudBodyText text;
    const auto field = [&](std::string_view name, std::string_view value) -> Result<void> {
        // Names stand inside a quoted header line, so a quote or line break would end them early.
        // Values have a part body of their own and may hold both; only the boundary could cut them
        // short.
        if (holds_line_or_quote(name))
            return fail("a form field name may not hold a line break or a double quote");
        if (value.find(boundary) != std::string_view::npos)
            return fail("a form field value may not hold the body's boundary");
        text.head +=
            fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n{}\r\n",
                        boundary, name, value);
        return {};
    };
    ZUNT_CHECK(field("format", "zip"));
    for (const auto& [name, value] : fields) ZUNT_CHECK(field(name, value));
    if (holds_line_or_quote(file_name))
        return fail("the project's file name may not hold a line break or a double quote");
    text.head += fmt::format(
        "--{}\r\nContent-Disposition: form-data; name=\"artifact\"; filename=\"{}\"\r\n"
        "Content-Type: application/zip\r\n\r\n",
        boundary, file_name);
    // The archive does not end in a line break of its own, so the closing brings one to put the
    // boundary on a new line. The two dashes after the boundary end the whole body.
    text.closing = fmt::format("\r\n--{}--\r\n", boundary);
    return text;
}

// The descriptor is borrowed: it must stay open until the last read. Copies of the reader share
// one Source and therefore one position.
CloudBodyStream cloud_body_stream(CloudBodyText text, int archive, std::uint64_t archive_size,
                                  std::function<void(std::uint64_t, std::uint64_t)> sent) {
    struct Source {
        CloudBodyText text;
        int archive;
        std::uint64_t size;
        std::uint64_t total;
        std::uint64_t at = 0;
        std::function<void(std::uint64_t, std::uint64_t)> sent;
    };
    // Taken before text is moved into the Source below, after which its sizes could no longer be
    // relied on.
    const std::uint64_t total = text.head.size() + archive_size + text.closing.size();
    auto src = std::make_shared<Source>(
        Source{std::move(text), archive, archive_size, total, 0, std::move(sent)});
    CloudBodyStream body;
    body.length = total;
    body.read = [src](std::span<char> into) -> std::expected<std::size_t, std::string> {
        Source& s = *src;
        const std::uint64_t head = s.text.head.size();
        std::size_t n = 0;
        // One call may cross from the head into the archive and on into the closing, so a read
        // comes up short only at the end of the body.
        while (n < into.size() && s.at < s.total) {
            const std::size_t room = into.size() - n;
            std::size_t got = 0;
            if (s.at < head) {
                got = std::min<std::uint64_t>(room, head - s.at);
                std::memcpy(into.data() + n, s.text.head.data() + s.at, got);
            } else if (s.at < head + s.size) {
                const std::size_t want = std::min<std::uint64_t>(room, head + s.size - s.at);
                // Reads at an explicit offset, so it does not matter that packing left the
                // descriptor's own position elsewhere.
                const ssize_t r = ::pread(s.archive, into.data() + n, want, off_t(s.at - head));
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) return std::unexpected(os_error_text(errno));
                // The length has already been announced, so a shorter file is an error. Going on
                // with zero bytes would also loop here without end.
                if (r == 0) return std::unexpected(std::string("the archive ended early"));
                got = std::size_t(r);
            } else {
                const std::uint64_t from = s.at - head - s.size;
                got = std::min<std::uint64_t>(room, s.text.closing.size() - from);
                std::memcpy(into.data() + n, s.text.closing.data() + from, got);
            }
            n += got;
            s.at += got;
        }
        // At the end of the body the call returns 0 and reports nothing.
        if (n != 0) s.sent(s.at, s.total);
        return n;
    };
    return body;
}

// Progress runs to 30 while packing and from 30 to 99 while sending, and reaches 100 only with a
// good reply. The form text is built first, so a bad field name fails before the folder is walked
// or a temporary file exists.
CloudResult cloud_upload(std::string_view base, std::string_view token,
                         std::string_view project_path,
                         std::vector<std::pair<std::string, std::string>> fields,
                         const CloudProgress& progress, std::string* left_out) {
    const auto set_progress = [&](std::uint32_t percent) {
        if (progress) progress->store(percent);
    };
    // A bare "song.zbp" has no parent folder, which is taken as a project not saved yet.
    const std::string folder = std::filesystem::path(project_path).parent_path().string();
    if (folder.empty()) return fail("save the project first");
    const std::string boundary = cloud_boundary();
    ZUNT_TRY(text, cloud_body_text(fields, cloud_archive_name(project_path), boundary));
    std::vector<std::string> links_out;
    ZUNT_TRY(files, cloud_walk(folder, &links_out));
    if (files.empty()) return fail("the project folder is empty");
    if (left_out && !links_out.empty()) {
        // The walk follows the order of the directory listing, which is not fixed; sorting keeps
        // the message stable.
        std::ranges::sort(links_out);
        *left_out = fmt::format("left out: {} (link{} leading outside the project folder)",
                                fmt::join(links_out, ", "), links_out.size() == 1 ? "" : "s");
    }

    // Declared before the request, so it is destroyed after it: the stream's descriptor stays
    // valid while sending, and each return from here on removes the file.
    ZUNT_TRY(archive, CloudArchive::create());
    ZUNT_CHECK(cloud_pack(files, archive.fd(), set_progress));
    struct stat st {};
    const std::uint64_t size = ::fstat(archive.fd(), &st) == 0 ? std::uint64_t(st.st_size) : 0;

    CloudHttpRequest request;
    request.method = "POST";
    request.url = cloud_address(base, "/api/upload");
    request.headers = {{"Authorization", fmt::format("Bearer {}", token)},
                       {"Content-Type", fmt::format("multipart/form-data; boundary={}", boundary)}};
    request.stream = cloud_body_stream(
        std::move(text), archive.fd(), size, [&](std::uint64_t sent, std::uint64_t total) {
            // Halfway through the body this gives 30 + 34 = 64, at its end 99. The max keeps a
            // total of 0 from dividing by zero.
            set_progress(std::uint32_t(30 + 69 * sent / std::max<std::uint64_t>(total, 1)));
        });
    request.headers.emplace_back("Content-Length", std::to_string(request.stream.length));
    const CloudReply reply = cloud_http_send(request);
    CloudResult result = cloud_reply_text(reply);
    if (result) set_progress(100);
    return result;
}

}  // namespace zunt::daw
