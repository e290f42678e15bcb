/*
 * Keeps the server's 32-byte host key seed as hex text in a private file, drawing a random one the
 * first time, so that the host key stays the same across restarts.
 */
#include "zunt/zunttp/host_key_seed.hpp"

#include <cerrno>
#include <cstring>

#include "zunt/common/private_file.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/random_source.hpp"

namespace zunt::zunttp {

namespace {

std::unexpected<std::string> os_fail(int err) { return std::unexpected(std::string(std::strerror(err))); }

}  // namespace

Result<std::array<std::uint8_t, 32>> load_or_create_seed(const std::string& path) {
    if (path.empty()) return std::unexpected(std::string("empty host key path"));
    auto text = read_private_file(path, kSeedFileLimit);
    if (text) {
        auto seed = crypto::hex_key32(*text);
        wipe_text(*text);
        if (!seed) return std::unexpected(std::string("host key file is not 64 hex digits"));
        return *seed;
    }
    // Only a missing file leads to a new seed: on another read error, a fresh one would change the
    // host's identity.
    if (text.error() != ENOENT) return os_fail(text.error());
    std::array<std::uint8_t, 32> seed{};
    crypto::random_bytes(seed);
    std::string hex = crypto::hex_encode_bytes(seed);
    make_parent_folders(path, 0700);
    auto written = create_private_file(path, hex);
    wipe_text(hex);
    // A seed that was not stored is not handed out, since the next start would draw a different
    // one.
    if (!written) {
        crypto::wipe(seed);
        return os_fail(written.error());
    }
    return seed;
}

}  // namespace zunt::zunttp
