#pragma once
// Public interface: MIDI input ports, one narrow interface over the ALSA sequencer and a fake.
//
// A connection subscribes to one input port and hands every event that arrives on it to a handler
// as one whole MIDI message (status byte first, no running status), on a thread of its own that
// lives as long as the connection. A handler that answers false ends that thread: no further
// message is delivered, and the connection only waits to be dropped. Dropping a connection stops
// and joins its thread before it returns, so a handler is never called after its connection is
// gone.

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zunt::platform {

// Called on the connection's thread for each message; false stops the deliveries.
using MidiHandler = std::function<bool(std::span<const std::uint8_t> message)>;

class MidiConnection {
  public:
    virtual ~MidiConnection() = default;
    // The name of the port, as `MidiSystem::input_ports` lists it.
    virtual const std::string& port_name() const = 0;
};

class MidiSystem {
  public:
    virtual ~MidiSystem() = default;
    // The input ports in the system's order: "client:port c:p" (client and port names, then
    // their numbers). Empty when the system cannot be asked.
    virtual std::vector<std::string> input_ports() = 0;
    // Subscribes to the port at `index` of `input_ports` (listed afresh).
    virtual std::expected<std::unique_ptr<MidiConnection>, std::string> connect(
        std::size_t index, MidiHandler handler) = 0;
};

// The process's ALSA sequencer layer: a client named "zunt-daw" on the sequencer "default".
MidiSystem& alsa_midi();

// An in-memory MIDI system for tests: the ports a test names, and messages the test sends, which
// reach every live connection's handler on the sending thread, as the connection's thread would.
class FakeMidi final : public MidiSystem {
  public:
    FakeMidi();
    ~FakeMidi() override;

    std::vector<std::string> ports;            // the input ports, in order
    std::optional<std::string> connect_error;  // when set, connecting fails with this text

    std::vector<std::string> input_ports() override;
    std::expected<std::unique_ptr<MidiConnection>, std::string> connect(
        std::size_t index, MidiHandler handler) override;

    // Delivers the message to every connection whose deliveries go on; how many took it.
    std::size_t send(std::span<const std::uint8_t> message);
    std::size_t send(std::initializer_list<std::uint8_t> message) {
        return send(std::span<const std::uint8_t>(message.begin(), message.size()));
    }
    // Connections not yet dropped.
    std::size_t live_connections() const;

    struct Link;  // shared by the fake and its connections

  private:
    std::shared_ptr<Link> link_;
};

}  // namespace zunt::platform
