#pragma once
// A server connection's thread: the handshake within its time limit, then requests through the
// inbox until the peer closes, a record fails to open or a reply cannot be sent. Internal to the
// server; the tests reach it through real connections.

#include <cstdint>
#include <memory>

#include "platform/net/socket.hpp"
#include "zunt/zunttp/server.hpp"

namespace zunt::zunttp {

// Starts the connection thread, detached; false when no thread could be started.
bool start_session_thread(std::shared_ptr<ZunttpServer> server, std::uint64_t id,
                          platform::Socket socket);
// Sets status 1 or 2 unless the server has stopped.
void set_serving_status(ZunttpServer& server, std::uint8_t status);

}  // namespace zunt::zunttp
