// Who may write the window's title while a job shows its progress there: the threads that show
// it, and whichever puts the user's title back (the job's end, or an interrupt handler ending
// the program, which may run on any thread at any moment). Putting the user's title back first
// stops the job's titles, then waits for those being written, then writes the user's; so the
// user's title is the last one written, and it is written once however the two ways out meet.
// One lock-free atomic word: usable from a signal handler.
#pragma once

#include <atomic>

namespace vget {

class TitleWrites {
 public:
  // A title was saved: the job's titles may be written, and the user's is owed.
  void open() noexcept { word_.store(kOpen); }

  // Before writing one of the job's titles: false when none may be written (nothing was saved,
  // or the user's is being put back). After true, done_writing() once the write has ended.
  bool start_writing() noexcept {
    const unsigned before = word_.fetch_add(1);
    if ((before & kOpen) != 0 && (before & kClosed) == 0) return true;
    word_.fetch_sub(1);
    return false;
  }
  void done_writing() noexcept { word_.fetch_sub(1); }

  // Stops the job's titles for good. True for exactly one caller, who then owes the user's
  // title: written once writing() is false, followed by restored().
  bool take_restore() noexcept {
    const unsigned before = word_.fetch_or(kClosed);
    return (before & kOpen) != 0 && (before & kClosed) == 0;
  }
  // Whether one of the job's titles is being written.
  bool writing() const noexcept { return (word_.load() & kWriters) != 0; }
  void restored() noexcept { word_.fetch_or(kRestored); }
  // Whether another caller took the restore and has not finished it yet.
  bool restoring() const noexcept {
    const unsigned word = word_.load();
    return (word & kOpen) != 0 && (word & kClosed) != 0 && (word & kRestored) == 0;
  }

 private:
  static constexpr unsigned kWriters = 0xffff;
  static constexpr unsigned kOpen = 1u << 16;
  static constexpr unsigned kClosed = 1u << 17;
  static constexpr unsigned kRestored = 1u << 18;
  static_assert(std::atomic<unsigned>::is_always_lock_free, "used from a signal handler");

  std::atomic<unsigned> word_{0};
};

// Waits, `pause` after `pause`, until `done` or `rounds` pauses have passed; whether done.
template <typename Done, typename Pause>
bool wait_a_little(Done done, Pause pause, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    if (done()) return true;
    pause();
  }
  return done();
}

// Puts the user's title back with `write_users`, once, after the job's titles being written;
// `pause` waits a moment. From the job's end (`ending_process` false), nothing more when another
// caller already has it. From a handler that ends the process next, it waits for that caller to
// finish, and writes the user's title itself should that not happen in time: the handler may
// have stopped that very caller on its own thread.
template <typename Write, typename Pause>
void restore_title(TitleWrites& writes, Write write_users, Pause pause, bool ending_process) {
  constexpr int kRounds = 100;
  if (writes.take_restore()) {
    wait_a_little([&writes] { return !writes.writing(); }, pause, kRounds);
    write_users();
    writes.restored();
    return;
  }
  if (!ending_process || !writes.restoring()) return;
  if (!wait_a_little([&writes] { return !writes.restoring(); }, pause, kRounds)) write_users();
}

}  // namespace vget
