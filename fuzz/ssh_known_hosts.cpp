// Fuzz target: a trust file's text as the SSH client reads it for the name "[127.0.0.1]:2222"
// (plain and hashed names, key blobs through libssh). Every recorded key must be a public key;
// the reading must not depend on whether the last line ends with a line feed; the algorithms
// offered always include every default one.
#include <libssh/libssh.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/ssh/known_hosts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::ssh;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string name = "[127.0.0.1]:2222";
    const auto recorded = known_host_keys(text, name);
    const auto closed = known_host_keys(std::string(text) + "\n", name);
    if (recorded.has_value() != closed.has_value()) std::abort();
    if (!recorded) return 0;
    if (recorded->size() != closed->size()) std::abort();
    for (const HostKey& key : *recorded)
        if (ssh_key_is_public(key.get()) == 0) std::abort();
    const std::string algorithms = host_key_algorithms(*recorded);
    for (std::string_view a : {"ssh-ed25519", "ecdsa-sha2-nistp521", "rsa-sha2-256"})
        if (algorithms.find(a) == std::string::npos) std::abort();
    if (!recorded->empty()) judge_host_key(*recorded, recorded->front().get());
    return 0;
}
