#pragma once
// Public interface: password hashes with Argon2 (RFC 9106, libargon2) in PHC strings. Our own
// reader takes the strings apart, since they come from outside: it reads every field the format
// has (the key id and associated data included, which the library's reader skips) and refuses
// costs past fixed limits before any memory is asked for, so a hostile string cannot make a
// verification take gigabytes or minutes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::crypto {

enum class Argon2Kind { d, i, id };

// The fields of "$argon2id$v=19$m=65536,t=3,p=4[,keyid=..][,data=..]$salt$hash".
struct PhcString {
    Argon2Kind kind = Argon2Kind::id;
    std::uint32_t version = 0x13;
    std::uint32_t memory_kib = 0, passes = 0, lanes = 0;
    std::vector<std::uint8_t> key_id, data, salt, hash;
};

// Limits a string may ask for: memory, passes, lanes and hash length. Salts are 8 to 64 bytes.
// Memory stops at 256 MiB (libsodium's moderate level) and the work, memory times passes, at
// four times that of our own hashes (64 MiB, 3 passes): a verification then takes at most a few
// seconds, where a gigabyte for 32 passes took twenty. Lanes add no work, only threads, and the
// threads are capped apart from them.
inline constexpr std::uint32_t kPhcMaxMemoryKib = 1u << 18;
inline constexpr std::uint32_t kPhcMaxPasses = 32;
inline constexpr std::uint32_t kPhcMaxLanes = 64;
inline constexpr std::uint64_t kPhcMaxWork = std::uint64_t{4} * 65536 * 3;  // KiB times passes
inline constexpr std::size_t kPhcMinHash = 16, kPhcMaxHash = 1024;

// Fails with "invalid hash string" for anything malformed, an unknown kind or version, or costs
// past the limits above.
Result<PhcString> read_phc(std::string_view text);
std::string write_phc(const PhcString& phc);

// The PHC string of Argon2id with 64 MiB, 3 passes, 4 lanes, a 16-byte random salt and a 32-byte
// hash. Fails with "invalid argon2 params" or "argon2 hashing failed".
Result<std::string> password_hash(std::span<const std::uint8_t> password);
// The same with the salt and costs given (the hash length is phc.hash.size(), 32 when empty).
Result<std::string> password_hash_with(std::span<const std::uint8_t> password, PhcString phc);

// "invalid hash string" when the string cannot be read, "password incorrect" on a mismatch.
Result<void> password_verify(std::span<const std::uint8_t> password, std::string_view phc);

}  // namespace zunt::crypto
