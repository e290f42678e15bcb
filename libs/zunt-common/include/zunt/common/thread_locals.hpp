#pragma once
// The thread-local data of libraries loaded at run time, made ready in the calling thread. glibc
// gives a thread the thread-local block of such a library (libssh, bound lazily, and what it loads)
// only when the thread first touches it, and when that allocation fails it ends the process
// ("cannot allocate memory for thread-local data"); a thread cannot ask for it in a way that can
// fail. The thread kit calls this in every new thread before its body runs: the blocks are
// allocated while nothing else in the thread can need memory, and a thread that cannot have them
// fails to start, as one without a stack does.
//
// Each block is first allocated by us, freed and then made by glibc: the same size from the same
// thread is served from the thread's own cache of freed blocks, so glibc's own allocation cannot
// fail once ours has succeeded.

namespace zunt {

// True when every loaded library's thread-local block exists in this thread; false, with nothing
// allocated by glibc, when memory for them could not be had.
bool prepare_thread_locals() noexcept;

}  // namespace zunt
