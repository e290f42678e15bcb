// The in-memory test window: records frames, plays back one scripted batch per update.
#include "platform/window/fake_window.hpp"

namespace zunt::platform {

namespace {

// Merges several lambdas into one visitor by inheriting their call operators, so `std::visit`
// picks the one that matches the event's type. An event type added to the variant without a lambda
// here does not compile.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};

}  // namespace

std::expected<void, std::string> FakeWindow::update(std::span<const std::uint32_t> pixels,
                                                    std::size_t width, std::size_t height) {
    // Comes before anything is recorded or taken from the queue, so the pending batch is still
    // there for the next update. The reset makes the failure happen once.
    if (fail_) {
        std::string message = std::move(*fail_);
        fail_.reset();
        return std::unexpected(std::move(message));
    }
    frames_.push_back({std::vector<std::uint32_t>(pixels.begin(), pixels.end()), width, height});
    // Must run before the batch is applied, and also when there is none, or the last update's
    // presses, typed keys and wheel movement would show again.
    input_.begin_update();
    if (batches_.empty()) return {};
    for (const fake::Event& e : batches_.front()) {
        std::visit(Overload{
                       [&](const fake::Key& k) { input_.on_key(k.code, k.down, k.repeat); },
                       [&](const fake::Button& b) { input_.on_button(b.button, b.down); },
                       [&](const fake::Wheel& w) { input_.on_wheel(w.dx, w.dy); },
                       [&](const fake::Pointer& p) { input_.on_pointer(p.x, p.y); },
                       [&](const fake::Focus& f) { input_.on_focus(f.focused); },
                       [&](const fake::Close&) { input_.on_close(); },
                       [&](const fake::Resize& r) { width_ = r.width, height_ = r.height; },
                   },
                   e);
    }
    batches_.pop_front();
    return {};
}

}  // namespace zunt::platform
