#pragma once
// The record layer of an established zunttp connection: each text travels as one mobius-helix
// record under its direction's traffic and outer keys. One `RecordLayer` serves one end; it
// keeps its seal and open buffers between records, so a connection that exchanges many requests
// allocates only when a record outgrows the last.
//
// Records carry no sequence number, so a recorded request could be sent again and run its
// handler twice. Every nonce a layer has opened is remembered, and a record whose nonce was seen
// before fails to open: the server then ends the connection. Nonces are random, so an honest
// peer repeats one with negligible chance.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/crypto/byte_source.hpp"
#include "zunt/zunttp/handshake.hpp"

namespace zunt::zunttp {

inline constexpr std::string_view kRepeatedNonce = "zunttp: repeated record nonce";

enum class Side { Client, Server };

class RecordLayer {
  public:
    RecordLayer(const ZunttpKeys& keys, Side side);
    ~RecordLayer();
    RecordLayer(const RecordLayer&) = delete;
    RecordLayer& operator=(const RecordLayer&) = delete;
    // The record of a text in this end's sending direction; valid until the next seal.
    std::span<const std::uint8_t> seal(std::string_view text,
                                       crypto::ByteSource& random = crypto::os_random());
    // The text of a record from the other end, read as UTF-8 with each invalid sequence replaced
    // by U+FFFD; the record cipher's failures, or kRepeatedNonce.
    Result<std::string> open(std::span<const std::uint8_t> record);
    // Opens a record from the other end into its own first bytes, which it returns: the message
    // as it was sealed, not yet read as text. The failures of `open`.
    Result<std::span<const std::uint8_t>> open_in_place(std::span<std::uint8_t> record);
    // Wipes and lets go of a seal buffer past 64 KiB and of this thread's cipher scratch, so that
    // an end that waits after a large record holds no more than after a small one.
    void let_go_large_buffers();

  private:
    // Opens into `out`, which may be the record's own first bytes, and refuses a seen nonce.
    Result<void> open_into(std::span<const std::uint8_t> record, std::span<std::uint8_t> out);
    struct NonceHash {
        std::size_t operator()(const std::array<std::uint64_t, 2>& n) const { return n[0] ^ n[1]; }
    };
    crypto::MobiusKey send_traffic_;
    crypto::MobiusKey send_outer_;
    crypto::MobiusKey recv_traffic_;
    crypto::MobiusKey recv_outer_;
    std::vector<std::uint8_t> sealed_;
    std::vector<std::uint8_t> opened_;
    // The first 16 bytes of every nonce opened.
    std::unordered_set<std::array<std::uint64_t, 2>, NonceHash> seen_;
};

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string lossy_utf8(std::span<const std::uint8_t> bytes);

}  // namespace zunt::zunttp
