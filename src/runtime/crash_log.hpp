#pragma once
// The workstation's crash log. Once installed, every unrecoverable failure of any thread appends
// one record to "zididuroded_crash.log" in the working directory before the usual report prints:
//
//   [<seconds since the epoch>] panic in thread '<name>': panicked at <file>:<line>:<column>:
//   <message>
//   <backtrace, one frame a line>
//   <empty line>
//
// A memory fault writes its record from the signal handler, with async-signal-safe calls only.
// Each record is one append, so failing threads never interleave. A log that cannot be opened or
// written is passed over in silence.

#include <string>

#include "zunt/common/failure.hpp"

namespace zunt {

inline constexpr const char* kCrashLogName = "zididuroded_crash.log";

// Wraps the process's failure hook with the log, once per process; later calls do nothing.
void crash_log_install();

// The record of a failure (the backtrace text given), as the log holds it.
std::string crash_log_record(long long seconds, const char* thread, const FailureInfo& info,
                             const std::string& backtrace);

}  // namespace zunt
