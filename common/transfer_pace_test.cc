#include "common/transfer_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vget {
namespace {

using std::chrono::milliseconds;
using Clock = TransferPace::Clock;

// What happens at one moment of a transfer, in milliseconds from its start.
struct Event {
  long at_ms;
  std::uint64_t bytes;  // 0: a request goes out (the first, or a redirect's)
};

struct Turn {
  long at_ms;
  PaceVerdict verdict;
};

// Plays the events on a clock of the test's own, asking for the verdict every 10 ms for ten
// minutes: when it first stops being fine, if it does. Every deadline the pace names is checked
// against that turn too.
std::optional<Turn> first_turn(const std::vector<Event>& events,
                               std::optional<milliseconds> silence_limit) {
  const Clock::time_point start{};
  TransferPace pace(start, silence_limit);
  std::size_t next = 0;
  for (long now = 0; now <= 600'000; now += 10) {
    for (; next < events.size() && events[next].at_ms <= now; ++next) {
      const Clock::time_point at = start + milliseconds(events[next].at_ms);
      if (events[next].bytes == 0) {
        pace.request_sent(at);
      } else {
        pace.arrived(at, events[next].bytes);
      }
    }
    const PaceVerdict verdict = pace.verdict(start + milliseconds(now));
    if (verdict != PaceVerdict::fine) {
      // The turn comes in the first step past the deadline the pace names.
      EXPECT_LT(pace.next_deadline(), start + milliseconds(now));
      EXPECT_GE(pace.next_deadline(), start + milliseconds(now - 10));
      return Turn{now, verdict};
    }
  }
  return std::nullopt;
}

void expect_turn(const std::optional<Turn>& got, const std::optional<Turn>& expected) {
  ASSERT_EQ(got.has_value(), expected.has_value()) << "turned at " << (got ? got->at_ms : -1);
  if (!got) return;
  EXPECT_EQ(got->at_ms, expected->at_ms);
  EXPECT_EQ(got->verdict, expected->verdict);
}

// `bytes` every `every_ms` from `from_ms` to `to_ms`.
std::vector<Event> every(long every_ms, std::uint64_t bytes, long from_ms = 0,
                         long to_ms = 600'000) {
  std::vector<Event> events;
  for (long at = from_ms; at <= to_ms; at += every_ms) events.push_back({at, bytes});
  return events;
}

std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct PaceCase {
  std::string name;
  std::vector<Event> events;
  std::optional<Turn> turn;  // none: never cut
};

TEST(TransferPace, ATransferIsCutOnlyWhenAny30SecondsBringUnderAKilobyte) {
  const PaceCase cases[] = {
      {"a byte every 5 s", every(5'000, 1), Turn{30'010, PaceVerdict::too_slow}},
      {"a kilobyte and then nothing", {{0, 1024}}, Turn{30'010, PaceVerdict::too_slow}},
      {"a byte short of a kilobyte", {{0, 1023}}, Turn{30'010, PaceVerdict::too_slow}},
      // The window slides: 30 s after the kilobyte that came last, not in fixed periods.
      {"a kilobyte at 20 s and then nothing",
       {{0, 10}, {20'000, 1024}},
       Turn{50'010, PaceVerdict::too_slow}},
      {"two halves 20 s apart", {{0, 512}, {20'000, 512}}, Turn{30'010, PaceVerdict::too_slow}},
      {"a burst, then a byte a second", std::vector<Event>{{0, 100'000}} + every(1'000, 1, 1'000),
       Turn{30'010, PaceVerdict::too_slow}},
      {"a kilobyte every 31 s", every(31'000, 1024), Turn{30'010, PaceVerdict::too_slow}},
      // Slow but steady: never cut, however long it takes.
      {"a kilobyte every 29 s", every(29'000, 1024), std::nullopt},
      {"35 bytes a second", every(1'000, 35), std::nullopt},
      {"a byte every 29 ms (34 bytes a second)", every(29, 1), std::nullopt},
      // The window starts with the answer's first byte: waiting for it is not slowness.
      {"no answer yet", {{0, 0}}, std::nullopt},
      {"an answer that begins after 5 minutes", every(1'000, 40, 300'000), std::nullopt},
      // A redirect's request starts the measure afresh.
      {"a redirect's head, then the next answer after 40 s",
       std::vector<Event>{{0, 300}, {100, 0}} + every(1'000, 40, 40'000), std::nullopt},
      {"a redirect after 29 s of a slow head",
       std::vector<Event>{{0, 10}, {29'000, 0}, {29'500, 10}}, Turn{59'510, PaceVerdict::too_slow}},
  };
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_turn(first_turn(c.events, std::nullopt), c.turn);
  }
}

TEST(TransferPace, SilenceCountsFromTheStartEachRequestAndEachArrival) {
  struct SilenceCase {
    std::string name;
    long limit_ms;
    std::vector<Event> events;
    std::optional<Turn> turn;
  };
  const SilenceCase cases[] = {
      // Connection set-up that never ends.
      {"nothing at all", 60'000, {}, Turn{60'010, PaceVerdict::silent}},
      {"a connection ready after 50 s, then no answer",
       60'000,
       {{50'000, 0}},
       Turn{110'010, PaceVerdict::silent}},
      {"an answer 59 s after the start, then steady", 60'000, every(1'000, 40, 59'000),
       std::nullopt},
      // Once the answer has begun, a long gap is too slow before it is silent.
      {"a byte every 61 s", 60'000, every(61'000, 1), Turn{30'010, PaceVerdict::too_slow}},
      // The segments' short limit: a gap of just that is fine, one just over it is not.
      {"a gap of 6.2 s", 6'200, {{0, 5000}, {6'200, 5000}}, Turn{12'410, PaceVerdict::silent}},
      {"a gap of 6.3 s", 6'200, {{0, 5000}, {6'300, 5000}}, Turn{6'210, PaceVerdict::silent}},
  };
  for (const SilenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_turn(first_turn(c.events, milliseconds(c.limit_ms)), c.turn);
  }
}

}  // namespace
}  // namespace vget
