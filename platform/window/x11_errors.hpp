#pragma once
// X protocol errors arrive asynchronously, and the library's default handler ends the process.
// The window installs a handler that only counts them, and a trap brackets the few requests whose
// failure is expected (attaching a shared-memory segment to a remote server).

#include "platform/window/x11_api.hpp"

namespace zunt::platform::x11 {

// Installs the counting handler once per process.
void install_error_handler(const Api& api);
// Protocol errors seen so far in this process.
unsigned long error_count();

class ErrorTrap {
  public:
    ErrorTrap(const Api& api, Display* display) : api_(api), display_(display) {
        api_.sync(display_, 0);  // errors of earlier requests are not this trap's
        before_ = error_count();
    }
    // Waits for the server to answer everything sent since the trap was set.
    bool ok() {
        api_.sync(display_, 0);
        return error_count() == before_;
    }

  private:
    const Api& api_;
    Display* display_;
    unsigned long before_ = 0;
};

}  // namespace zunt::platform::x11
