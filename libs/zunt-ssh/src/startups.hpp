#pragma once
// Connections of one server that have not logged in yet, counted in all and per client address,
// and the pacing of refused passwords per address. A client that opens connections and sends
// nothing, or guesses passwords on many connections at once, must not keep others out: past a
// start-up count new unauthenticated connections are refused, more often the more there are
// (OpenSSH's MaxStartups: a share at `begin`, all at `full`), one address may hold only a few
// of them, and the refusals of one address's passwords are answered one after the other, each a
// rejection delay after the previous one, however many connections it guesses on.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>

namespace zunt::ssh {

struct StartupLimits {
    std::size_t begin = 10;      // unauthenticated connections before new ones may be refused
    unsigned rate = 30;          // percent of new ones refused at `begin`, rising to 100 at `full`
    std::size_t full = 100;      // from here every new unauthenticated connection is refused
    std::size_t per_source = 8;  // unauthenticated connections one address may hold
};

class Startups : public std::enable_shared_from_this<Startups> {
  public:
    using Clock = std::chrono::steady_clock;

    // Held by a connection until it logs in or ends; it counts the connection as a start-up.
    class Ticket {
      public:
        Ticket(std::shared_ptr<Startups> owner, std::string source)
            : owner_(std::move(owner)), source_(std::move(source)) {}
        ~Ticket() { release(); }
        Ticket(Ticket&& other) noexcept
            : owner_(std::move(other.owner_)),
              source_(std::move(other.source_)),
              held_(std::exchange(other.held_, false)) {}
        Ticket& operator=(Ticket&&) = delete;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        // The connection logged in: it no longer counts.
        void release();
        // When a refused password of this connection may be answered (Startups::reject_time).
        Clock::time_point reject_time(std::chrono::milliseconds delay) const;

      private:
        std::shared_ptr<Startups> owner_;
        std::string source_;
        bool held_ = true;
    };

    // A ticket for a new connection from `source`, or none when it is refused.
    std::optional<Ticket> admit(const std::string& source, const StartupLimits& limits);
    // When a refused password from `source` may be answered: `delay` after now, or after the
    // time given to the address's previous refusal if that is later.
    Clock::time_point reject_time(const std::string& source, std::chrono::milliseconds delay);

  private:
    void release(const std::string& source);

    std::mutex lock_;
    std::size_t total_ = 0;
    std::unordered_map<std::string, std::size_t> per_source_;
    std::unordered_map<std::string, Clock::time_point> next_reject_;
    std::minstd_rand random_{std::random_device{}()};
};

}  // namespace zunt::ssh
