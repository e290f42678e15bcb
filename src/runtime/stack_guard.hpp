#pragma once
// Deep script recursion must end in a "stack overflow" error, not a crash. Rather than guess how
// many native frames one script call costs, the evaluator compares the stack pointer with the
// current thread's stack bounds and stops with a margin left for builtins and unwinding.

#include <cstddef>
#include <cstdint>

namespace zunt {

// The lowest address the current thread's stack may reach, a margin above its end kept for
// builtins, messages and value release; 0 until the thread first asks. Constant-initialised, so
// reading it needs no initialisation check.
extern constinit thread_local std::uintptr_t stack_limit;
bool stack_exhausted_slow() noexcept;

// Where the current thread's stack has got to.
[[gnu::always_inline]] inline std::uintptr_t stack_position() noexcept {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer may keep locals on a stack of its own, to catch their use after the
    // function returns; the frame address is always on the thread's stack.
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#else
    char here;
    return reinterpret_cast<std::uintptr_t>(&here);
#endif
}

// True when the current thread has used its stack up to the safety margin.
inline bool stack_exhausted() noexcept {
    if (stack_limit == 0) [[unlikely]]
        return stack_exhausted_slow();
    return stack_position() < stack_limit;
}

// True when less than `bytes` of stack are left above the limit, or the limit is passed: for work
// whose depth the script does not control call by call (compiling nested closures).
inline bool stack_room_below(std::size_t bytes) noexcept {
    if (stack_limit == 0) [[unlikely]]
        stack_exhausted_slow();
    return stack_position() < stack_limit + bytes;
}

}  // namespace zunt
