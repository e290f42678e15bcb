/*
 * Keeps a total and a per-address count in step under one mutex, which also guards the refusal
 * times. An admitted connection gets a ticket that later gives its place back. Pacing refusals
 * leaves the counts alone.
 */
#include "startups.hpp"

#include <algorithm>
#include <iterator>

namespace zunt::ssh {

namespace {

// Addresses whose refusal times are kept; past this, those already over are forgotten.
constexpr std::size_t kPacedSources = 1024;

}  // namespace

void Startups::Ticket::release() {
    // Clearing the flag first lets the destructor run after an earlier release without counting
    // down twice.
    if (std::exchange(held_, false)) owner_->release(source_);
}

Startups::Clock::time_point Startups::Ticket::reject_time(std::chrono::milliseconds delay) const {
    return owner_->reject_time(source_, delay);
}

std::optional<Startups::Ticket> Startups::admit(const std::string& source,
                                                const StartupLimits& limits) {
    std::lock_guard guard(lock_);
    std::size_t& mine = per_source_[source];
    bool refuse = mine >= limits.per_source || total_ >= limits.full;
    if (!refuse && total_ >= limits.begin) {
        // From `rate` percent at `begin` up to all at `full`.
        const std::size_t span = limits.full - limits.begin;
        // The span cannot be zero here, as begin <= total_ < full. With the defaults and 55 held:
        // 30 + 70 * 45 / 90 = 65 percent.
        const unsigned percent = static_cast<unsigned>(
            limits.rate + (100 - std::min(limits.rate, 100u)) * (total_ - limits.begin) / span);
        refuse = std::uniform_int_distribution<unsigned>(0, 99)(random_) < percent;
    }
    if (refuse) {
        // The lookup above inserted a zero entry for a new address; refused addresses must not
        // pile up.
        if (mine == 0) per_source_.erase(source);
        return std::nullopt;
    }
    ++mine;
    ++total_;
    // The ticket shares ownership, so the counts outlive it.
    return Ticket(shared_from_this(), source);
}

void Startups::release(const std::string& source) {
    std::lock_guard guard(lock_);
    --total_;
    if (const auto it = per_source_.find(source); it != per_source_.end() && --it->second == 0)
        per_source_.erase(it);
}

Startups::Clock::time_point Startups::reject_time(const std::string& source,
                                                  std::chrono::milliseconds delay) {
    const auto now = Clock::now();
    std::lock_guard guard(lock_);
    // Forgetting a passed time changes nothing, since max() below would pick now anyway.
    if (next_reject_.size() >= kPacedSources)
        std::erase_if(next_reject_, [&](const auto& entry) { return entry.second <= now; });
    auto& next = next_reject_[source];
    // Two refusals at once with a 200 ms delay get 200 and 400 ms.
    next = std::max(now, next) + delay;
    return next;
}

}  // namespace zunt::ssh
