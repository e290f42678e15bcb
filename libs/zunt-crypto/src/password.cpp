// Argon2 password hashes on libargon2, read from and written as PHC strings.
#include <argon2.h>
#include <sodium.h>

#include <algorithm>

#include "sodium_ready.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/password.hpp"
#include "zunt/crypto/random_source.hpp"

namespace zunt::crypto {

namespace {

// Threads of one hash: our own hashes have four lanes.
constexpr std::uint32_t kMaxThreads = 4;

argon2_type library_kind(Argon2Kind kind) {
    switch (kind) {
        case Argon2Kind::d: return Argon2_d;
        case Argon2Kind::i: return Argon2_i;
        case Argon2Kind::id: break;
    }
    return Argon2_id;
}

// Hashes into out (its size is the hash length) with the settings of `phc`.
Result<void> argon2(std::span<const std::uint8_t> password, const PhcString& phc,
                    std::span<std::uint8_t> out) {
    if (phc.lanes < 1 || phc.lanes > 0xffffff || phc.passes < 1 || phc.memory_kib < 8 ||
        phc.memory_kib < 8 * phc.lanes || phc.salt.size() < ARGON2_MIN_SALT_LENGTH)
        return std::unexpected("invalid argon2 params");
    argon2_context ctx{};
    ctx.out = out.data();
    ctx.outlen = static_cast<std::uint32_t>(out.size());
    // libargon2 takes a non-const password pointer but only reads it unless asked to clear it.
    ctx.pwd = const_cast<std::uint8_t*>(password.data());
    ctx.pwdlen = static_cast<std::uint32_t>(password.size());
    ctx.salt = const_cast<std::uint8_t*>(phc.salt.data());
    ctx.saltlen = static_cast<std::uint32_t>(phc.salt.size());
    ctx.ad = phc.data.empty() ? nullptr : const_cast<std::uint8_t*>(phc.data.data());
    ctx.adlen = static_cast<std::uint32_t>(phc.data.size());
    ctx.t_cost = phc.passes;
    ctx.m_cost = phc.memory_kib;
    ctx.lanes = phc.lanes;
    // The lanes are hashed by this many threads at most; the result is the same for any count.
    ctx.threads = std::min(phc.lanes, kMaxThreads);
    ctx.version = phc.version;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    if (password.size() > 0xffffffffu || argon2_ctx(&ctx, library_kind(phc.kind)) != ARGON2_OK)
        return std::unexpected("argon2 hashing failed");
    return {};
}

}  // namespace

Result<std::string> password_hash_with(std::span<const std::uint8_t> password, PhcString phc) {
    if (phc.hash.empty()) phc.hash.resize(32);
    ZUNT_CHECK(argon2(password, phc, phc.hash));
    return write_phc(phc);
}

Result<std::string> password_hash(std::span<const std::uint8_t> password) {
    PhcString phc;
    phc.memory_kib = 65536;
    phc.passes = 3;
    phc.lanes = 4;
    phc.salt.resize(16);
    random_bytes(phc.salt);
    return password_hash_with(password, std::move(phc));
}

Result<void> password_verify(std::span<const std::uint8_t> password, std::string_view text) {
    ZUNT_TRY(phc, read_phc(text));
    std::vector<std::uint8_t> got(phc.hash.size());
    ZUNT_CHECK(argon2(password, phc, got));
    sodium_ready();
    const bool same = sodium_memcmp(got.data(), phc.hash.data(), got.size()) == 0;
    wipe(got);
    if (!same) return std::unexpected("password incorrect");
    return {};
}

}  // namespace zunt::crypto
