// What an interrupt (Ctrl-C) does, kept as one atomic state so that the handler (a signal
// handler, or a thread of its own on Windows) and the job never act on two flags read apart:
// an interrupt arriving just as a job stops deferring is either acted on by the handler (the
// program ends) or seen by the job (it ends the job), never lost between the two.
#pragma once

#include <atomic>

namespace vget {

class InterruptState {
 public:
  // In the handler: true when the program must end now (nothing deferred, or a second
  // interrupt); false when the interrupt is left to the job, which requested() then tells.
  bool on_interrupt() noexcept {
    int expected = kDeferred;
    if (state_.compare_exchange_strong(expected, kRequested)) {
      requested_.store(true);
      return false;
    }
    return true;
  }

  // From now on interrupts are left to the job.
  void defer() noexcept {
    int expected = kImmediate;
    state_.compare_exchange_strong(expected, kDeferred);
  }

  // Interrupts end the program at once again. True when one arrived while they were deferred:
  // the job must still act on it.
  bool stop_deferring() noexcept {
    int expected = kDeferred;
    if (state_.compare_exchange_strong(expected, kImmediate)) return false;
    return expected == kRequested;
  }

  // Back to the start: nothing deferred, nothing requested. Not from a handler.
  void reset() noexcept {
    requested_.store(false);
    state_.store(kImmediate);
  }

  // Raised once an interrupt was left to the job: the flag that transfers and the merge watch.
  const std::atomic<bool>& requested() const noexcept { return requested_; }

 private:
  static constexpr int kImmediate = 0;
  static constexpr int kDeferred = 1;
  static constexpr int kRequested = 2;
  static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

  std::atomic<int> state_{kImmediate};
  std::atomic<bool> requested_{false};
};

}  // namespace vget
