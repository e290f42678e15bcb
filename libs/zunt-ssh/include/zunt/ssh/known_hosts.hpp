#pragma once
// The SSH client's trust file: server host keys trusted on first use, in OpenSSH's known_hosts
// format as far as we read and write it. A server is looked up by the host text the script gave
// and the port ("host" on port 22, "[host]:port" otherwise), never by a resolved address. A line
// is split at single spaces: host list, algorithm name (not read), Base64 key blob, anything
// after. Host list elements are plain names or "|1|salt|hash" hashed names (HMAC-SHA1 of the
// name keyed with the salt), which we read but never write.
//
// The decision is OpenSSH's "accept-new" with one rule more: a key is trusted when a line for the
// name records it, refused when a line for the name records another key of its type, and also
// refused when the name has records of other types only, since otherwise a man in the middle
// need only offer a type not yet recorded. An unknown name is learned: the key is appended and
// accepted, also when the append fails. Any line that cannot be read (invalid UTF-8 anywhere, a
// matching line whose key does not decode, a line past kKnownHostsLineLimit) refuses every server,
// since a file we cannot read may hold the record that would refuse this one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/ssh/host_key_file.hpp"

namespace zunt::ssh {

inline constexpr std::string_view kKnownHostsPath = ".zunt-ssh/known_hosts";
// The longest line read; a longer one makes the file unreadable (no real entry comes close).
inline constexpr std::size_t kKnownHostsLineLimit = 1 << 20;

// The name a server is recorded under.
std::string known_host_name(std::string_view host, std::uint16_t port);

// Whether an element of a line's host list names `name`, plainly or hashed.
bool known_host_element_matches(std::string_view element, std::string_view name);

// One line without its line feed: nothing when it is a comment, short, or for another name; the
// recorded key when its host list names `name`; an error when that key does not decode.
Result<std::optional<HostKey>> known_host_line(std::string_view line, std::string_view name);

// Reads one line of a trust file (without its line feed): a line past the limit or with invalid
// UTF-8 is an error, as is a matching line whose key does not decode; a recorded key is added.
Result<void> scan_known_host_line(std::string_view line, std::string_view name,
                                  std::vector<HostKey>& recorded);

// The keys recorded for `name` in a trust file's text, in file order.
Result<std::vector<HostKey>> known_host_keys(std::string_view text, std::string_view name);

// The keys recorded for `name` in the file at `path`; none when it cannot be opened. Only a
// regular file is read.
Result<std::vector<HostKey>> read_known_hosts(const std::string& path, std::string_view name);

// The host key algorithms to offer, those of the recorded keys' types first.
std::string host_key_algorithms(const std::vector<HostKey>& recorded);

enum class HostKeyVerdict { Trusted, Unknown, Refused };

// What the records say of the key a server presented.
HostKeyVerdict judge_host_key(const std::vector<HostKey>& recorded, ssh_key_struct* presented);

// Appends "name key-type base64" as a line, first a line feed when the file does not end with
// one; folders and file are made as needed. False when anything failed.
bool append_known_host(const std::string& path, std::string_view name, ssh_key_struct* key);

// The whole check: certificates refused, records read and judged, an unknown key learned.
bool check_host_key(const std::string& path, std::string_view name, ssh_key_struct* presented);

}  // namespace zunt::ssh
