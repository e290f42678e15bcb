#pragma once
// Thread names kept whole. The kernel keeps only 15 bytes of a thread's name ("zunt-audio-render"
// would read "zunt-audio-rend" in a debugger), so the whole name also stays in a per-thread buffer
// that reports and the crash log read, even from a signal handler (no allocation, no locking).

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace zunt {

inline constexpr std::size_t kThreadNameMax = 63;

namespace detail {
inline thread_local char t_thread_name[kThreadNameMax + 1] = {};
}

// Names the calling thread: whole for `thread_name`, its first 15 bytes for the kernel.
inline void set_thread_name(std::string_view name) {
    const std::size_t n = std::min(name.size(), kThreadNameMax);
    std::copy_n(name.data(), n, detail::t_thread_name);
    detail::t_thread_name[n] = '\0';
    char kernel[16] = {};
    std::copy_n(name.data(), std::min<std::size_t>(n, 15), kernel);
    pthread_setname_np(pthread_self(), kernel);
}

// The name given with `set_thread_name`; empty when the thread has none.
inline const char* thread_name() noexcept {
    return detail::t_thread_name;
}

}  // namespace zunt
