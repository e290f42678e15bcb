// Signature builtins: Ed25519, ML-DSA-65 and ML-DSA-87 key pairs held by the run and named by
// handle, their public keys, signatures and verification. Keys, seeds and signatures cross as hex
// text; messages are signed as the UTF-8 bytes of their text. A handle past the end of its list
// gives the empty text; verification gives false for anything it cannot use.
#include <fmt/format.h>

#include <span>
#include <string>
#include <string_view>

#include "builtins/crypto/crypto_record.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/hkdf.hpp"

namespace zunt {
namespace {

using crypto::MlDsaLevel;

using crypto::bytes_of;

// Makes, looks up and uses signing key pairs that live in the interpreter's CryptoRecord, one list
// for Ed25519 and one for each ML-DSA level. A keygen builtin appends a pair and returns its index
// as the handle; the public and sign builtins turn that handle back into a pair through
// ZUNT_TRY_PAIR. Nothing here removes or reorders pairs, which is what keeps a handle valid once
// given out. Verification takes the public key as hex and touches no list, so it also works for
// keys made elsewhere.
CryptoRecord& crypto_of(Interp& st) {
    return record_of<CryptoRecord>(st);
}

// Returns a reference into the run's record, so appending to it changes the stored list. A level
// other than k65 selects the ML-DSA-87 list.
std::vector<crypto::MlDsaKeyPair>& mldsa_list(Interp& st, MlDsaLevel level) {
    CryptoRecord& rec = crypto_of(st);
    return level == MlDsaLevel::k65 ? rec.mldsa65 : rec.mldsa87;
}

// The seed of a `_keygen_from_seed` builtin: exactly 64 hex digits.
Result<std::array<std::uint8_t, 32>> seed_arg(const Args& args) {
    const ArgText text(args, 0);
    if (auto seed = crypto::hex_key32(text.view())) return *seed;
    return fail("seed must be 64 hex digits");
}

// Appends a pair made by `make` and answers its handle, or fails once the list is full.
template <typename List, typename Make>
EvalResult append_pair(List& list, Make make) {
    // Checked before `make` runs, so a full list costs no key generation and stays unchanged.
    if (list.size() >= kCryptoKeyLimit)
        return runtime_error(fmt::format("too many key pairs (at most {})", kCryptoKeyLimit));
    list.push_back(make());
    // The handle is the index of the pair just added: the first pair gets 0, the second 1.
    return Value::number(static_cast<double>(list.size() - 1));
}

// The pair a handle argument names, or none.
template <typename List>
Result<const typename List::value_type*> pair_arg(const Args& args, const List& list) {
    // A missing handle reads as 0 and so names the first pair, if there is one.
    auto n = arg_number(args, 0, 0);
    if (!n) return fail(std::move(n.error()));
    const std::uint64_t handle = to_unsigned(*n);
    // The pointer leads into the vector, so it must not be kept across an append, which may move
    // the elements. With two pairs, handles 0 and 1 give pointers and 2 gives null.
    return handle < list.size() ? &list[handle] : nullptr;
}

// Declares `var` as the pair or returns from the calling builtin: a runtime error for a handle
// that is not a number, the empty text for one past the end. It expects a parameter named `args`
// in scope, and being several statements it cannot be the unbraced body of an if.
#define ZUNT_TRY_PAIR(var, list)                                               \
    auto var##_read = pair_arg(args, list);                                    \
    if (!var##_read) return runtime_error(std::move(var##_read.error()));      \
    if (*var##_read == nullptr) return Value::str(std::string());              \
    const auto& var = **var##_read

EvalResult ed25519_keygen(Interp& st, Args&) {
    return append_pair(crypto_of(st).ed25519, [] { return crypto::ed25519_keypair_generate(); });
}

EvalResult ed25519_keygen_from_seed(Interp& st, Args& args) {
    auto seed = seed_arg(args);
    if (!seed) return runtime_error(std::move(seed.error()));
    // The result is held in `r` instead of being returned at once, so the seed is wiped on the
    // full-list path too. The lambda borrows the seed, which is fine because append_pair calls it
    // before returning.
    EvalResult r = append_pair(crypto_of(st).ed25519, [&] { return crypto::Ed25519KeyPair(*seed); });
    crypto::wipe(*seed);
    return r;
}

EvalResult ed25519_public(Interp& st, Args& args) {
    ZUNT_TRY_PAIR(pair, crypto_of(st).ed25519);
    return Value::str(crypto::hex_encode_bytes(pair.public_key()));
}

EvalResult ed25519_sign(Interp& st, Args& args) {
    ZUNT_TRY_PAIR(pair, crypto_of(st).ed25519);
    const ArgText message(args, 1);
    return Value::str(crypto::hex_encode_bytes(pair.sign(bytes_of(message.view()))));
}

EvalResult ed25519_verify(Interp&, Args& args) {
    // Scripts pass key, message, signature, but ed25519_verify takes the signature before the
    // message; keep the two orders apart when editing.
    const ArgText key(args, 0), message(args, 1), signature(args, 2);
    return Value::boolean(crypto::ed25519_verify(crypto::hex_decode(key.view()),
                                                 crypto::hex_decode(signature.view()),
                                                 bytes_of(message.view())) ==
                          crypto::Ed25519Verdict::verified);
}

template <MlDsaLevel L>
EvalResult mldsa_keygen(Interp& st, Args&) {
    // The lambda needs no capture, since L is a template argument and known at compile time.
    return append_pair(mldsa_list(st, L), [] { return crypto::mldsa_keypair_generate(L); });
}

template <MlDsaLevel L>
EvalResult mldsa_keygen_from_seed(Interp& st, Args& args) {
    auto seed = seed_arg(args);
    if (!seed) return runtime_error(std::move(seed.error()));
    // Same order as the Ed25519 version: build the pair, wipe the seed, then return the stored
    // result.
    EvalResult r = append_pair(mldsa_list(st, L), [&] { return crypto::mldsa_keypair_from_seed(L, *seed); });
    crypto::wipe(*seed);
    return r;
}

template <MlDsaLevel L>
EvalResult mldsa_public(Interp& st, Args& args) {
    ZUNT_TRY_PAIR(pair, mldsa_list(st, L));
    return Value::str(crypto::hex_encode_bytes(pair.public_key()));
}

template <MlDsaLevel L>
EvalResult mldsa_sign(Interp& st, Args& args) {
    ZUNT_TRY_PAIR(pair, mldsa_list(st, L));
    const ArgText message(args, 1);
    // The pair fixes the level here, so mldsa_sign is not told L; L just selects the list the
    // handle is looked up in.
    return Value::str(crypto::hex_encode_bytes(crypto::mldsa_sign(pair, bytes_of(message.view()))));
}

template <MlDsaLevel L>
EvalResult mldsa_verify(Interp&, Args& args) {
    // Unlike the Ed25519 call, this one takes the message before the signature. The level comes
    // from the builtin's id and not from the key text, so a key must be checked with the builtin
    // of its own level.
    const ArgText key(args, 0), message(args, 1), signature(args, 2);
    return Value::boolean(crypto::mldsa_verify(L, crypto::hex_decode(key.view()),
                                               bytes_of(message.view()),
                                               crypto::hex_decode(signature.view()))
                              .has_value());
}

using B = BuiltinId;
// Short names for the table below, where ids starting with mldsa_ use level 65 and those starting
// with mldsa87_ use level 87. An id and its template level must agree, or handles would be looked
// up in the wrong list.
constexpr MlDsaLevel k65 = MlDsaLevel::k65, k87 = MlDsaLevel::k87;

// clang-format off
constexpr BuiltinEntry kCryptoBuiltins[] = {
    {B::ed25519_keygen, ed25519_keygen},
    {B::ed25519_keygen_from_seed, ed25519_keygen_from_seed},
    {B::ed25519_public, ed25519_public},
    {B::ed25519_sign, ed25519_sign},
    {B::ed25519_verify, ed25519_verify},
    {B::mldsa_keygen, mldsa_keygen<k65>},
    {B::mldsa_keygen_from_seed, mldsa_keygen_from_seed<k65>},
    {B::mldsa_public, mldsa_public<k65>},
    {B::mldsa_sign, mldsa_sign<k65>},
    {B::mldsa_verify, mldsa_verify<k65>},
    {B::mldsa87_keygen, mldsa_keygen<k87>},
    {B::mldsa87_keygen_from_seed, mldsa_keygen_from_seed<k87>},
    {B::mldsa87_public, mldsa_public<k87>},
    {B::mldsa87_sign, mldsa_sign<k87>},
    {B::mldsa87_verify, mldsa_verify<k87>},
};
// clang-format on

}  // namespace

void install_crypto_builtins(BuiltinTable& t) {
    t.add_all(kCryptoBuiltins);
}

}  // namespace zunt
