/*
 * Remembers host keys in a text file, one line per host: the id, a space and the fingerprint.
 * known_hosts_check reads the file and has known_hosts_lookup search it, giving 0 for an unknown
 * host, 1 for a matching fingerprint and 2 for a different one. known_hosts_append adds a line at
 * the end and reports no failure to its caller.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/utf8.h>

#include "zunt/common/fd.hpp"
#include "zunt/common/private_file.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/zunttp/client.hpp"

namespace zunt::zunttp {

namespace {

bool valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

int known_hosts_lookup(std::string_view text, std::string_view host_id,
                       std::string_view fingerprint) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // A last line without a newline keeps its CR, which then counts as part of the
        // fingerprint.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        if (line.substr(0, space) != host_id) continue;
        // The first line for a host decides: with "h A" above "h B", asking for h and B gives 2,
        // so appending does not replace an older entry.
        return line.substr(space + 1) == fingerprint ? 1 : 2;
    }
    return 0;
}

int known_hosts_check(const std::string& path, std::string_view host_id,
                      std::string_view fingerprint) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    auto text = read_whole_file(path, kKnownHostsLimit);
    if (!text || !valid_utf8(*text)) return 0;
    return known_hosts_lookup(*text, host_id, fingerprint);
}

void known_hosts_append(const std::string& path, std::string_view host_id,
                        std::string_view fingerprint) {
    // A line break in the id would start a second line, read back as an entry of its own.
    if (host_id.find_first_of("\r\n") != std::string_view::npos) return;
    make_parent_folders(path, 0700);
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no reader; the fstat below then
    // turns away whatever is not a regular file.
    const Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY |
                                         O_NONBLOCK,
                       0666));
    if (!fd.ok()) return;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::string line;
    line.reserve(host_id.size() + fingerprint.size() + 2);
    line.append(host_id).append(" ").append(fingerprint).append("\n");
    (void)write_all(fd.get(), line.data(), line.size());
}

}  // namespace zunt::zunttp
