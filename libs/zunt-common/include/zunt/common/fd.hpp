#pragma once
// An owned file descriptor, closed when it goes out of scope, for the code that talks to the
// system's file calls directly.

#include <unistd.h>

namespace zunt {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Gives up the descriptor without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_;
};

}  // namespace zunt
