#include "store/retry_wait.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "common/retry_after.h"

namespace vget {
namespace {

using std::chrono::seconds;

TEST(OwnBusyWait, DoublesFromOneSecondUpToEight) {
  const std::pair<seconds, seconds> steps[] = {
      {seconds{0}, seconds{1}}, {seconds{1}, seconds{2}}, {seconds{2}, seconds{4}},
      {seconds{4}, seconds{8}}, {seconds{8}, seconds{8}}, {seconds{5}, seconds{8}},
  };
  for (const auto& [previous, next] : steps) {
    EXPECT_EQ(own_busy_wait(previous), next) << "after " << previous.count() << " s";
  }
}

// 2015-10-21 07:28:00 UTC.
constexpr std::time_t kNow = 1445412480;

struct Kind {
  const char* name;
  std::optional<std::string> value;  // the Retry-After header's value; none: no header
  // The wait after a busy answer when the job's own wait is 1, 2, 4 and 8 s.
  std::array<int, 4> waits;
};

// What a server may send, as read from its header line: it can lengthen the job's own wait up
// to 30 s, and nothing it sends shortens it.
TEST(RetryWait, ABusyAnswerWaitsTheJobsOwnPauseOrLongerIfAskedAtMostThirtySeconds) {
  const Kind kinds[] = {
      {"absent", std::nullopt, {1, 2, 4, 8}},
      {"zero", "0", {1, 2, 4, 8}},
      {"past date", "Wed, 21 Oct 2015 07:00:00 GMT", {1, 2, 4, 8}},
      {"date now", "Wed, 21 Oct 2015 07:28:00 GMT", {1, 2, 4, 8}},
      {"shorter", "3", {3, 3, 4, 8}},
      {"longer", "12", {12, 12, 12, 12}},
      {"date 20 s on", "Wed, 21 Oct 2015 07:28:20 GMT", {20, 20, 20, 20}},
      {"the cap", "30", {30, 30, 30, 30}},
      {"past the cap", "31", {30, 30, 30, 30}},
      {"far future date", "Fri, 31 Dec 2060 23:59:59 GMT", {30, 30, 30, 30}},
      {"huge number", "99999999999999999999999", {30, 30, 30, 30}},
      {"word", "soon", {1, 2, 4, 8}},
      {"negative", "-5", {1, 2, 4, 8}},
      {"fraction", "1.5", {1, 2, 4, 8}},
      {"empty", "", {1, 2, 4, 8}},
  };
  const seconds owns[] = {seconds{1}, seconds{2}, seconds{4}, seconds{8}};
  for (const Kind& kind : kinds) {
    const std::optional<std::int64_t> asked =
        kind.value ? retry_after_seconds("Retry-After: " + *kind.value + "\r\n", kNow)
                   : std::nullopt;
    for (std::size_t k = 0; k < 4; ++k) {
      for (const long status : {429L, 503L}) {
        EXPECT_EQ(retry_wait(status, asked, owns[k]), seconds{kind.waits[k]})
            << kind.name << ", status " << status << ", own wait " << owns[k].count() << " s";
      }
      // Every other failure: at once, whatever the header says.
      for (const long status : {0L, 403L, 404L, 500L, 502L}) {
        EXPECT_EQ(retry_wait(status, asked, owns[k]), seconds{0})
            << kind.name << ", status " << status;
      }
    }
  }
}

}  // namespace
}  // namespace vget
