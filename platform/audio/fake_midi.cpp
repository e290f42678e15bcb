// The in-memory MIDI system of the tests.
#include <mutex>
#include <utility>

#include "platform/audio/midi_input.hpp"

namespace zunt::platform {

// Connecting registers an entry with the handler in a list held jointly by the fake and its
// connections, and destroying a connection takes that entry out. Sending copies the entries still
// delivering, then calls their handlers on the caller's thread. The mutex guards the list and is
// not held while handlers run.
struct FakeMidi::Link {
    struct Entry {
        MidiHandler handler;
        bool delivering = true;  // false once the handler asked to stop
    };
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> live;  // connections not yet dropped
};

namespace {

class FakeConnection final : public MidiConnection {
  public:
    FakeConnection(std::shared_ptr<FakeMidi::Link> link,
                   std::shared_ptr<FakeMidi::Link::Entry> entry, std::string name)
        : link_(std::move(link)), entry_(std::move(entry)), name_(std::move(name)) {}
    ~FakeConnection() override {
        std::lock_guard<std::mutex> hold(link_->mutex);
        // Compares pointers, so a second connection to the same port keeps its own entry.
        std::erase(link_->live, entry_);
    }
    const std::string& port_name() const override { return name_; }

  private:
    std::shared_ptr<FakeMidi::Link> link_;
    std::shared_ptr<FakeMidi::Link::Entry> entry_;
    std::string name_;
};

}  // namespace

FakeMidi::FakeMidi() : link_(std::make_shared<Link>()) {}
FakeMidi::~FakeMidi() = default;

std::vector<std::string> FakeMidi::input_ports() {
    return ports;
}

std::expected<std::unique_ptr<MidiConnection>, std::string> FakeMidi::connect(std::size_t index,
                                                                              MidiHandler handler) {
    if (connect_error) return std::unexpected(*connect_error);
    // With two ports, index 2 is refused before anything is registered.
    if (index >= ports.size())
        return std::unexpected("no MIDI input port " + std::to_string(index));
    auto entry = std::make_shared<Link::Entry>();
    entry->handler = std::move(handler);
    {
        std::lock_guard<std::mutex> hold(link_->mutex);
        link_->live.push_back(entry);
    }
    return std::make_unique<FakeConnection>(link_, std::move(entry), ports[index]);
}

std::size_t FakeMidi::send(std::span<const std::uint8_t> message) {
    // Handlers run from this copy, unlocked, so one may call back into the fake without deadlock.
    std::vector<std::shared_ptr<Link::Entry>> targets;
    {
        std::lock_guard<std::mutex> hold(link_->mutex);
        for (const auto& e : link_->live)
            if (e->delivering) targets.push_back(e);
    }
    for (const auto& e : targets)
        if (!e->handler(message)) e->delivering = false;
    // Counts a handler that just answered false: of two, one refusing, this send gives 2, the next
    // 1.
    return targets.size();
}

std::size_t FakeMidi::live_connections() const {
    std::lock_guard<std::mutex> hold(link_->mutex);
    // Stopped connections still count until dropped.
    return link_->live.size();
}

}  // namespace zunt::platform
