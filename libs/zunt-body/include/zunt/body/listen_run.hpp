#pragma once
// Public interface: a listening run on the body state, from its start on the current mesh to the
// WAV file, band spectrum and notes it leaves.
//
// `listen_begin` builds the run from the mesh and the listening parameters (see listen.hpp) and
// replaces the former one only when it succeeds; the run then keeps no tie to the mesh, so later
// mesh changes and simulation runs leave it alone. `listen_step` advances it in chunks of at most
// 32 steps, reading the clock only between chunks. `listen_finish` may be called at any point
// and any number of times: it reads what the ears have recorded so far, writes the file first and
// only after a good write replaces the state's bands and notes.

#include <cstdint>
#include <string>
#include <utility>

#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// Starts a listening run on the state's mesh; returns its length in steps. Fails as
// `listen_plan` does, leaving the former run as it was.
Result<std::uint64_t> listen_begin(BodyState& st);

// Runs chunks of at most 32 steps, at least one while steps remain, until the end or until
// `budget_ms` of wall-clock time has passed (a NaN budget counts as 0). Returns (steps done,
// total), (0, 0) without a run.
std::pair<std::uint64_t, std::uint64_t> listen_step(BodyState& st, float budget_ms);

// True when a run exists and has reached its length.
bool listen_done(const BodyState& st);

// Writes the run's signature to `path` as a 16-bit stereo WAV at the listening rate, then stores
// its 48 bands and its notes. The message reads "{seconds} s signature → {path}"; failures read
// "start listening first", "signature has not run" or the writer's file error.
Result<std::string> listen_finish(BodyState& st, const std::string& path);

}  // namespace zunt::body
