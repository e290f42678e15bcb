// Gamepads on Linux: libudev finds the input devices and follows hot-plug, libevdev reads each
// device's events with its axis ranges, and rumbles are the kernel's force-feedback effects.
//
// A device counts as a gamepad when it reports a stick (ABS_X) and a gamepad or joystick button;
// it is mapped when it has the kernel's standard gamepad layout (BTN_GAMEPAD, that is BTN_SOUTH).
// The hat switch of the d-pad is reported as the four d-pad buttons as well as its two axes.
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <string_view>

#include "platform/gamepad/gamepad.hpp"
#include "platform/gamepad/gamepad_state.hpp"

namespace zunt::platform {

namespace {

using Kind = GamepadEvent::Kind;

// An open device node, shared with the rumble effects playing on it.
struct DeviceFd {
    // Stays -1 when opening fails, and the destructor then has nothing to close.
    int fd = -1;
    // True only when the node opened for reading and writing; add() requires it before it reports
    // force feedback, because playing an effect means writing to the node.
    bool writable = false;
    ~DeviceFd() {
        if (fd >= 0) ::close(fd);
    }
};

// Codes outside this table become Unknown, which translate() still reports as button events.
GamepadButton mapped_button(unsigned code) {
    switch (code) {
        case BTN_SOUTH: return GamepadButton::South;
        case BTN_EAST: return GamepadButton::East;
        case BTN_WEST: return GamepadButton::West;
        case BTN_NORTH: return GamepadButton::North;
        case BTN_C: return GamepadButton::C;
        case BTN_Z: return GamepadButton::Z;
        case BTN_TL: return GamepadButton::LeftShoulder;
        case BTN_TR: return GamepadButton::RightShoulder;
        case BTN_TL2: return GamepadButton::LeftTrigger;
        case BTN_TR2: return GamepadButton::RightTrigger;
        case BTN_SELECT: return GamepadButton::Select;
        case BTN_START: return GamepadButton::Start;
        case BTN_MODE: return GamepadButton::Mode;
        case BTN_THUMBL: return GamepadButton::LeftStick;
        case BTN_THUMBR: return GamepadButton::RightStick;
        case BTN_DPAD_UP: return GamepadButton::DpadUp;
        case BTN_DPAD_DOWN: return GamepadButton::DpadDown;
        case BTN_DPAD_LEFT: return GamepadButton::DpadLeft;
        case BTN_DPAD_RIGHT: return GamepadButton::DpadRight;
        default: return GamepadButton::Unknown;
    }
}

// Unlike unknown buttons, axes that come back Unknown are dropped by translate().
GamepadAxis axis_of(unsigned code) {
    switch (code) {
        case ABS_X: return GamepadAxis::LeftX;
        case ABS_Y: return GamepadAxis::LeftY;
        case ABS_Z: return GamepadAxis::LeftZ;
        case ABS_RX: return GamepadAxis::RightX;
        case ABS_RY: return GamepadAxis::RightY;
        case ABS_RZ: return GamepadAxis::RightZ;
        case ABS_HAT0X: return GamepadAxis::DpadX;
        case ABS_HAT0Y: return GamepadAxis::DpadY;
        default: return GamepadAxis::Unknown;
    }
}

// A stick value from the device's range to -1..1 (0 inside the flat range around the centre), or
// a trigger's from its range to 0..1 (0 within the flat range of its rest).
float scaled(const input_absinfo& r, int value, bool trigger) {
    // The subtraction is done in double because the ends of an extreme range could overflow an
    // int. An empty or inverted range gives 0 instead of a division by zero.
    const double span = double(r.maximum) - double(r.minimum);
    if (span <= 0) return 0.0f;
    if (trigger) {
        // A trigger rests at its minimum, so the flat range is measured from there and not from
        // the centre. With a range of 0 to 255 and flat 0, 128 gives about 0.5.
        if (double(value) - r.minimum <= r.flat) return 0.0f;
        return float(std::clamp((double(value) - r.minimum) / span, 0.0, 1.0));
    }
    // With a range of 0 to 255 the centre is 127.5. If flat is 15, 142 is 14.5 away and gives 0,
    // while 143 is 15.5 away and gives 286 / 255 - 1, about 0.12: values beyond the flat range are
    // not stretched to start from 0.
    const double centre = (double(r.maximum) + double(r.minimum)) / 2;
    if (std::abs(double(value) - centre) <= r.flat) return 0.0f;
    return float(std::clamp((double(value) - r.minimum) * 2 / span - 1, -1.0, 1.0));
}

// Owns one effect slot in the kernel. Sharing the DeviceFd keeps the descriptor open for the
// destructor even if the handle has already dropped the device, so the number cannot have been
// closed and reused for another file.
class EvdevRumble final : public RumbleEffect {
  public:
    EvdevRumble(std::shared_ptr<DeviceFd> device, int id) : device_(std::move(device)), id_(id) {}
    ~EvdevRumble() override {
        // An effect of no ticks has no slot, so there is nothing to stop or remove.
        if (id_ < 0) return;
        // Writing value 0 for the effect's id stops it, and EVIOCRMFF then frees its slot. Both
        // results are ignored, since the device may be unplugged by now.
        input_event stop{};
        stop.type = EV_FF;
        stop.code = static_cast<std::uint16_t>(id_);
        stop.value = 0;
        (void)!::write(device_->fd, &stop, sizeof stop);
        ::ioctl(device_->fd, EVIOCRMFF, id_);
    }

  private:
    std::shared_ptr<DeviceFd> device_;
    int id_;  // -1: nothing was uploaded
};

// Held by unique_ptr, so its address stays the same while devices_ grows or shrinks. The
// destructor frees only the libevdev state; the descriptor is closed by the last owner of fd,
// which may be a rumble.
struct Device {
    std::uint32_t id = 0;
    std::string devnode;
    std::string syspath;
    std::shared_ptr<DeviceFd> fd;
    libevdev* dev = nullptr;
    GamepadInfo info;
    bool analog_left = false, analog_right = false;  // ABS_Z / ABS_RZ carry the triggers
    // Last direction of each hat axis as -1, 0 or 1, kept so that hat() knows which button to
    // release.
    int hat_x = 0, hat_y = 0;
    ~Device() {
        if (dev) libevdev_free(dev);
    }
};

// Devices feed raw events through read() and translate() into pending_, and next_event() hands
// them out one at a time. The state behind held() and axis() changes when an event is taken, not
// when it is queued.
class EvdevHandle final : public TrackingHandle {
  public:
    // Takes over the caller's references to both udev objects, which the destructor gives back.
    // The scan queues a Connected event for each gamepad already present.
    EvdevHandle(udev* u, udev_monitor* monitor) : udev_(u), monitor_(monitor) { scan(); }
    ~EvdevHandle() override {
        devices_.clear();
        if (monitor_) udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }

    std::optional<GamepadEvent> next_event() override {
        // Devices are read again only once the queue is empty, so events leave in the order they
        // were queued.
        if (pending_.empty()) refill();
        if (pending_.empty()) return std::nullopt;
        const GamepadEvent e = pending_.front();
        pending_.pop_front();
        states_.apply(e, e.gamepad < infos_.size() ? infos_[e.gamepad] : GamepadInfo{});
        return e;
    }

    std::expected<std::unique_ptr<RumbleEffect>, std::string> rumble(
        std::uint32_t gamepad, const RumbleRequest& request) override {
        // Searches the open devices and not the taken events, so a gamepad whose Connected event
        // is still queued can already rumble.
        Device* d = find(gamepad);
        if (!d) return std::unexpected("no such gamepad");
        if (!d->info.force_feedback) return std::unexpected("no force feedback");
        // The kernel plays an effect of length 0 for ever: a rumble of no ticks plays nothing.
        if (request.ticks == 0) return std::make_unique<EvdevRumble>(d->fd, -1);
        ff_effect effect{};
        effect.type = FF_RUMBLE;
        // An id of -1 asks the kernel for a new slot; EVIOCSFF writes the chosen id back into the
        // struct, and it is used below to play and later remove the effect.
        effect.id = -1;
        effect.u.rumble.strong_magnitude = request.strong;
        effect.u.rumble.weak_magnitude = request.weak;
        // Ticks become milliseconds, so 4 ticks give 200. The product is taken in 64 bits because
        // a large tick count would wrap in 32 bits and come out short.
        effect.replay.length =
            static_cast<std::uint16_t>(std::min<std::uint64_t>(
                std::uint64_t(request.ticks) * kRumbleTickMs, 0xFFFF));
        if (::ioctl(d->fd->fd, EVIOCSFF, &effect) < 0)
            return std::unexpected(std::string("cannot upload the rumble: ") + std::strerror(errno));
        // The owner exists before the play request, so if that write fails, returning destroys it
        // and the uploaded effect is removed from the device.
        auto played = std::make_unique<EvdevRumble>(d->fd, effect.id);
        input_event play{};
        play.type = EV_FF;
        play.code = static_cast<std::uint16_t>(effect.id);
        play.value = 1;
        if (::write(d->fd->fd, &play, sizeof play) != static_cast<ssize_t>(sizeof play))
            return std::unexpected(std::string("cannot play the rumble: ") + std::strerror(errno));
        return played;
    }

  private:
    Device* find(std::uint32_t id) {
        for (auto& d : devices_)
            if (d->id == id) return d.get();
        return nullptr;
    }

    // Every input device node present now.
    void scan() {
        udev_enumerate* e = udev_enumerate_new(udev_);
        if (!e) return;
        udev_enumerate_add_match_subsystem(e, "input");
        udev_enumerate_scan_devices(e);
        for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it;
             it = udev_list_entry_get_next(it)) {
            // Null when the device vanished between the enumeration and this call.
            udev_device* dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(it));
            if (!dev) continue;
            add(dev);
            udev_device_unref(dev);
        }
        udev_enumerate_unref(e);
    }

    // Both the first scan and hot-plug news come through here. Anything that is not a usable
    // gamepad is left by an early return, with nothing queued and its descriptor closed by the
    // local owner.
    void add(udev_device* dev) {
        const char* node = udev_device_get_devnode(dev);
        const char* sysname = udev_device_get_sysname(dev);
        // The input subsystem also lists parent devices without a node and other interfaces such
        // as js0; libevdev reads only the event nodes.
        if (!node || !sysname || std::string_view(sysname).substr(0, 5) != "event") return;
        // The monitor starts before the scan, so a device plugged in between can be reported by
        // both; the second report ends here.
        for (const auto& d : devices_)
            if (d->devnode == node) return;
        auto fd = std::make_shared<DeviceFd>();
        // Writing is needed only for force feedback, so a node that refuses it is opened again for
        // reading alone. O_NONBLOCK lets read() end with -EAGAIN when no events are waiting.
        fd->fd = ::open(node, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        fd->writable = fd->fd >= 0;
        if (fd->fd < 0) fd->fd = ::open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd->fd < 0) return;
        auto d = std::make_unique<Device>();
        if (libevdev_new_from_fd(fd->fd, &d->dev) < 0) {
            // Keeps the destructor of Device from freeing a pointer that was not successfully set
            // up.
            d->dev = nullptr;
            return;
        }
        libevdev* ev = d->dev;
        const bool stick = libevdev_has_event_code(ev, EV_ABS, ABS_X);
        const bool buttons = libevdev_has_event_code(ev, EV_KEY, BTN_GAMEPAD) ||
                             libevdev_has_event_code(ev, EV_KEY, BTN_JOYSTICK);
        if (!stick || !buttons) return;
        d->devnode = node;
        d->syspath = udev_device_get_syspath(dev);
        d->fd = std::move(fd);
        d->info.name = libevdev_get_name(ev) ? libevdev_get_name(ev) : "";
        d->info.mapped = libevdev_has_event_code(ev, EV_KEY, BTN_GAMEPAD);
        d->info.force_feedback = d->fd->writable && libevdev_has_event_code(ev, EV_FF, FF_RUMBLE);
        d->analog_left = libevdev_has_event_code(ev, EV_ABS, ABS_Z);
        d->analog_right = libevdev_has_event_code(ev, EV_ABS, ABS_RZ);
        // Takes the smallest free id: with 0 and 2 in use, the new gamepad becomes 1.
        std::uint32_t id = 0;
        while (find(id)) ++id;
        d->id = id;
        d->info.id = id;
        // infos_ is not shortened when a gamepad leaves, so its queued events, Disconnected
        // included, still find an entry.
        if (infos_.size() <= id) infos_.resize(id + 1);
        infos_[id] = d->info;
        pending_.push_back({Kind::Connected, id});
        devices_.push_back(std::move(d));
    }

    void remove(std::size_t index) {
        // The id must be read before the erase destroys the device. Queuing here also puts
        // Disconnected ahead of the Connected event of any later device that reuses the id.
        pending_.push_back({Kind::Disconnected, devices_[index]->id});
        devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    void refill() {
        // Hot-plug news is asked for at most every 50 ms: the ask is a system call, and a frame's
        // poll with nothing waiting stays cheap. A device that goes away is noticed at once, by
        // its own read failing.
        const auto now = std::chrono::steady_clock::now();
        if (monitor_ && now >= next_hotplug_check_) {
            next_hotplug_check_ = now + std::chrono::milliseconds(50);
            // Takes all waiting news until the monitor returns null; each device comes with a
            // reference that must be released at the end of the pass.
            while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
                const char* action = udev_device_get_action(dev);
                const char* node = udev_device_get_devnode(dev);
                if (action && std::string_view(action) == "add") {
                    add(dev);
                } else if (action && node && std::string_view(action) == "remove") {
                    for (std::size_t i = 0; i < devices_.size(); ++i)
                        if (devices_[i]->devnode == node) {
                            // The search must stop after this, as the erase shifts the remaining
                            // indices; add() lets each node in only once, so there is no second
                            // match.
                            remove(i);
                            break;
                        }
                }
                udev_device_unref(dev);
            }
        }
        // The index moves on only when the device stays, because removing one shifts the next into
        // the same position.
        for (std::size_t i = 0; i < devices_.size();) {
            if (read(*devices_[i]))
                ++i;
            else
                remove(i);
        }
    }

    // Takes the device's events; false when the device is gone.
    bool read(Device& d) {
        unsigned flag = LIBEVDEV_READ_FLAG_NORMAL;
        for (;;) {
            input_event ev;
            const int rc = libevdev_next_event(d.dev, flag, &ev);
            // The kernel's buffer overflowed. The first such result carries a SYN_DROPPED event,
            // which translate() ignores; the following calls in sync mode return one event for
            // each button or axis that differs from the last known state.
            if (rc == LIBEVDEV_READ_STATUS_SYNC) {
                flag = LIBEVDEV_READ_FLAG_SYNC;  // replay the state the dropped events changed
                translate(d, ev);
                continue;
            }
            if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
                translate(d, ev);
                continue;
            }
            // In sync mode -EAGAIN means only that the replay is complete, so reading goes on in
            // normal mode for events that arrived since.
            if (rc == -EAGAIN && flag == LIBEVDEV_READ_FLAG_SYNC) {
                flag = LIBEVDEV_READ_FLAG_NORMAL;
                continue;
            }
            // Nothing waiting or an interrupted call leaves the device in place until the next
            // refill; another error, such as -ENODEV after unplugging, makes refill() remove it.
            return rc == -EAGAIN || rc == -EINTR;
        }
    }

    void button(Device& d, GamepadButton b, int value) {
        // The kernel sends 0 for a release, 1 for a press and 2 for an automatic repeat; a repeat
        // carries the value 1 because the button is still down.
        const Kind kind = value == 0   ? Kind::ButtonReleased
                          : value == 2 ? Kind::ButtonRepeated
                                       : Kind::ButtonPressed;
        pending_.push_back({kind, d.id, b, GamepadAxis::Unknown, value == 0 ? 0.0f : 1.0f});
    }

    // The d-pad's hat as buttons: releases the old direction's button, presses the new one's.
    void hat(Device& d, int& was, int now, GamepadButton minus, GamepadButton plus) {
        // Without this check, a repeated report of the same direction would press the button
        // twice. Going straight from -1 to 1 releases minus first and then presses plus.
        if (was == now) return;
        if (was != 0) button(d, was < 0 ? minus : plus, 0);
        if (now != 0) button(d, now < 0 ? minus : plus, 1);
        was = now;
    }

    void translate(Device& d, const input_event& ev) {
        if (ev.type == EV_KEY) {
            // Without the standard layout the codes do not tell a button's place, so a plain
            // joystick's buttons are all reported as Unknown.
            const GamepadButton b = d.info.mapped ? mapped_button(ev.code) : GamepadButton::Unknown;
            button(d, b, ev.value);
            // A digital second trigger also gives its travel when no axis does.
            const bool left = b == GamepadButton::LeftTrigger && !d.analog_left;
            const bool right = b == GamepadButton::RightTrigger && !d.analog_right;
            // A repeat is left out because the travel has not changed. When ABS_Z or ABS_RZ
            // exists, the travel comes as an AxisChanged event instead.
            if ((left || right) && ev.value != 2)
                pending_.push_back({Kind::ButtonChanged, d.id, b, GamepadAxis::Unknown,
                                    ev.value ? 1.0f : 0.0f});
            return;
        }
        if (ev.type != EV_ABS) return;
        const GamepadAxis axis = axis_of(ev.code);
        if (axis == GamepadAxis::Unknown) return;
        if (axis == GamepadAxis::DpadX || axis == GamepadAxis::DpadY) {
            // Only the sign of the hat counts, so any positive value is 1.
            const int dir = ev.value < 0 ? -1 : ev.value > 0 ? 1 : 0;
            if (axis == GamepadAxis::DpadX)
                hat(d, d.hat_x, dir, GamepadButton::DpadLeft, GamepadButton::DpadRight);
            else
                hat(d, d.hat_y, dir, GamepadButton::DpadUp, GamepadButton::DpadDown);
            // Follows the button events of the same move. The kernel's hat y is negative for up,
            // so dir is negated to make up 1; negating the int also avoids a float -0.
            pending_.push_back({Kind::AxisChanged, d.id, GamepadButton::Unknown, axis,
                                float(axis == GamepadAxis::DpadY ? -dir : dir)});
            return;
        }
        const input_absinfo* range = libevdev_get_abs_info(d.dev, ev.code);
        if (!range) return;
        // ABS_Z and ABS_RZ are treated as triggers on every device, mapped or not.
        const bool trigger = axis == GamepadAxis::LeftZ || axis == GamepadAxis::RightZ;
        float v = scaled(*range, ev.value, trigger);
        // The device's y grows downward; ours grows upward.
        if (axis == GamepadAxis::LeftY || axis == GamepadAxis::RightY) v = v == 0.0f ? 0.0f : -v;
        pending_.push_back({Kind::AxisChanged, d.id, GamepadButton::Unknown, axis, v});
    }

    udev* udev_;
    udev_monitor* monitor_;  // null when hot-plug cannot be followed
    // Starts at the clock's epoch, so the first refill already asks the monitor.
    std::chrono::steady_clock::time_point next_hotplug_check_{};
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<GamepadInfo> infos_;  // by id, the latest device under each id
    std::deque<GamepadEvent> pending_;
};

class EvdevLibrary final : public GamepadLibrary {
  public:
    std::expected<std::unique_ptr<GamepadHandle>, std::string> open() override {
        udev* u = udev_new();
        if (!u) return std::unexpected("cannot start udev");
        // The "udev" source reports a device after the udev daemon has processed its rules, when
        // its node and permissions are in place.
        udev_monitor* monitor = udev_monitor_new_from_netlink(u, "udev");
        if (monitor && (udev_monitor_filter_add_match_subsystem_devtype(monitor, "input",
                                                                        nullptr) < 0 ||
                        udev_monitor_enable_receiving(monitor) < 0)) {
            // Losing the monitor is not fatal: the handle still serves the gamepads found by its
            // scan and notices unplugged ones when reading fails.
            udev_monitor_unref(monitor);
            monitor = nullptr;
        }
        if (monitor) {
            // The loop in refill() calls the monitor until it has nothing left, so the socket must
            // not block there.
            const int fd = udev_monitor_get_fd(monitor);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        return std::make_unique<EvdevHandle>(u, monitor);
    }
};

}  // namespace

// Created on first use and shared by all callers; it holds no state, as each open() makes its own
// udev context.
GamepadLibrary& evdev_gamepads() {
    static EvdevLibrary library;
    return library;
}

}  // namespace zunt::platform
