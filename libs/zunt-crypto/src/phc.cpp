// The PHC string format for Argon2: reading with every rule checked, and writing.
#include <fmt/format.h>

#include <charconv>
#include <optional>

#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/password.hpp"

namespace zunt::crypto {

namespace {

// Splits off the text up to `sep` (or the end); the rest follows the separator.
std::string_view take(std::string_view& rest, char sep) {
    // Without the separator, find gives npos: the head is then the whole text and the rest becomes
    // empty. With ',' the text "m=64,t=1" gives "m=64" and leaves "t=1".
    const std::size_t at = rest.find(sep);
    const std::string_view head = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 1);
    return head;
}

// A decimal of 1 to 10 digits, no sign and no leading zero, at most `limit`.
std::optional<std::uint32_t> decimal(std::string_view text, std::uint32_t limit) {
    // Ten digits are enough for any 32-bit number, and at most 9999999999 fits easily in the
    // 64-bit sum, so v cannot wrap before it is compared with the limit. A single "0" passes here,
    // and the cost loop refuses it.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return {};
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return {};
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > limit) return {};
    return static_cast<std::uint32_t>(v);
}

// "name=value" with the expected name.
std::optional<std::string_view> named(std::string_view field, std::string_view name) {
    // The size test comes first so that field[name.size()] is inside the text. "m=" passes and
    // gives an empty value, which decimal then refuses.
    if (field.size() <= name.size() || field.substr(0, name.size()) != name ||
        field[name.size()] != '=')
        return {};
    return field.substr(name.size() + 1);
}

const char* kind_name(Argon2Kind kind) {
    switch (kind) {
        case Argon2Kind::d: return "argon2d";
        case Argon2Kind::i: return "argon2i";
        case Argon2Kind::id: break;
    }
    return "argon2id";
}

// Every broken rule gives this same error, and the tests compare its text.
Result<PhcString> bad() { return std::unexpected("invalid hash string"); }

}  // namespace

// Works from left to right, with each take shortening rest. phc is filled along the way but
// returned only after the last check, so a caller never sees a half-read string.
Result<PhcString> read_phc(std::string_view text) {
    PhcString phc;
    if (text.empty() || text[0] != '$') return bad();
    std::string_view rest = text.substr(1);
    const std::string_view id = take(rest, '$');
    if (id == "argon2id") {
        phc.kind = Argon2Kind::id;
    } else if (id == "argon2i") {
        phc.kind = Argon2Kind::i;
    } else if (id == "argon2d") {
        phc.kind = Argon2Kind::d;
    } else {
        return bad();
    }
    std::string_view field = take(rest, '$');
    // The version may be left out, which means the first one, 16.
    phc.version = 0x10;
    // If the field is not v=, it is left in place and read below as the costs. Only when it is a
    // version does the next field get taken.
    if (const auto v = named(field, "v")) {
        const auto version = decimal(*v, 0x13);
        if (!version || (*version != 0x10 && *version != 0x13)) return bad();
        phc.version = *version;
        field = take(rest, '$');
    }
    // m, t and p in that order, then optionally keyid and data.
    std::string_view params = field;
    // The table fixes the order as well as the targets: "t=1,m=64,p=1" fails in the first round
    // because the name there must be m. The pointers lead into phc, so an accepted number is
    // stored directly.
    const std::pair<const char*, std::uint32_t*> costs[] = {
        {"m", &phc.memory_kib}, {"t", &phc.passes}, {"p", &phc.lanes}};
    const std::uint32_t limits[] = {kPhcMaxMemoryKib, kPhcMaxPasses, kPhcMaxLanes};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto value = named(take(params, ','), costs[i].first);
        const auto number = value ? decimal(*value, limits[i]) : std::nullopt;
        if (!number || *number == 0) return bad();
        *costs[i].second = *number;
    }
    // Argon2 needs at least 8 KiB for each lane, so p=2 needs m=16. The product of memory and
    // passes is taken in 64 bits so that it cannot wrap below the limit. This bounds the total
    // work even when each cost is within its own limit.
    if (phc.memory_kib < 8 * phc.lanes || std::uint64_t{phc.memory_kib} * phc.passes > kPhcMaxWork)
        return bad();
    const std::pair<const char*, std::vector<std::uint8_t>*> extras[] = {{"keyid", &phc.key_id},
                                                                         {"data", &phc.data}};
    // Both extras are optional, but their order is fixed. When the name differs, params is put
    // back so the next round can try the same text. With data before keyid, the first round finds
    // no keyid, the second takes data, and the keyid left over is refused after the loop.
    for (const auto& [name, out] : extras) {
        if (params.empty()) break;
        const std::string_view before = params;
        const auto value = named(take(params, ','), name);
        if (!value) {
            params = before;
            continue;
        }
        auto bytes = base64_decode_unpadded(*value);
        // The target's address picks the size limit: 8 bytes for keyid and 32 for data. A value
        // that is present but empty is refused; write_phc leaves empty ones out.
        if (!bytes || bytes->empty() || bytes->size() > (out == &phc.key_id ? 8u : 32u)) return bad();
        *out = std::move(*bytes);
    }
    // Catches unknown names such as x=1, repeated ones and wrong order, since none of these were
    // consumed above.
    if (!params.empty()) return bad();
    // Salt and hash, and nothing after them.
    const std::string_view salt = take(rest, '$');
    // The hash is everything left, not another take, so an extra '$' stays visible and is refused
    // on the next line. If the hash is missing, this is empty and fails the size check.
    const std::string_view hash = rest;
    if (hash.find('$') != std::string_view::npos) return bad();
    auto salt_bytes = base64_decode_unpadded(salt);
    auto hash_bytes = base64_decode_unpadded(hash);
    if (!salt_bytes || salt_bytes->size() < 8 || salt_bytes->size() > 64 || !hash_bytes ||
        hash_bytes->size() < kPhcMinHash || hash_bytes->size() > kPhcMaxHash)
        return bad();
    phc.salt = std::move(*salt_bytes);
    phc.hash = std::move(*hash_bytes);
    return phc;
}

// Checks nothing; the caller must supply valid fields. The version is written even when it is 16,
// so a string read without v= comes back with it. Each extra brings its own leading comma, so
// nothing stands after p when both are empty.
std::string write_phc(const PhcString& phc) {
    std::string extras;
    if (!phc.key_id.empty()) extras += ",keyid=" + base64_encode(phc.key_id, false);
    if (!phc.data.empty()) extras += ",data=" + base64_encode(phc.data, false);
    return fmt::format("${}$v={}$m={},t={},p={}{}${}${}", kind_name(phc.kind), phc.version,
                       phc.memory_kib, phc.passes, phc.lanes, extras,
                       base64_encode(phc.salt, false), base64_encode(phc.hash, false));
}

}  // namespace zunt::crypto
