// Loading OpenSSL's libcrypto once.
#include "libcrypto.hpp"

#include <openssl/opensslv.h>

#include "platform/dynlib/dynamic_library.hpp"

namespace zunt::crypto {

namespace {
// Fills a table of typed EVP function pointers on the first call to libcrypto() and returns that
// same table to later callers, along with the text of a load error.
#define ZUNT_STRINGIFY2(x) #x
// The extra level expands the argument before it is quoted; a major version of 3 gives
// "libcrypto.so.3", not the macro's name.
#define ZUNT_STRINGIFY(x) ZUNT_STRINGIFY2(x)
constexpr const char* kSoname = "libcrypto.so." ZUNT_STRINGIFY(OPENSSL_VERSION_MAJOR);
}  // namespace

const Libcrypto& libcrypto() {
    // Initialising a function-local static runs once even when several threads call at the same
    // time.
    static const Libcrypto loaded = [] {
        Libcrypto e;
        platform::DynamicLibrary lib(kSoname);
        lib("EVP_MD_CTX_new", e.md_ctx_new);
        lib("EVP_MD_CTX_free", e.md_ctx_free);
        lib("EVP_sha3_256", e.sha3_256);
        lib("EVP_DigestInit_ex", e.digest_init);
        lib("EVP_DigestUpdate", e.digest_update);
        lib("EVP_DigestFinal_ex", e.digest_final);
        lib("EVP_CIPHER_CTX_new", e.cipher_ctx_new);
        lib("EVP_CIPHER_CTX_free", e.cipher_ctx_free);
        lib("EVP_CIPHER_CTX_ctrl", e.cipher_ctx_ctrl);
        lib("EVP_chacha20_poly1305", e.chacha20_poly1305);
        lib("EVP_CipherInit_ex", e.cipher_init);
        lib("EVP_CipherUpdate", e.cipher_update);
        lib("EVP_CipherFinal_ex", e.cipher_final);
        // Read after the last lookup, so that it covers them all.
        e.error = lib.error();
        return e;
    }();
    return loaded;
}

}  // namespace zunt::crypto
