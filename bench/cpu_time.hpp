#pragma once
// CPU seconds of this thread and of the waited-for child processes: the machine may be shared,
// so goals that compare with a peer program compare CPU time rather than wall time.

#include <sys/resource.h>
#include <time.h>

namespace zunt::bench {

inline double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto secs = [](const timeval& v) {
        return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6;
    };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

}  // namespace zunt::bench
