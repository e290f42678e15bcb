#pragma once
// A server connection's thread: the handshake within its time limit, then requests through the
// inbox until the peer closes, a record fails to open, a request finds no room in the server's
// request bytes or a reply cannot be sent. Internal to the server; the tests reach it through
// real connections.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/net/socket.hpp"
#include "zunt/common/result.hpp"
#include "zunt/zunttp/server.hpp"

namespace zunt::zunttp {

// Why a request was refused: the server's request bytes had no room for it in time.
inline constexpr std::string_view kNoRoomForRequest = "zunttp: no room for the request";

// Starts a thread of the server, its listener or a connection, in the set of threads that
// `zunttp_server_finish` waits for; an exception ends the thread quietly. The reason when no
// thread could be started.
Result<void> spawn_server_thread(std::string_view name, std::size_t stack_bytes,
                                 std::move_only_function<void()> body);

// Waits until every server thread has ended and joins them; false when some still run after
// `timeout`.
bool wait_server_threads(std::chrono::milliseconds timeout);

// Starts the connection thread with `handshake_time` for the handshake; false when no thread
// could be started.
bool start_session_thread(std::shared_ptr<ZunttpServer> server, std::uint64_t id,
                          platform::Socket socket, std::chrono::milliseconds handshake_time);
// Sets status 1 or 2 unless the server has stopped.
void set_serving_status(ZunttpServer& server, std::uint8_t status);

}  // namespace zunt::zunttp
