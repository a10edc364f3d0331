#include "app/interrupt_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace vget {
namespace {

constexpr auto kLeftToJob = InterruptAction::left_to_job;
constexpr auto kEndNow = InterruptAction::end_now;

TEST(InterruptState, EndsAtOnceUnlessDeferredAndASecondInterruptAlwaysEnds) {
  InterruptState state;
  EXPECT_EQ(state.on_interrupt(130), kEndNow);
  EXPECT_FALSE(state.requested().load());

  state.defer();
  EXPECT_EQ(state.on_interrupt(130), kLeftToJob);
  EXPECT_TRUE(state.requested().load());
  EXPECT_EQ(state.on_interrupt(130), kEndNow);
  EXPECT_TRUE(state.stop_deferring());
}

TEST(InterruptState, DeferringWithoutAnInterruptLeavesNothingPending) {
  InterruptState state;
  state.defer();
  EXPECT_FALSE(state.stop_deferring());
  EXPECT_FALSE(state.requested().load());
  EXPECT_EQ(state.on_interrupt(130), kEndNow);
  EXPECT_FALSE(state.stop_deferring());
}

// A hang-up or a termination request may come twice with nobody insisting: the job's clean-up
// goes on, and the program ends with the first one's status. Once the job has stopped
// deferring, every interrupt ends the program at once.
TEST(InterruptState, ARepeatedRequestThatDoesNotInsistLeavesTheCleanUpGoing) {
  InterruptState state;
  state.defer();
  EXPECT_TRUE(state.deferring());
  EXPECT_EQ(state.on_interrupt(129, false), kLeftToJob);
  EXPECT_EQ(state.on_interrupt(143, false), kLeftToJob);
  EXPECT_EQ(state.exit_status(), 129);
  EXPECT_TRUE(state.deferring());
  EXPECT_TRUE(state.stop_deferring());
  EXPECT_FALSE(state.deferring());
  EXPECT_EQ(state.on_interrupt(143, false), kEndNow);
  EXPECT_EQ(state.exit_status(), 129);
}

// However a job ends, interrupts end the program at once afterwards: a failure thrown from the
// merge reaches the window held open after it with Ctrl-C closing that window, and a handler
// waiting for the job's clean-up stops waiting.
TEST(InterruptState, EveryWayOutOfAJobStopsDeferring) {
  {
    InterruptState state;
    EXPECT_THROW(
        {
          DeferredInterrupts deferred(state);
          EXPECT_EQ(state.on_interrupt(130), kLeftToJob);
          throw std::runtime_error("cannot create mp4/T.mp4");
        },
        std::runtime_error);
    EXPECT_FALSE(state.deferring());
    EXPECT_EQ(state.on_interrupt(130), kEndNow);
  }
  {
    InterruptState state;
    EXPECT_THROW(
        {
          DeferredInterrupts deferred(state);
          throw std::runtime_error("no segment to join");
        },
        std::runtime_error);
    EXPECT_FALSE(state.deferring());
    EXPECT_EQ(state.on_interrupt(130), kEndNow);
  }
  {
    InterruptState state;
    {
      DeferredInterrupts deferred(state);
      EXPECT_EQ(state.on_interrupt(143, false), kLeftToJob);
    }
    EXPECT_FALSE(state.deferring());
    EXPECT_EQ(state.exit_status(), 143);
  }
  {
    InterruptState state;
    {
      DeferredInterrupts deferred(state);
      EXPECT_FALSE(deferred.end());
      EXPECT_EQ(state.on_interrupt(130), kEndNow);
    }
    EXPECT_FALSE(state.deferring());
  }
}

// A job ended by an interrupt leaves the state requested; after a reset the next job starts as
// the first did.
TEST(InterruptState, ResetForgetsAnInterruptAndTheDeferring) {
  InterruptState state;
  state.defer();
  EXPECT_EQ(state.on_interrupt(143, false), kLeftToJob);
  state.reset();
  EXPECT_FALSE(state.requested().load());
  EXPECT_EQ(state.exit_status(), 130);
  EXPECT_EQ(state.on_interrupt(130), kEndNow);
  state.defer();
  EXPECT_EQ(state.on_interrupt(130), kLeftToJob);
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
      ends_now = state.on_interrupt(130) == kEndNow;
    });
    go.store(true);
    const bool pending = state.stop_deferring();
    handler.join();
    ASSERT_NE(ends_now, pending) << "round " << round;
  }
}

}  // namespace
}  // namespace vget
