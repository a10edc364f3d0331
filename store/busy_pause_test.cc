#include "store/busy_pause.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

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

TEST(BusyPause, BusyAnswersThatLastItsPatienceWithoutASegmentStoredEndItForGood) {
  FakeTime time;
  BusyPause pause(seconds(120), time.clock());
  struct Step {
    int at_s;            // when the busy answer comes, since the first one
    bool stored_before;  // a segment stored just before it
    int wait_s;          // the pause it makes
    bool over;           // the patience is over after it
  };
  const Step steps[] = {
      {0, false, 30, false},
      {30, false, 30, false},
      // A stored segment: the server copes again, and the patience starts afresh.
      {31, true, 30, false},
      {61, false, 30, false},
      {121, false, 30, false},
      // No pause reaches past the patience.
      {141, false, 10, false},
      {151, false, 0, true},
      // Over for good: a segment stored by a request already under way changes nothing.
      {152, true, 0, true},
      {500, true, 0, true},
  };
  const auto start = time.now;
  for (const Step& step : steps) {
    time.now = start + seconds(step.at_s);
    if (step.stored_before) pause.stored();
    EXPECT_EQ(pause.failed(503, 30), seconds(step.wait_s)) << "at " << step.at_s << " s";
    EXPECT_EQ(pause.patience_over(), step.over ? std::optional<long>(503) : std::nullopt)
        << "at " << step.at_s << " s";
  }
}

// The patience runs out while the job waits, with no further answer: the wait ends at the
// patience's end, and it is over then, with the status of the last busy answer.
TEST(BusyPause, ThePatienceEndsByTheClockWithTheLastBusyAnswersStatus) {
  FakeTime time;
  BusyPause pause(seconds(120), time.clock());
  EXPECT_EQ(pause.failed(503, 30), seconds(30));
  EXPECT_EQ(pause.failed(500, std::nullopt), seconds(30));
  time.now += seconds(100);
  EXPECT_EQ(pause.failed(429, 30), seconds(20));
  EXPECT_EQ(pause.patience_over(), std::nullopt);
  pause.wait(nullptr);
  EXPECT_EQ(time.slept, seconds(20));
  EXPECT_EQ(pause.patience_over(), 429);
  // Nothing of a job that never had a busy answer.
  BusyPause calm(seconds(120), time.clock());
  EXPECT_EQ(calm.failed(500, std::nullopt), Duration::zero());
  time.now += std::chrono::hours(1);
  EXPECT_EQ(calm.patience_over(), std::nullopt);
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

// Whatever Retry-After a busy server sends (as read: none for an absent or malformed one, 0 for
// "0" or a date already past), every busy answer holds the job at least its own pause, which
// goes on doubling over the job's answers until a segment is stored; a longer Retry-After
// lengthens it, up to 30 s.
TEST(BusyPause, EveryBusyAnswerWaitsAtLeastTheJobsOwnDoublingPause) {
  struct Kind {
    const char* name;
    std::optional<std::int64_t> retry_after;
    std::vector<int> waits;  // after the job's first, second, ... busy answer
  };
  const Kind kinds[] = {
      {"absent or malformed", std::nullopt, {1, 2, 4, 8, 8, 8}},
      {"zero or a past date", 0, {1, 2, 4, 8, 8, 8}},
      {"shorter than the doubling", 3, {3, 3, 4, 8, 8, 8}},
      {"longer", 12, {12, 12, 12, 12, 12, 12}},
      {"far future", std::numeric_limits<std::int64_t>::max(), {30, 30, 30, 30, 30, 30}},
  };
  for (const Kind& kind : kinds) {
    FakeTime time;
    BusyPause pause(std::chrono::hours(1), time.clock());
    for (int round = 0; round < 2; ++round) {
      for (std::size_t k = 0; k < kind.waits.size(); ++k) {
        EXPECT_EQ(pause.failed(k % 2 == 0 ? 503 : 429, kind.retry_after), seconds(kind.waits[k]))
            << kind.name << ", busy answer " << k << ", round " << round;
        pause.wait(nullptr);
      }
      // A stored segment: the doubling starts afresh.
      pause.stored();
    }
  }
}

// A long wait the server asked for does not shorten or lengthen the job's own doubling.
TEST(BusyPause, TheOwnDoublingGoesOnUnderTheServersAskedWaits) {
  FakeTime time;
  BusyPause pause(std::chrono::hours(1), time.clock());
  const std::pair<std::optional<std::int64_t>, int> answers[] = {
      {30, 30}, {std::nullopt, 2}, {0, 4}, {20, 20}, {0, 8}, {std::nullopt, 8}};
  for (const auto& [retry_after, wait] : answers) {
    EXPECT_EQ(pause.failed(503, retry_after), seconds(wait));
    pause.wait(nullptr);
  }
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
