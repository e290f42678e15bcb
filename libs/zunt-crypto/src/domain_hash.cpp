// SHA3-256 through OpenSSL's EVP interface, loaded once on the first digest; the label and the
// data go in as two updates, so the data is never copied behind the label.
#include "zunt/crypto/domain_hash.hpp"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <memory>
#include <stdexcept>

#include "platform/dynlib/dynamic_library.hpp"

namespace zunt::crypto {

namespace {

#define ZUNT_STRINGIFY2(x) #x
#define ZUNT_STRINGIFY(x) ZUNT_STRINGIFY2(x)
constexpr const char* kLibcrypto = "libcrypto.so." ZUNT_STRINGIFY(OPENSSL_VERSION_MAJOR);

// The entry points used, with OpenSSL's own signatures.
struct Evp {
    decltype(&EVP_MD_CTX_new) ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) ctx_free = nullptr;
    decltype(&EVP_sha3_256) sha3_256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    std::string error;  // empty once every entry point is resolved
};

const Evp& evp() {
    static const Evp loaded = [] {
        Evp e;
        platform::DynamicLibrary lib(kLibcrypto);
        lib("EVP_MD_CTX_new", e.ctx_new);
        lib("EVP_MD_CTX_free", e.ctx_free);
        lib("EVP_sha3_256", e.sha3_256);
        lib("EVP_DigestInit_ex", e.init);
        lib("EVP_DigestUpdate", e.update);
        lib("EVP_DigestFinal_ex", e.final);
        e.error = lib.error();
        return e;
    }();
    return loaded;
}

}  // namespace

Result<Digest> domain_hash(std::span<const std::uint8_t> data) {
    const Evp& e = evp();
    if (!e.error.empty()) return fail(e.error);
    auto free_ctx = [&e](EVP_MD_CTX* c) { e.ctx_free(c); };
    std::unique_ptr<EVP_MD_CTX, decltype(free_ctx)> ctx(e.ctx_new(), free_ctx);
    Digest out{};
    unsigned int len = 0;
    // SHA3-256 is built into every libcrypto: a failure here is a broken installation.
    if (!ctx || e.init(ctx.get(), e.sha3_256(), nullptr) != 1 ||
        e.update(ctx.get(), kDomainLabel.data(), kDomainLabel.size()) != 1 ||
        e.update(ctx.get(), data.data(), data.size()) != 1 ||
        e.final(ctx.get(), out.data(), &len) != 1 || len != out.size())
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
