// Gamepads in memory: every handle has its own queue, filled by the test through the fake.
#include "platform/gamepad/fake_gamepads.hpp"

#include <algorithm>
#include <deque>

#include "platform/gamepad/gamepad_state.hpp"

namespace zunt::platform {

// Kept alive jointly by the fake, its handles and its rumble effects, so a handle or effect may
// outlive the fake.
struct FakeGamepads::Shared {
    struct Pad {
        GamepadInfo info;
        // Decides only which gamepads a newly opened handle is told about; open handles learn of
        // changes through their queues.
        bool connected = false;
    };
    std::vector<Pad> pads;  // by id, ever connected
    // Weak, because each handle owns its queue: closing the handle is enough to end delivery to
    // it.
    std::vector<std::weak_ptr<std::deque<GamepadEvent>>> queues;
    std::vector<Rumble> rumbles;

    // Also finds disconnected gamepads. The pointer goes stale when connect() grows the vector, so
    // use it at once.
    const GamepadInfo* info(std::uint32_t id) const {
        return id < pads.size() ? &pads[id].info : nullptr;
    }
    void send(const GamepadEvent& e) {
        // Queues of closed handles are purged first, so that lock() below yields a live queue.
        std::erase_if(queues, [](const auto& q) { return q.expired(); });
        for (const auto& q : queues) q.lock()->push_back(e);
    }
};

namespace {

class FakeRumble final : public RumbleEffect {
  public:
    FakeRumble(std::shared_ptr<FakeGamepads::Shared> shared, std::size_t index)
        : shared_(std::move(shared)), index_(index) {}
    // The index stays valid because records are only ever appended.
    ~FakeRumble() override { shared_->rumbles[index_].stopped = true; }

  private:
    std::shared_ptr<FakeGamepads::Shared> shared_;
    std::size_t index_;
};

class FakeHandle final : public TrackingHandle {
  public:
    explicit FakeHandle(std::shared_ptr<FakeGamepads::Shared> shared)
        : shared_(std::move(shared)), queue_(std::make_shared<std::deque<GamepadEvent>>()) {
        // With gamepads 0, 1 and 2 and 1 disconnected, a new handle starts with Connected for 0
        // and 2. Earlier presses and moves are not replayed.
        for (const auto& p : shared_->pads)
            if (p.connected)
                queue_->push_back({GamepadEvent::Kind::Connected, p.info.id});
        shared_->queues.push_back(queue_);
    }

    std::optional<GamepadEvent> next_event() override {
        if (queue_->empty()) return std::nullopt;
        const GamepadEvent e = queue_->front();
        queue_->pop_front();
        const GamepadInfo* info = shared_->info(e.gamepad);
        states_.apply(e, info ? *info : GamepadInfo{});
        return e;
    }
    std::expected<std::unique_ptr<RumbleEffect>, std::string> rumble(
        std::uint32_t gamepad, const RumbleRequest& request) override {
        // Looks in the state built from events already taken, so a rumble is refused until the
        // handle has taken the gamepad's Connected event.
        const GamepadInfo* info = states_.find(gamepad);
        if (!info) return std::unexpected("no such gamepad");
        if (!info->force_feedback) return std::unexpected("no force feedback");
        shared_->rumbles.push_back({gamepad, request, false});
        return std::make_unique<FakeRumble>(shared_, shared_->rumbles.size() - 1);
    }

  private:
    std::shared_ptr<FakeGamepads::Shared> shared_;
    std::shared_ptr<std::deque<GamepadEvent>> queue_;
};

}  // namespace

FakeGamepads::FakeGamepads() : shared_(std::make_shared<Shared>()) {}
FakeGamepads::~FakeGamepads() = default;

std::uint32_t FakeGamepads::connect(std::string name, bool force_feedback, bool mapped) {
    // The id is the position in pads, whose entries stay after a disconnect, so ids are not
    // reused.
    const auto id = static_cast<std::uint32_t>(shared_->pads.size());
    shared_->pads.push_back({{id, std::move(name), force_feedback, mapped}, true});
    shared_->send({GamepadEvent::Kind::Connected, id});
    return id;
}

// The entry is kept so that reconnect() can bring the gamepad back under its name and id. An id
// that was never connected changes no entry, but the event is still sent.
void FakeGamepads::disconnect(std::uint32_t gamepad) {
    if (gamepad < shared_->pads.size()) shared_->pads[gamepad].connected = false;
    shared_->send({GamepadEvent::Kind::Disconnected, gamepad});
}

void FakeGamepads::reconnect(std::uint32_t gamepad) {
    if (gamepad < shared_->pads.size()) shared_->pads[gamepad].connected = true;
    shared_->send({GamepadEvent::Kind::Connected, gamepad});
}

void FakeGamepads::press(std::uint32_t gamepad, GamepadButton button) {
    shared_->send({GamepadEvent::Kind::ButtonPressed, gamepad, button, GamepadAxis::Unknown, 1});
}

void FakeGamepads::release(std::uint32_t gamepad, GamepadButton button) {
    shared_->send({GamepadEvent::Kind::ButtonReleased, gamepad, button, GamepadAxis::Unknown, 0});
}

// The value goes out as given, so tests pass it already scaled and with y growing upward.
void FakeGamepads::move(std::uint32_t gamepad, GamepadAxis axis, float value) {
    shared_->send(
        {GamepadEvent::Kind::AxisChanged, gamepad, GamepadButton::Unknown, axis, value});
}

// Leaves the connected flags alone: a Connected event sent this way reaches the open handles but
// is not repeated to later ones.
void FakeGamepads::send(const GamepadEvent& event) {
    shared_->send(event);
}

// Refers to the live list, so later rumbles and stops show through it; a reference to a single
// element may go stale when another rumble is added.
const std::vector<FakeGamepads::Rumble>& FakeGamepads::rumbles() const {
    return shared_->rumbles;
}

std::expected<std::unique_ptr<GamepadHandle>, std::string> FakeGamepads::open() {
    if (open_error) return std::unexpected(*open_error);
    return std::make_unique<FakeHandle>(shared_);
}

}  // namespace zunt::platform
