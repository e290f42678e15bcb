#pragma once
// The process around the interpreter: a known process state, the script folder beside the
// executable, the entry script, and the single exit for every reported failure.

#include <string_view>

namespace zunt {

// Before anything else: closed standard descriptors reopened on /dev/null, broken pipes turned
// into write errors, crash handlers installed, the main thread named "main".
void process_setup();

// Changes to the executable's folder, reads "zunt/main.zunt", switches on backtraces and runs
// the script. Returns the exit status 0; every failure ends in `fatal_exit` instead.
int start_up();

// Writes the message to "zididuroded.log" (as is) and to standard error (with a line feed),
// flushes standard output and exits with status 1.
[[noreturn]] void fatal_exit(std::string_view message);

}  // namespace zunt
