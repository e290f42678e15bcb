#pragma once
// OpenSSL's libcrypto, loaded with dlopen on first use: the EVP entry points the digests and the
// ChaCha20-Poly1305 cipher use, with OpenSSL's own signatures. A script that never hashes or seals
// does not map the library at start.

#include <openssl/evp.h>

#include <string>

namespace zunt::crypto {

struct Libcrypto {
    decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
    decltype(&EVP_sha3_256) sha3_256 = nullptr;
    decltype(&EVP_DigestInit_ex) digest_init = nullptr;
    decltype(&EVP_DigestUpdate) digest_update = nullptr;
    decltype(&EVP_DigestFinal_ex) digest_final = nullptr;

    decltype(&EVP_CIPHER_CTX_new) cipher_ctx_new = nullptr;
    decltype(&EVP_CIPHER_CTX_free) cipher_ctx_free = nullptr;
    decltype(&EVP_CIPHER_CTX_ctrl) cipher_ctx_ctrl = nullptr;
    decltype(&EVP_chacha20_poly1305) chacha20_poly1305 = nullptr;
    decltype(&EVP_CipherInit_ex) cipher_init = nullptr;
    decltype(&EVP_CipherUpdate) cipher_update = nullptr;
    decltype(&EVP_CipherFinal_ex) cipher_final = nullptr;

    std::string error;  // empty once every entry point is resolved
};

// The library, loaded once for the process.
const Libcrypto& libcrypto();

}  // namespace zunt::crypto
