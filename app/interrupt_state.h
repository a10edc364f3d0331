// What an interrupt (Ctrl-C, or a request to end from the system) does, kept as one atomic state
// so that the handler (a signal handler, or a thread of its own on Windows) and the job never act
// on two flags read apart: an interrupt arriving just as a job stops deferring is either acted on
// by the handler (the program ends) or seen by the job (it ends the job), never lost between the
// two.
#pragma once

#include <atomic>

namespace vget {

enum class InterruptAction {
  left_to_job,  // the job winds down and removes its temporary files; the program ends after it
  end_now,      // nothing is deferred, or a person insists: the handler ends the program
};

class InterruptState {
 public:
  // In the handler. `exit_status` is the status this interrupt ends the program with. An
  // interrupt while one is already left to the job ends the program at once when `insists` (a
  // second Ctrl-C: the person will not wait); a request the system may repeat (a hang-up, a
  // termination request) leaves the job's clean-up to go on.
  InterruptAction on_interrupt(int exit_status, bool insists = true) noexcept {
    int expected = kDeferred;
    if (state_.compare_exchange_strong(expected, kRequested)) {
      exit_status_.store(exit_status);
      requested_.store(true);
      return InterruptAction::left_to_job;
    }
    if (expected == kRequested && !insists) return InterruptAction::left_to_job;
    return InterruptAction::end_now;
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
    if (expected != kRequested) return false;
    state_.store(kImmediate);
    return true;
  }

  // Whether interrupts are still left to a job (one may have arrived): a handler that must not
  // return before the job's clean-up waits while this holds.
  bool deferring() const noexcept { return state_.load() != kImmediate; }

  // Back to the start: nothing deferred, nothing requested. Not from a handler.
  void reset() noexcept {
    requested_.store(false);
    state_.store(kImmediate);
    exit_status_.store(130);
  }

  // Raised once an interrupt was left to the job: the flag that transfers and the merge watch.
  const std::atomic<bool>& requested() const noexcept { return requested_; }

  // The status the program ends with after the interrupt left to the job.
  int exit_status() const noexcept { return exit_status_.load(); }

 private:
  static constexpr int kImmediate = 0;
  static constexpr int kDeferred = 1;
  static constexpr int kRequested = 2;
  static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

  std::atomic<int> state_{kImmediate};
  std::atomic<bool> requested_{false};
  std::atomic<int> exit_status_{130};
};

// Interrupts are left to the job while this lives. On every way out of the job (its end, a
// failure, an interrupt) they end the program at once again, so that what comes after (the
// prompt, or the window held open after a failure) never waits on a job that has gone.
class DeferredInterrupts {
 public:
  explicit DeferredInterrupts(InterruptState& state) : state_(state) { state_.defer(); }
  ~DeferredInterrupts() {
    if (!ended_) state_.stop_deferring();
  }
  DeferredInterrupts(const DeferredInterrupts&) = delete;
  DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;

  // Ends the deferral before this goes away; true when an interrupt arrived meanwhile.
  bool end() noexcept {
    ended_ = true;
    return state_.stop_deferring();
  }

 private:
  InterruptState& state_;
  bool ended_ = false;
};

}  // namespace vget
