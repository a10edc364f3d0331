#include "store/busy_pause.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "store/retry_wait.h"

namespace vget {

PauseClock real_clock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::steady_clock::duration pause) { std::this_thread::sleep_for(pause); }};
}

BusyPause::BusyPause(Duration patience, PauseClock clock)
    : patience_(patience), clock_(std::move(clock)) {}

BusyPause::Duration BusyPause::failed(long status,
                                      std::optional<std::int64_t> retry_after_seconds) {
  if (!is_busy_status(status)) return left();
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_.now();
  if (!busy_since_) busy_since_ = now;
  last_busy_status_ = status;
  // No pause reaches past the patience: from then on nothing is asked at all.
  const auto give_up = *busy_since_ + patience_;
  if (over_ || now >= give_up) {
    if (!over_) over_ = status;
    return Duration::zero();
  }
  // The job's own doubling goes on whatever the server asks: its Retry-After can only lengthen
  // a wait, never shorten the next one.
  previous_own_wait_ = own_busy_wait(previous_own_wait_);
  const std::chrono::seconds wait = retry_wait(status, retry_after_seconds, previous_own_wait_);
  // Several workers' busy answers at about the same moment make one pause, not a sum.
  resume_at_ =
      std::max(resume_at_, std::min<std::chrono::steady_clock::time_point>(now + wait, give_up));
  return resume_at_ - now;
}

void BusyPause::stored() {
  const std::lock_guard<std::mutex> lock(mutex_);
  busy_since_.reset();
  previous_own_wait_ = std::chrono::seconds{0};
}

std::optional<long> BusyPause::patience_over() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!over_ && busy_since_ && clock_.now() >= *busy_since_ + patience_) over_ = last_busy_status_;
  return over_;
}

BusyPause::Duration BusyPause::left() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::max(resume_at_ - clock_.now(), Duration::zero());
}

void BusyPause::wait(const std::atomic<bool>* cancel) const {
  constexpr Duration kSlice = std::chrono::milliseconds(50);
  for (Duration rest = left(); rest > Duration::zero() && (cancel == nullptr || !cancel->load());
       rest = left()) {
    clock_.sleep(std::min(rest, kSlice));
  }
}

}  // namespace vget
