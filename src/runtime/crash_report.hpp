#pragma once
// Last words of a crashing process. A stack overflow is reported by name of the thread that ran
// out ("thread '{name}' has overflowed its stack") instead of dying silently, other memory faults
// get a one-line report, and an uncaught exception (a broken invariant) goes to the process's
// failure hook, which is this report unless someone wrapped it: its text and, when ZUNT_BACKTRACE
// is "1", a backtrace. Every path ends in abort().

#include <cstdint>

namespace zunt {

// Told of a memory fault inside the signal handler, before the report: only async-signal-safe work
// is allowed there. `what` is "SIGSEGV", "SIGBUS" or "stack overflow".
using FaultLogger = void (*)(const char* what, std::uintptr_t address);
void set_fault_logger(FaultLogger logger);

// Installs the fault and terminate handlers for the process. Call once, early, on the main thread.
void install_crash_handlers();

// Gives the calling thread its name (whole for reports; the kernel keeps 15 bytes) and the alternate signal stack
// on which its stack overflow can still be reported. Threads that skip this still crash, but an
// overflow on them is reported as a plain fault.
void register_thread(const char* name);

}  // namespace zunt
