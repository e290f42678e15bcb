#pragma once
// A zunttp connection's socket as a `ByteStream`, with an optional deadline. While a deadline is
// set, every read and write waits at most until it, so a peer that stalls a handshake (sending a
// byte now and then, or never reading) is cut off when the handshake's time is up rather than
// holding a connection thread forever. After the handshake the server trades the deadline for
// an idle limit: each read and write may take as long as bytes keep moving, but fails once none
// has moved for that long.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/net/socket.hpp"
#include "zunt/zunttp/wire.hpp"

namespace zunt::zunttp {

// How long a handshake may take, on either end.
inline constexpr std::chrono::seconds kHandshakeLimit{30};
inline constexpr std::string_view kTimedOut = "handshake timed out";

class SocketStream final : public ByteStream {
  public:
    using Clock = std::chrono::steady_clock;
    explicit SocketStream(const platform::Socket& socket) : socket_(socket) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    Result<void> write_all(std::span<const std::uint8_t> bytes) override;
    // Reads and writes from now on end by `deadline`; none lifts the limit.
    void set_deadline(std::optional<Clock::time_point> deadline);
    // Lifts the deadline; from now on a read or a write fails once no byte has moved for `limit`.
    void set_idle_limit(std::chrono::milliseconds limit);

  private:
    // Arms the socket's time-outs with what is left before the deadline; false when none is left.
    bool arm();
    const platform::Socket& socket_;
    std::optional<Clock::time_point> deadline_;
};

}  // namespace zunt::zunttp
