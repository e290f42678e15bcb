// SHA3-256 through OpenSSL's EVP interface, loaded once on the first digest; the label and the
// data go in as two updates, so the data is never copied behind the label.
#include "zunt/crypto/domain_hash.hpp"

#include <memory>
#include <stdexcept>

#include "libcrypto.hpp"

namespace zunt::crypto {

Result<Digest> domain_hash(std::span<const std::uint8_t> data) {
    const Libcrypto& e = libcrypto();
    if (!e.error.empty()) return fail(e.error);
    auto free_ctx = [&e](EVP_MD_CTX* c) { e.md_ctx_free(c); };
    std::unique_ptr<EVP_MD_CTX, decltype(free_ctx)> ctx(e.md_ctx_new(), free_ctx);
    Digest out{};
    unsigned int len = 0;
    // SHA3-256 is built into every libcrypto: a failure here is a broken installation.
    if (!ctx || e.digest_init(ctx.get(), e.sha3_256(), nullptr) != 1 ||
        e.digest_update(ctx.get(), kDomainLabel.data(), kDomainLabel.size()) != 1 ||
        e.digest_update(ctx.get(), data.data(), data.size()) != 1 ||
        e.digest_final(ctx.get(), out.data(), &len) != 1 || len != out.size())
        throw std::runtime_error("SHA3-256 failed in libcrypto");
    return out;
}

std::string hex_encode_bytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return out;
}

Result<std::string> domain_hash_hex(std::span<const std::uint8_t> data) {
    ZUNT_TRY(digest, domain_hash(data));
    return hex_encode_bytes(digest);
}

}  // namespace zunt::crypto
