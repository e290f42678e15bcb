// Hybrid key-exchange builtins: key pairs made by `knot_keygen` live in the run's table, each
// with its public form, and scripts hold their positions; keys, ciphertexts and secrets cross as
// lower-case hex. Failures are values: encapsulation gives an Err holding the reason, the other
// builtins the empty text. Only a handle that is not a number raises a runtime error.
#include <memory>
#include <string>
#include <vector>

#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/crypto/domain_hash.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/hybrid_kem.hpp"

namespace zunt {

namespace {

struct KemEntry {
    crypto::HybridPublic public_form;
    crypto::HybridKeyPair pair;  // wiped when the entry is dropped with the run
};

struct KemKeysRecord : ComponentRecord {
    static constexpr Component kSlot = Component::KemKeys;
    // Entries never move once made (a pair's secrets are not copied around as the table grows).
    std::vector<std::unique_ptr<KemEntry>> entries;
};

// The entry at the handle argument, or none; a handle that is not a number is the error.
Result<const KemEntry*> entry_at(Interp& st, const Args& args) {
    ZUNT_TRY(handle, arg_number(args, 0, 0));
    const std::uint64_t at = to_unsigned(handle);
    const auto& entries = record_of<KemKeysRecord>(st).entries;
    if (at >= entries.size()) return nullptr;
    return entries[at].get();
}

EvalResult knot_keygen(Interp& st, Args&) {
    auto entry = std::make_unique<KemEntry>();
    entry->pair = crypto::hybrid_keypair_new();
    entry->public_form = crypto::hybrid_public_key(entry->pair);
    auto& entries = record_of<KemKeysRecord>(st).entries;
    entries.push_back(std::move(entry));
    return Value::number(static_cast<double>(entries.size() - 1));
}

EvalResult knot_public(Interp& st, Args& args) {
    auto entry = entry_at(st, args);
    if (!entry) return runtime_error(std::move(entry.error()));
    if (!*entry) return Value::str("");
    return Value::str(crypto::hex_encode_bytes((*entry)->public_form));
}

EvalResult knot_encapsulate(Interp&, Args& args) {
    const ArgText text(args, 0);
    const auto public_form = crypto::hex_decode(text.view());
    auto enc = crypto::hybrid_encapsulate(public_form);
    if (!enc) return Value::err(Value::str(std::move(enc.error())));
    std::vector<Value> pair;
    pair.push_back(Value::str(crypto::hex_encode_bytes(enc->ciphertext)));
    pair.push_back(Value::str(crypto::hex_encode_bytes(enc->secret)));
    crypto::wipe(enc->secret);
    return Value::list(std::move(pair));
}

EvalResult knot_decapsulate(Interp& st, Args& args) {
    auto entry = entry_at(st, args);
    if (!entry) return runtime_error(std::move(entry.error()));
    if (!*entry) return Value::str("");
    const ArgText text(args, 1);
    auto secret = crypto::hybrid_decapsulate((*entry)->pair, crypto::hex_decode(text.view()));
    if (!secret) return Value::str("");
    std::string hex = crypto::hex_encode_bytes(*secret);
    crypto::wipe(*secret);
    return Value::str(std::move(hex));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kHybridBuiltins[] = {
    {B::knot_keygen, knot_keygen},
    {B::knot_public, knot_public},
    {B::knot_encapsulate, knot_encapsulate},
    {B::knot_decapsulate, knot_decapsulate},
};
// clang-format on

}  // namespace

void install_hybrid_builtins(BuiltinTable& t) {
    t.add_all(kHybridBuiltins);
}

}  // namespace zunt
