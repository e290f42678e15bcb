#pragma once
// Deep script recursion must end in a "stack overflow" error, not a crash. Rather than guess how
// many native frames one script call costs, the evaluator compares the stack pointer with the
// current thread's stack bounds and stops with a margin left for builtins and unwinding.

namespace zunt {

// True when the current thread has used its stack up to the safety margin.
bool stack_exhausted() noexcept;

}  // namespace zunt
