#include "store/retry_wait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace vget {
namespace {

using std::chrono::seconds;

struct Case {
  long status;
  std::optional<std::int64_t> retry_after;
  seconds previous;
  seconds next;
};

TEST(RetryWait, BusyAnswersWaitAsAskedOrDoubleFromOneSecondOthersNever) {
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      // Busy without Retry-After: 1, 2, 4, 8, 8 s.
      {503, std::nullopt, seconds{0}, seconds{1}},
      {429, std::nullopt, seconds{1}, seconds{2}},
      {503, std::nullopt, seconds{2}, seconds{4}},
      {429, std::nullopt, seconds{4}, seconds{8}},
      {503, std::nullopt, seconds{8}, seconds{8}},
      {503, std::nullopt, seconds{5}, seconds{8}},
      // Busy with Retry-After: as asked, at most 30 s, whatever came before.
      {429, 1, seconds{0}, seconds{1}},
      {503, 0, seconds{8}, seconds{0}},
      {429, 12, seconds{2}, seconds{12}},
      {503, 30, seconds{0}, seconds{30}},
      {503, 31, seconds{0}, seconds{30}},
      {429, kHuge, seconds{4}, seconds{30}},
      // After an asked wait, doubling goes on from it, still at most 8 s.
      {503, std::nullopt, seconds{3}, seconds{6}},
      {429, std::nullopt, seconds{30}, seconds{8}},
      // Every other failure: at once, also with a Retry-After.
      {500, std::nullopt, seconds{0}, seconds{0}},
      {502, 5, seconds{4}, seconds{0}},
      {404, std::nullopt, seconds{8}, seconds{0}},
      {403, 10, seconds{0}, seconds{0}},
      {0, std::nullopt, seconds{2}, seconds{0}},  // no response at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retry_wait(c.status, c.retry_after, c.previous), c.next)
        << "status " << c.status << ", Retry-After "
        << (c.retry_after ? std::to_string(*c.retry_after) : "none") << ", previous "
        << c.previous.count() << " s";
  }
}

}  // namespace
}  // namespace vget
