#pragma once
// The steps of the upload (cloud_upload.cpp), each testable alone: the walk of the project folder,
// the temporary archive, the packing, and the multipart body streamed from the archive.
//
// The walk never leaves the project folder: a link whose target lies outside it is skipped, and a
// folder reached twice (through links) is walked once, by device and inode. The archive is made
// exclusively under a random name, readable by the owner only, and removed whatever happens. The
// body's boundary carries 128 random bits, and names that would break the body's lines or quotes
// fail the request instead of being sent.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/cloud.hpp"
#include "zunt/common/result.hpp"

namespace zunt::daw {

struct CloudPackFile {
    std::string path;  // as the walk reached it: the project folder, "/", the entry's path
    std::string name;  // the entry's name in the archive
};

// The files of `folder` to pack, in the order the walk finds them; the names (as in the archive)
// of the links it left out because they lead outside the folder go to `left_out` when given.
Result<std::vector<CloudPackFile>> cloud_walk(const std::string& folder,
                                              std::vector<std::string>* left_out = nullptr);

// A new empty archive file "kwb-cloud-{32 hex digits}.zip" in TMPDIR (else "/tmp"), created
// exclusively, never through a link, mode 0600; closed and removed when dropped.
class CloudArchive {
  public:
    static Result<CloudArchive> create();
    CloudArchive(CloudArchive&& other) noexcept;
    CloudArchive& operator=(CloudArchive&&) = delete;
    ~CloudArchive();
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

  private:
    CloudArchive(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// Packs the files into the archive; `progress` gets 30 × i / n after the file at position i.
Result<void> cloud_pack(const std::vector<CloudPackFile>& files, int archive,
                        const std::function<void(std::uint32_t)>& progress);

// "ZidiDurodedXCloud" and 128 random bits in hex.
std::string cloud_boundary();

// The body's text around the archive: the field blocks (format=zip first, then `fields`) and the
// file head, then the closing. Fails on a field name or file name holding CR, LF or a double quote,
// and on a value holding the boundary.
struct CloudBodyText {
    std::string head;
    std::string closing;
};
Result<CloudBodyText> cloud_body_text(
    const std::vector<std::pair<std::string, std::string>>& fields, std::string_view file_name,
    std::string_view boundary);

// The name of the archive in the body: the project file's name without its last extension, and
// ".zip" ("project.zip" when the path has no usable name).
std::string cloud_archive_name(std::string_view project_path);

// The body streamed as head, the archive's first `archive_size` bytes, closing; `sent` gets the
// count of bytes handed out so far after each piece.
CloudBodyStream cloud_body_stream(
    CloudBodyText text, int archive, std::uint64_t archive_size,
    std::function<void(std::uint64_t sent, std::uint64_t total)> sent);

}  // namespace zunt::daw
