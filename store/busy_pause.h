// One pause for a whole job while its server says it is busy (429, 503). Every request of the
// job waits it out, not only the next attempt of the segment that was refused: five workers
// each paying the wait would ask five times as often. A server that stays busy cannot hold a
// job for hours: after busy answers for a while with no segment stored, the job's patience is
// over and it asks that server nothing more. Asking on without waits instead would send it
// hundreds of requests a second, the way an address gets banned.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace vget {

// How long busy answers may go on, with no segment stored, before the job gives up on them.
inline constexpr std::chrono::seconds kBusyPatience{120};

// The time a pause is measured and waited in: the real clock, or a test's.
struct PauseClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::steady_clock::duration)> sleep;
};
PauseClock real_clock();

class BusyPause {
 public:
  using Duration = std::chrono::steady_clock::duration;

  explicit BusyPause(Duration patience = kBusyPatience, PauseClock clock = real_clock());

  // A failed attempt, with the response's status (0 without one) and the Retry-After it gave.
  // After a busy answer no request of the job starts before the wait retry_wait() names has
  // passed: the job's own wait, doubling over its busy answers (own_busy_wait), or a longer one
  // the Retry-After asks for. Other failures change nothing. No pause reaches past the
  // patience. Returns what is left of the pause.
  Duration failed(long status, std::optional<std::int64_t> retry_after_seconds);

  // A segment was stored: the server copes again, and the next busy answer starts afresh
  // (unless the patience is already over: that stays over).
  void stored();

  // Once busy answers have gone on for `patience` since the first of them, with no segment
  // stored meanwhile, the patience is over for good: the status of the last busy answer, which
  // every segment not yet stored fails with, and no further request is made. Nothing before.
  std::optional<long> patience_over() const;

  // What is left of the pause; zero when there is none.
  Duration left() const;

  // Returns once the pause is over, or at once when `cancel` is true (it is checked between
  // sleeps of at most 50 ms: a signal handler sets it, and can wake nothing).
  void wait(const std::atomic<bool>* cancel) const;

 private:
  const Duration patience_;
  const PauseClock clock_;
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point resume_at_{};
  // The first busy answer since the last segment stored, if any.
  std::optional<std::chrono::steady_clock::time_point> busy_since_;
  // The job's own wait after its latest busy answer; zero after a segment stored.
  std::chrono::seconds previous_own_wait_{0};
  long last_busy_status_ = 0;
  // Set once, when the patience is found over.
  mutable std::optional<long> over_;
};

}  // namespace vget
