#pragma once
// A server connection's thread: the handshake within its time limit, then requests through the
// inbox until the peer closes, a record fails to open, a request finds no room in the server's
// request bytes or a reply cannot be sent. Internal to the server; the tests reach it through
// real connections.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/net/socket.hpp"
#include "zunt/zunttp/server.hpp"

namespace zunt::zunttp {

// Why a request was refused: the server's request bytes had no room for it in time.
inline constexpr std::string_view kNoRoomForRequest = "zunttp: no room for the request";

// Starts the connection thread, detached, with `handshake_time` for the handshake; false when no
// thread could be started.
bool start_session_thread(std::shared_ptr<ZunttpServer> server, std::uint64_t id,
                          platform::Socket socket, std::chrono::milliseconds handshake_time);
// Sets status 1 or 2 unless the server has stopped.
void set_serving_status(ZunttpServer& server, std::uint8_t status);

}  // namespace zunt::zunttp
