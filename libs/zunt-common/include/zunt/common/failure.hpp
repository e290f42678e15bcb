#pragma once
// Unrecoverable failures. A broken invariant is thrown as an `InvariantError`, which carries the
// file, line and column where it was detected. What happens with such a failure is the process's
// failure hook: the runtime installs its fatal report there (and the workstation wraps it with its
// crash log). On the script thread an uncaught failure ends the process after the hook; a worker
// thread that must not take the process down (the workstation's render thread) catches it, runs
// the hook with `report_thread_failure` and ends itself.

#include <atomic>
#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zunt {

class InvariantError : public std::logic_error {
  public:
    InvariantError(const std::string& message, std::source_location where)
        : std::logic_error(message), where_(where) {}
    const std::source_location& where() const noexcept { return where_; }

  private:
    std::source_location where_;
};

// Throws an InvariantError at the caller's location.
[[noreturn]] inline void invariant_failed(
    const std::string& message, std::source_location where = std::source_location::current()) {
    throw InvariantError(message, where);
}

struct FailureInfo {
    const char* file = "?";
    unsigned line = 0;
    unsigned column = 0;
    std::string_view message;  // empty when the failure carries no text
    bool has_message = false;
};

// Runs on the failing thread; never ends the process itself.
using FailureHook = void (*)(const FailureInfo&);

// The hook in place (none until the runtime installs its report).
FailureHook failure_hook() noexcept;
// Puts `hook` in place and returns the one it replaces.
FailureHook set_failure_hook(FailureHook hook) noexcept;

// What a caught failure tells: its location when it is an InvariantError, its text when it has one.
// `text` keeps the message alive.
FailureInfo failure_info(const std::exception_ptr& failure, std::string& text);

// Runs the hook for a failure caught on a thread that then ends.
void report_thread_failure(const std::exception_ptr& failure);

}  // namespace zunt
