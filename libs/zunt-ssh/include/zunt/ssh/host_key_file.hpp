#pragma once
// The SSH server's host key file: one key in OpenSSH's private-key container inside PEM armour.
// A missing file gets a new Ed25519 key, written by us (libssh 0.10 has no writer that sets the
// file's mode at creation): cipher and key derivation "none", two equal random check integers,
// an empty comment, Base64 lines of 70 characters and LF line ends, in a file created exclusively
// with mode 0600 inside folders made with mode 0700. A file that exists is only read: when it
// does not load (damaged, encrypted, not a key), the server does not start and the file stays as
// it was. The path comes from a script, so only regular files are read or written, and a read
// stops at a small limit.
//
// Every buffer that held the private key is wiped before it is released.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "zunt/common/result.hpp"

struct ssh_key_struct;

namespace zunt::ssh {

// The largest key file read: far above any key libssh reads, far below any harm.
inline constexpr std::size_t kKeyFileLimit = 64 * 1024;

// The file text of the Ed25519 key made from a 32-byte seed, with `check` as both check integers.
std::string ed25519_key_file_text(std::span<const std::uint8_t, 32> seed, std::uint32_t check);

struct KeyFree {
    void operator()(ssh_key_struct* key) const;
};
// A libssh key, freed when dropped.
using HostKey = std::unique_ptr<ssh_key_struct, KeyFree>;

// The key of a private-key file's text, as libssh reads it (no passphrase).
Result<HostKey> host_key_from_text(std::string_view text);

// The key of the file at `path`, made and written first when no file is there.
Result<HostKey> load_or_create_host_key(const std::string& path);

}  // namespace zunt::ssh
