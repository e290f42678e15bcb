// The trust file on disk: read line by line through a small buffer, appended to in one write.
#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "zunt/common/fd.hpp"
#include "zunt/common/private_file.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/ssh/known_hosts.hpp"

namespace zunt::ssh {

namespace {

// Opened without waiting (a FIFO would block the open); only a regular file is used, and the
// check is made on the opened file, so the checked file is the one read or written.
int open_regular(const std::string& path, int flags, bool& not_regular) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    struct stat st {};
    not_regular = fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode));
    return fd;
}

}  // namespace

Result<std::vector<HostKey>> read_known_hosts(const std::string& path, std::string_view name) {
    bool not_regular = false;
    const Fd fd(open_regular(path, O_RDONLY, not_regular));
    if (!fd.ok()) return std::vector<HostKey>{};  // no file yet, or none we may read: no records
    if (not_regular) return std::unexpected("the trust file is not a regular file");
    std::vector<HostKey> recorded;
    std::string line;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
        if (n == 0) break;
        for (std::string_view chunk(buf, static_cast<std::size_t>(n)); !chunk.empty();) {
            const std::size_t end = chunk.find('\n');
            line.append(chunk.substr(0, end));
            if (line.size() > kKnownHostsLineLimit) return std::unexpected("a line is too long");
            if (end == std::string_view::npos) break;
            auto done = scan_known_host_line(line, name, recorded);
            if (!done) return std::unexpected(std::move(done.error()));
            line.clear();
            chunk.remove_prefix(end + 1);
        }
    }
    if (!line.empty()) {
        auto done = scan_known_host_line(line, name, recorded);
        if (!done) return std::unexpected(std::move(done.error()));
    }
    return recorded;
}

bool append_known_host(const std::string& path, std::string_view name, ssh_key key) {
    char* b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK || b64 == nullptr) return false;
    const std::string key_text = b64;
    ssh_string_free_char(b64);

    make_parent_folders(path, 0777);
    bool not_regular = false;
    const Fd fd(open_regular(path, O_RDWR | O_APPEND | O_CREAT, not_regular));
    if (!fd.ok() || not_regular) return false;
    char last = 0;
    const bool ends_with_line_feed =
        ::lseek(fd.get(), -1, SEEK_END) >= 0 && ::read(fd.get(), &last, 1) == 1 && last == '\n';
    std::string entry = ends_with_line_feed ? "" : "\n";
    entry.append(name).append(" ").append(ssh_key_type_to_char(ssh_key_type(key)));
    entry.append(" ").append(key_text).append("\n");
    return write_all(fd.get(), entry.data(), entry.size());  // O_APPEND: at the end whatever the offset
}

bool check_host_key(const std::string& path, std::string_view name, ssh_key presented) {
    if (ssh_key_is_public(presented) == 0) return false;
    const ssh_keytypes_e type = ssh_key_type(presented);
    const std::string_view type_name = ssh_key_type_to_char(type) ? ssh_key_type_to_char(type) : "";
    if (type_name.find("-cert-") != std::string_view::npos) return false;  // host certificates
    const auto recorded = read_known_hosts(path, name);
    if (!recorded) return false;
    switch (judge_host_key(*recorded, presented)) {
        case HostKeyVerdict::Trusted: return true;
        case HostKeyVerdict::Refused: return false;
        case HostKeyVerdict::Unknown: break;
    }
    append_known_host(path, name, presented);  // a file we cannot write does not fail the login
    return true;
}

}  // namespace zunt::ssh
