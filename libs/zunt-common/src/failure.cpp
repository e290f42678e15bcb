// The process's failure hook and the reading of a caught failure.
#include "zunt/common/failure.hpp"

namespace zunt {
namespace {
std::atomic<FailureHook> g_hook{nullptr};
}  // namespace

FailureHook failure_hook() noexcept {
    return g_hook.load(std::memory_order_acquire);
}

// Hands back the hook that was set before, so a caller can restore it later.
FailureHook set_failure_hook(FailureHook hook) noexcept {
    return g_hook.exchange(hook, std::memory_order_acq_rel);
}

FailureInfo failure_info(const std::exception_ptr& failure, std::string& text) {
    FailureInfo info;
    // An empty pointer cannot be rethrown; the caller gets default info and `text` is left as it
    // was.
    if (!failure) return info;
    try {
        std::rethrow_exception(failure);
    } catch (const InvariantError& e) {
        info.file = e.where().file_name();
        info.line = e.where().line();
        info.column = e.where().column();
        text = e.what();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        // A thrown value outside these types carries no text, so `has_message` ends up false.
        text.clear();
    }
    info.message = text;
    info.has_message = !text.empty();
    return info;
}

void report_thread_failure(const std::exception_ptr& failure) {
    std::string text;
    const FailureInfo info = failure_info(failure, text);
    // The hook is loaded once, so a swap to null on another thread cannot fall between the test
    // and the call.
    if (FailureHook hook = failure_hook()) hook(info);
}

}  // namespace zunt
