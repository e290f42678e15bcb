#pragma once
// A builtin's hold of the engine lock, and the recorder that tests and benchmarks install to see
// those holds: how many there were and how long the longest lasted. The render thread waits on
// the same lock for every block, so a builtin gathers what it needs under a short hold and does
// its work outside; the recorder is how that promise is checked. With no recorder installed (the
// program never installs one) a hold costs one pointer load more than a plain lock.

#include <chrono>
#include <cstdint>

#include "zunt/daw/engine.hpp"

namespace zunt::daw {

struct LockHoldRecord {
    std::uint64_t holds = 0;              // holds ended while the recorder was installed
    std::chrono::nanoseconds longest{0};  // the longest of them
};

// Installs the recorder (null removes it). Holds are recorded on the thread that runs the
// builtins; the record is read there too, once the builtins have returned.
void record_engine_holds(LockHoldRecord* record);

// Locks the engine for its scope, like std::lock_guard, and times the hold for the recorder.
class EngineHold {
  public:
    explicit EngineHold(DawEngine& engine);
    ~EngineHold();
    EngineHold(const EngineHold&) = delete;
    EngineHold& operator=(const EngineHold&) = delete;

  private:
    DawEngine& engine_;
    LockHoldRecord* record_;                         // the recorder when the hold began
    std::chrono::steady_clock::time_point since_{};  // when the lock was taken, if recorded
};

}  // namespace zunt::daw
