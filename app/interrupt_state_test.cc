#include "app/interrupt_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vget {
namespace {

TEST(InterruptState, EndsAtOnceUnlessDeferredAndASecondInterruptAlwaysEnds) {
  InterruptState state;
  EXPECT_TRUE(state.on_interrupt());
  EXPECT_FALSE(state.requested().load());

  state.defer();
  EXPECT_FALSE(state.on_interrupt());
  EXPECT_TRUE(state.requested().load());
  EXPECT_TRUE(state.on_interrupt());
  EXPECT_TRUE(state.stop_deferring());
}

TEST(InterruptState, DeferringWithoutAnInterruptLeavesNothingPending) {
  InterruptState state;
  state.defer();
  EXPECT_FALSE(state.stop_deferring());
  EXPECT_FALSE(state.requested().load());
  EXPECT_TRUE(state.on_interrupt());
  EXPECT_FALSE(state.stop_deferring());
}

// A job ended by an interrupt leaves the state deferred and requested; after a reset the next
// job starts as the first did.
TEST(InterruptState, ResetForgetsAnInterruptAndTheDeferring) {
  InterruptState state;
  state.defer();
  EXPECT_FALSE(state.on_interrupt());
  state.reset();
  EXPECT_FALSE(state.requested().load());
  EXPECT_TRUE(state.on_interrupt());
  state.defer();
  EXPECT_FALSE(state.on_interrupt());
  EXPECT_TRUE(state.requested().load());
}

// An interrupt racing the end of deferral is handled by exactly one side: the handler ends the
// program, or the job learns of it. It is never lost, and never acted on twice.
TEST(InterruptState, AnInterruptAsDeferralEndsIsHandledExactlyOnce) {
  for (int round = 0; round < 2000; ++round) {
    InterruptState state;
    state.defer();
    std::atomic<bool> go{false};
    bool ends_now = false;
    std::thread handler([&] {
      while (!go.load()) {
      }
      ends_now = state.on_interrupt();
    });
    go.store(true);
    const bool pending = state.stop_deferring();
    handler.join();
    ASSERT_NE(ends_now, pending) << "round " << round;
  }
}

}  // namespace
}  // namespace vget
