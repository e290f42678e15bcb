/*
 * Seals outgoing text into records and opens incoming ones with the keys of a finished handshake.
 * Both ways of opening pass through open_into, which decrypts first and then refuses a nonce it
 * has seen before. Sealing and open work in buffers the layer keeps between records, so the span
 * from seal holds only until the next seal or let_go_large_buffers.
 */
#include "zunt/zunttp/records.hpp"

#include "zunt/common/lossy_utf8.hpp"

#include <cstring>

#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/mobius_helix.hpp"

namespace zunt::zunttp {

namespace {

// An open buffer up to this size is kept for the next record; a larger one is wiped and let go,
// so a connection that once took a large request does not hold its size while it waits.
constexpr std::size_t kKeptOpenBuffer = 64 * 1024;

// A record shorter than the overhead gives 0; the plain subtraction would wrap round to a huge
// size for open to allocate.
std::size_t message_size(std::size_t record_size) {
    return record_size >= crypto::kMobiusOverhead ? record_size - crypto::kMobiusOverhead : 0;
}

}  // namespace

// The two sides mirror each other: what the client sends with is what the server receives with,
// for the traffic and the outer key alike.
RecordLayer::RecordLayer(const ZunttpKeys& keys, Side side)
    : send_traffic_(side == Side::Client ? keys.client_to_server : keys.server_to_client),
      send_outer_(side == Side::Client ? keys.outer_client_to_server
                                       : keys.outer_server_to_client),
      recv_traffic_(side == Side::Client ? keys.server_to_client : keys.client_to_server),
      recv_outer_(side == Side::Client ? keys.outer_server_to_client
                                       : keys.outer_client_to_server) {}

RecordLayer::~RecordLayer() {
    for (crypto::MobiusKey* k : {&send_traffic_, &send_outer_, &recv_traffic_, &recv_outer_})
        crypto::wipe(*k);
    crypto::wipe(opened_);
}

std::span<const std::uint8_t> RecordLayer::seal(std::string_view text,
                                                crypto::ByteSource& random) {
    sealed_.resize(text.size() + crypto::kMobiusOverhead);
    const std::span<const std::uint8_t> plain(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    // The buffer has the size the cipher asks for, so sealing cannot fail.
    [[maybe_unused]] auto r =
        crypto::mobius_helix_seal_into(send_traffic_, send_outer_, plain, sealed_, random);
    return sealed_;
}

Result<void> RecordLayer::open_into(std::span<const std::uint8_t> record,
                                    std::span<std::uint8_t> out) {
    std::array<std::uint64_t, 2> nonce{};
    // The nonce is the record's first 16 bytes; a shorter record is not copied from, as that would
    // read past its end.
    if (record.size() >= sizeof nonce) std::memcpy(nonce.data(), record.data(), sizeof nonce);
    if (auto r = crypto::mobius_helix_open_into(recv_traffic_, recv_outer_, record, out); !r)
        return r;
    // Noted only once the record has opened, so a damaged copy does not use up the nonce of the
    // genuine record. On a repeat, `out` has already been written to although an error is
    // returned.
    if (!seen_.insert(nonce).second) return std::unexpected(std::string(kRepeatedNonce));
    return {};
}

Result<std::string> RecordLayer::open(std::span<const std::uint8_t> record) {
    opened_.resize(message_size(record.size()));
    Result<std::string> text;
    if (auto r = open_into(record, opened_); !r)
        text = std::unexpected(std::move(r.error()));
    else
        text = lossy_utf8(opened_);
    if (opened_.capacity() > kKeptOpenBuffer) {
        crypto::wipe(opened_);
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<std::uint8_t>().swap(opened_);
    }
    return text;
}

Result<std::span<const std::uint8_t>> RecordLayer::open_in_place(std::span<std::uint8_t> record) {
    // The text overwrites the front of the caller's buffer and the returned span points into it: a
    // record of the overhead plus 5 bytes gives its first 5 bytes.
    const auto message = record.first(message_size(record.size()));
    if (auto r = open_into(record, message); !r) return std::unexpected(std::move(r.error()));
    return message;
}

void RecordLayer::let_go_large_buffers() {
    if (sealed_.capacity() > kKeptOpenBuffer) {
        crypto::wipe(sealed_);
        std::vector<std::uint8_t>().swap(sealed_);
    }
    crypto::mobius_helix_let_go_scratch();
}

std::string lossy_utf8(std::span<const std::uint8_t> bytes) {
    return zunt::lossy_utf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace zunt::zunttp
