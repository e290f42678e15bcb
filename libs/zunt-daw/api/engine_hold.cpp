/*
 * Times a hold from just after the lock is taken until just before its release, and adds it to the
 * record that was installed when the hold began, which must therefore outlive the hold.
 */
#include "engine_hold.hpp"

#include <algorithm>
#include <atomic>

namespace zunt::daw {
namespace {

std::atomic<LockHoldRecord*> installed_hold_record{nullptr};

}  // namespace

void record_engine_holds(LockHoldRecord* record) {
    installed_hold_record.store(record, std::memory_order_release);
}

EngineHold::EngineHold(DawEngine& engine)
    : engine_(engine), record_(installed_hold_record.load(std::memory_order_acquire)) {
    engine_.lock.lock();
    if (record_) since_ = std::chrono::steady_clock::now();
}

EngineHold::~EngineHold() {
    // The clock is read before unlocking and the record updated after, so the bookkeeping does not
    // lengthen the hold.
    const auto until = record_ ? std::chrono::steady_clock::now() : since_;
    engine_.lock.unlock();
    if (!record_) return;
    ++record_->holds;
    record_->longest = std::max(
        record_->longest, std::chrono::duration_cast<std::chrono::nanoseconds>(until - since_));
}

}  // namespace zunt::daw
