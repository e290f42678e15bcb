// Fuzz target: a host key file's text, as the SSH server loads it (libssh's reader of OpenSSH and
// PEM private keys, behind our call). A key that loads must be one libssh can use as a server key.
#include <libssh/libssh.h>

#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/ssh/host_key_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > zunt::ssh::kKeyFileLimit) return 0;
    auto key = zunt::ssh::host_key_from_text(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (key && ssh_key_is_private(key->get()) == 0) std::abort();
    return 0;
}
