#pragma once
// Last words of a crashing process. A stack overflow is reported by name of the thread that ran
// out ("thread '{name}' has overflowed its stack") instead of dying silently, other memory faults
// get a one-line report, and an uncaught exception (a broken invariant) prints its text and, when
// ZUNT_BACKTRACE is "1", a backtrace. Every path ends in abort().

namespace zunt {

// Installs the fault and terminate handlers for the process. Call once, early, on the main thread.
void install_crash_handlers();

// Gives the calling thread its name (at most 15 bytes are kept) and the alternate signal stack
// on which its stack overflow can still be reported. Threads that skip this still crash, but an
// overflow on them is reported as a plain fault.
void register_thread(const char* name);

}  // namespace zunt
