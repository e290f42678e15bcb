// Hash, seal, password and encoding builtins: digests of texts and files, random hex, sealing
// under a 32-byte key, Argon2id password hashes, Base64 and TOTP key links. None keeps state;
// failures are the empty text, false or an Err value, and only a count that is not a number is
// a runtime error.
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "runtime/core_bodies.hpp"
#include "runtime/text_file.hpp"
#include "zunt/common/fd.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/crypto/blake3.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/keccak.hpp"
#include "zunt/crypto/password.hpp"
#include "zunt/crypto/random_source.hpp"
#include "zunt/crypto/sha256.hpp"
#include "zunt/crypto/xchacha.hpp"

namespace zunt {
namespace {

// The most bytes `shake_hex` and `random_hex` give; a larger count gives the empty text.
constexpr std::uint64_t kHexCountLimit = std::uint64_t{16} << 20;

using crypto::bytes_of;

Value hex_value(std::span<const std::uint8_t> bytes) {
    return Value::str(crypto::hex_encode_bytes(bytes));
}

EvalResult hash_hex(Interp&, Args& args) {
    const ArgText text(args, 0);
    return hex_value(crypto::blake3(bytes_of(text.view())));
}

// BLAKE3 of a regular file read in pieces; the empty text for anything else (a folder, a device
// such as /dev/zero, a pipe) and for a read that fails. The path is taken as given, relative to
// the working folder, as the file builtins take theirs.
EvalResult file_hash(Interp&, Args& args) {
    const auto opened = open_regular_file(arg_text(args, 0));
    if (!opened) return Value::str(std::string());
    const Fd fd(*opened);
    crypto::Blake3 hasher;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Value::str(std::string());
        if (n == 0) break;
        hasher.update(bytes_of(std::string_view(buf.data(), static_cast<std::size_t>(n))));
    }
    std::array<std::uint8_t, 32> digest;
    hasher.finalize(digest);
    return hex_value(digest);
}

EvalResult sha256_hex(Interp&, Args& args) {
    const ArgText text(args, 0);
    return hex_value(crypto::sha256(bytes_of(text.view())));
}

// A byte count argument: 0 for negative and NaN, the empty text's count past the limit.
Result<std::uint64_t> count_arg(const Args& args, std::size_t pos, double def) {
    auto n = arg_number(args, pos, def);
    if (!n) return fail(std::move(n.error()));
    return to_unsigned(*n);
}

EvalResult shake_hex(Interp&, Args& args) {
    auto n = count_arg(args, 1, 32);
    if (!n) return runtime_error(std::move(n.error()));
    if (*n > kHexCountLimit) return Value::str(std::string());
    const ArgText text(args, 0);
    std::vector<std::uint8_t> out(*n);
    crypto::shake256(bytes_of(text.view()), out);
    return hex_value(out);
}

EvalResult crypto_hash(Interp&, Args& args) {
    const ArgText text(args, 0);
    auto digest = crypto::domain_hash_hex(bytes_of(text.view()));
    if (!digest) return runtime_error(std::move(digest.error()));
    return Value::str(std::move(*digest));
}

EvalResult random_hex(Interp&, Args& args) {
    auto n = count_arg(args, 0, 16);
    if (!n) return runtime_error(std::move(n.error()));
    if (*n > kHexCountLimit) return Value::str(std::string());
    std::vector<std::uint8_t> out(*n);
    crypto::random_bytes(out);
    return hex_value(out);
}

Value err_text(const char* message) {
    return Value::err(Value::str(message));
}

EvalResult crypto_seal(Interp&, Args& args) {
    auto key = crypto::hex_key32(ArgText(args, 0).view());
    if (!key) return err_text("key must be 64 hex digits");
    const ArgText plain(args, 1);
    auto sealed = crypto::xchacha_seal(*key, bytes_of(plain.view()));
    crypto::wipe(*key);
    if (!sealed) return err_text("encryption failed");
    return hex_value(*sealed);
}

EvalResult crypto_open(Interp&, Args& args) {
    auto key = crypto::hex_key32(ArgText(args, 0).view());
    if (!key) return err_text("key must be 64 hex digits");
    auto plain = crypto::xchacha_open(*key, crypto::hex_decode(ArgText(args, 1).view()));
    crypto::wipe(*key);
    if (!plain) return Value::err(Value::str(std::move(plain.error())));
    std::string text = utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    crypto::wipe(*plain);
    return Value::str(std::move(text));
}

EvalResult password_hash(Interp&, Args& args) {
    const ArgText password(args, 0);
    auto phc = crypto::password_hash(bytes_of(password.view()));
    return Value::str(phc ? std::move(*phc) : std::string());
}

EvalResult password_verify(Interp&, Args& args) {
    const ArgText password(args, 0), phc(args, 1);
    return Value::boolean(crypto::password_verify(bytes_of(password.view()), phc.view()).has_value());
}

EvalResult base64_encode(Interp&, Args& args) {
    const ArgText text(args, 0);
    return Value::str(crypto::base64_encode(bytes_of(text.view())));
}

// The payload after the last comma (so a data URL decodes) in canonical Base64, written whole as
// file_write_bytes writes: the path as given, its parent folder made.
EvalResult base64_decode_to_file(Interp&, Args& args) {
    const ArgText text(args, 0);
    std::string_view data = text.view();
    if (const std::size_t comma = data.rfind(','); comma != std::string_view::npos)
        data.remove_prefix(comma + 1);
    const auto bytes = crypto::base64_decode_strict(data);
    if (!bytes) return Value::boolean(false);
    const std::string_view written(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return Value::boolean(write_bytes_file(arg_text(args, 1), written, false) == 0);
}

// RFC 3986: the unreserved characters as they are, every other byte as %XX.
std::string percent_encoded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) != 0 && b < 0x80)
            out += c;
        else if (c == '-' || c == '.' || c == '_' || c == '~')
            out += c;
        else
            out += fmt::format("%{:02X}", b);
    }
    return out;
}

EvalResult totp_uri(Interp&, Args& args) {
    const std::string secret = percent_encoded(ArgText(args, 0).view());
    const std::string account = percent_encoded(ArgText(args, 1, "user").view());
    const std::string issuer = percent_encoded(ArgText(args, 2, "zuntfu").view());
    return Value::str(
        fmt::format("otpauth://totp/{}:{}?secret={}&issuer={}&algorithm=SHA1&digits=6&period=30",
                    issuer, account, secret, issuer));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kCryptoHashBuiltins[] = {
    {B::hash_hex, hash_hex},
    {B::file_hash, file_hash},
    {B::sha256_hex, sha256_hex},
    {B::shake_hex, shake_hex},
    {B::crypto_hash, crypto_hash},
    {B::random_hex, random_hex},
    {B::crypto_seal, crypto_seal},
    {B::crypto_open, crypto_open},
    {B::password_hash, password_hash},
    {B::password_verify, password_verify},
    {B::base64_encode, base64_encode},
    {B::base64_decode_to_file, base64_decode_to_file},
    {B::totp_uri, totp_uri},
};
// clang-format on

}  // namespace

void install_crypto_hash_builtins(BuiltinTable& t) {
    t.add_all(kCryptoHashBuiltins);
}

}  // namespace zunt
