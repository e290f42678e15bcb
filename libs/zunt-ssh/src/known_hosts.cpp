// The trust file's lines: names, hashed names, key texts, and the verdict on a presented key.
#include "zunt/ssh/known_hosts.hpp"

#include <libssh/libssh.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>

#include "zunt/common/format_to.hpp"
#include <fmt/ranges.h>

#include "zunt/crypto/encoding.hpp"
#include "zunt/ssh/session_text.hpp"

namespace zunt::ssh {

namespace {

constexpr std::string_view kHashedPrefix = "|1|";

// The host key algorithms we offer, in our order of preference. "ssh-rsa" (SHA-1 signatures) is
// not among them: an RSA server signs with SHA-2.
constexpr std::array<std::string_view, 6> kHostKeyAlgorithms = {
    "ssh-ed25519",         "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384",
    "ecdsa-sha2-nistp521", "rsa-sha2-512",        "rsa-sha2-256"};

// The algorithms that sign with keys of the type.
std::vector<std::string_view> algorithms_of(ssh_keytypes_e type) {
    switch (type) {
        case SSH_KEYTYPE_ED25519: return {"ssh-ed25519"};
        case SSH_KEYTYPE_ECDSA_P256: return {"ecdsa-sha2-nistp256"};
        case SSH_KEYTYPE_ECDSA_P384: return {"ecdsa-sha2-nistp384"};
        case SSH_KEYTYPE_ECDSA_P521: return {"ecdsa-sha2-nistp521"};
        case SSH_KEYTYPE_RSA: return {"rsa-sha2-512", "rsa-sha2-256"};
        default: return {};
    }
}

std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find(at);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// "|1|salt|hash": HMAC-SHA1 of the name keyed with the salt equals the hash.
bool hashed_element_matches(std::string_view element, std::string_view name) {
    element.remove_prefix(kHashedPrefix.size());
    const std::size_t bar = element.find('|');
    if (bar == std::string_view::npos) return false;
    const auto salt = crypto::base64_decode_strict(element.substr(0, bar));
    const auto hash = crypto::base64_decode_strict(element.substr(bar + 1));
    if (!salt || !hash || hash->size() != 20) return false;
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int mac_size = 0;
    const auto name_bytes = bytes_of(name);
    if (HMAC(EVP_sha1(), salt->data(), static_cast<int>(salt->size()), name_bytes.data(),
             name_bytes.size(), mac.data(), &mac_size) == nullptr)
        return false;
    return mac_size == 20 && std::equal(hash->begin(), hash->end(), mac.begin());
}

// A key text: Base64 (line breaks skipped) of a public key blob, which starts with the key's
// type name; libssh reads the rest as a key of that type.
Result<HostKey> decode_key_text(std::string_view text) {
    std::string b64;
    for (char c : text)
        if (c != '\r' && c != '\n') b64 += c;
    const auto blob = crypto::base64_decode_strict(b64);
    if (!blob || blob->size() < 4) return std::unexpected("key text is not base64 of a key");
    const std::size_t name_size = (std::size_t{(*blob)[0]} << 24) | (std::size_t{(*blob)[1]} << 16) |
                                  (std::size_t{(*blob)[2]} << 8) | (*blob)[3];
    if (name_size > blob->size() - 4) return std::unexpected("key blob is cut short");
    const std::string type_name(reinterpret_cast<const char*>(blob->data()) + 4, name_size);
    const ssh_keytypes_e type = ssh_key_type_from_name(type_name.c_str());
    if (type == SSH_KEYTYPE_UNKNOWN) return std::unexpected("unknown key type");
    ssh_key key = nullptr;
    if (ssh_pki_import_pubkey_base64(b64.c_str(), type, &key) != SSH_OK || key == nullptr)
        return std::unexpected("key blob does not parse");
    return HostKey(key);
}

}  // namespace

std::string known_host_name(std::string_view host, std::uint16_t port) {
    if (port == 22) return std::string(host);
    return fmt::format("[{}]:{}", host, port);
}

bool known_host_element_matches(std::string_view element, std::string_view name) {
    if (element.starts_with(kHashedPrefix)) return hashed_element_matches(element, name);
    return element == name;
}

Result<std::optional<HostKey>> known_host_line(std::string_view line, std::string_view name) {
    if (line.starts_with('#')) return std::nullopt;
    const auto fields = split(line, ' ');
    if (fields.size() < 3) return std::nullopt;
    const auto hosts = split(fields[0], ',');
    if (std::none_of(hosts.begin(), hosts.end(),
                     [&](std::string_view e) { return known_host_element_matches(e, name); }))
        return std::nullopt;
    auto key = decode_key_text(fields[2]);
    if (!key) return std::unexpected(std::move(key.error()));
    return std::optional<HostKey>(std::move(*key));
}

Result<void> scan_known_host_line(std::string_view line, std::string_view name,
                                  std::vector<HostKey>& recorded) {
    if (line.size() > kKnownHostsLineLimit) return std::unexpected("a line is too long");
    if (!valid_utf8(line)) return std::unexpected("a line is not utf-8");
    auto key = known_host_line(line, name);
    if (!key) return std::unexpected(std::move(key.error()));
    if (*key) recorded.push_back(std::move(**key));
    return {};
}

Result<std::vector<HostKey>> known_host_keys(std::string_view text, std::string_view name) {
    std::vector<HostKey> recorded;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        auto done = scan_known_host_line(text.substr(0, end), name, recorded);
        if (!done) return std::unexpected(std::move(done.error()));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return recorded;
}

std::string host_key_algorithms(const std::vector<HostKey>& recorded) {
    std::vector<std::string_view> order;
    auto add = [&](std::string_view a) {
        if (std::find(order.begin(), order.end(), a) == order.end()) order.push_back(a);
    };
    for (const HostKey& key : recorded)
        for (std::string_view a : algorithms_of(ssh_key_type(key.get()))) add(a);
    for (std::string_view a : kHostKeyAlgorithms) add(a);
    return fmt::format("{}", fmt::join(order, ","));
}

HostKeyVerdict judge_host_key(const std::vector<HostKey>& recorded, ssh_key presented) {
    const ssh_keytypes_e type = ssh_key_type(presented);
    bool trusted = false;
    for (const HostKey& key : recorded) {
        if (ssh_key_type(key.get()) != type) continue;
        if (ssh_key_cmp(key.get(), presented, SSH_KEY_CMP_PUBLIC) != 0)
            return HostKeyVerdict::Refused;  // changed: refused whatever other lines say
        trusted = true;
    }
    if (trusted) return HostKeyVerdict::Trusted;
    return recorded.empty() ? HostKeyVerdict::Unknown : HostKeyVerdict::Refused;
}

}  // namespace zunt::ssh
