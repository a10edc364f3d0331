#include "store/busy_pause.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>

namespace vget {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Duration = BusyPause::Duration;

// A clock that only moves when told to, or when a pause sleeps on it.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  Duration slept{};
  PauseClock clock() {
    return {[this] { return now; },
            [this](Duration pause) {
              now += pause;
              slept += pause;
            }};
  }
};

TEST(BusyPause, ABusyAnswerHoldsEveryRequestAndAnswersTogetherMakeOnePause) {
  FakeTime time;
  BusyPause pause(kBusyPatience, time.clock());
  EXPECT_EQ(pause.left(), Duration::zero());
  EXPECT_EQ(pause.failed(503, 5), seconds(5));
  // Another worker's busy answer a moment later: one pause to 5 s after it, not 5 s more.
  time.now += milliseconds(10);
  EXPECT_EQ(pause.failed(429, 5), seconds(5));
  time.now += seconds(2);
  EXPECT_EQ(pause.left(), seconds(3));
  // Other failures change nothing.
  EXPECT_EQ(pause.failed(500, 30), seconds(3));
  EXPECT_EQ(pause.failed(0, std::nullopt), seconds(3));
  pause.wait(nullptr);
  EXPECT_EQ(time.slept, seconds(3));
  EXPECT_EQ(pause.left(), Duration::zero());
}

TEST(BusyPause, StopsWaitingOnceBusyAnswersLastItsPatienceWithoutASegmentStored) {
  FakeTime time;
  BusyPause pause(seconds(120), time.clock());
  struct Step {
    int at_s;            // when the busy answer comes, since the first one
    bool stored_before;  // a segment stored just before it
    int wait_s;          // the pause it makes
  };
  const Step steps[] = {
      {0, false, 30},
      {30, false, 30},
      {60, false, 30},
      {90, false, 30},
      // No pause reaches past the patience, and after it busy answers wait for nothing.
      {100, false, 20},
      {120, false, 0},
      {121, false, 0},
      {500, false, 0},
      // A stored segment: the server copes again, and gets its waits again.
      {501, true, 30},
      {531, false, 30},
      {620, false, 1},
      {621, false, 0},
  };
  const auto start = time.now;
  for (const Step& step : steps) {
    time.now = start + seconds(step.at_s);
    if (step.stored_before) pause.stored();
    EXPECT_EQ(pause.failed(503, 30), seconds(step.wait_s)) << "at " << step.at_s << " s";
  }
}

TEST(BusyPause, AServerBusyNowAndThenGetsEveryWaitForHours) {
  FakeTime time;
  BusyPause pause(seconds(120), time.clock());
  for (int k = 0; k < 1000; ++k) {
    ASSERT_EQ(pause.failed(429, 1), seconds(1)) << "busy answer " << k;
    pause.wait(nullptr);
    pause.stored();
    time.now += seconds(9);
  }
  EXPECT_EQ(time.slept, seconds(1000));
}

TEST(BusyPause, WithoutRetryAfterTheWaitDoublesOverTheJobUntilASegmentIsStored) {
  FakeTime time;
  BusyPause pause(kBusyPatience, time.clock());
  for (const int expected : {1, 2, 4, 8, 8}) {
    EXPECT_EQ(pause.failed(503, std::nullopt), seconds(expected));
    pause.wait(nullptr);
  }
  pause.stored();
  EXPECT_EQ(pause.failed(429, std::nullopt), seconds(1));
}

TEST(BusyPause, ACancelEndsTheWaitWithinOneShortSleep) {
  FakeTime time;
  std::atomic<bool> cancel{false};
  PauseClock clock = time.clock();
  const auto sleep = clock.sleep;
  // The cancel comes during the first sleep.
  clock.sleep = [&](Duration pause) {
    sleep(pause);
    cancel = true;
  };
  BusyPause pause(kBusyPatience, clock);
  pause.failed(503, 30);
  pause.wait(&cancel);
  EXPECT_EQ(time.slept, milliseconds(50));
  pause.wait(&cancel);
  EXPECT_EQ(time.slept, milliseconds(50)) << "cancelled beforehand: no sleep at all";
}

}  // namespace
}  // namespace vget
