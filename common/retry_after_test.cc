#include "common/retry_after.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vget {
namespace {

// 2015-10-21 07:28:00 UTC.
constexpr std::time_t kNow = 1445412480;

struct RetryAfterCase {
  std::string line;
  std::optional<std::int64_t> seconds;
};

TEST(RetryAfterSeconds, ReadsSecondsAndDatesAndNothingElse) {
  const RetryAfterCase cases[] = {
      {"Retry-After: 120\r\n", 120},
      {"retry-after:0\r\n", 0},
      {"RETRY-AFTER: \t 7 \r\n", 7},
      {"Retry-After: 99999999999999999999999\r\n", INT64_MAX},
      // Dates, in the three forms HTTP allows, from kNow.
      {"Retry-After: Wed, 21 Oct 2015 07:28:30 GMT\r\n", 30},
      {"Retry-After: Wednesday, 21-Oct-15 07:29:00 GMT\r\n", 60},
      {"Retry-After: Wed Oct 21 07:28:05 2015\r\n", 5},
      {"Retry-After: Wed, 21 Oct 2015 07:00:00 GMT\r\n", 0},  // already past
      // Neither a number nor a date, or no value.
      {"Retry-After: soon\r\n", std::nullopt},
      {"Retry-After: -5\r\n", std::nullopt},
      {"Retry-After: 1.5\r\n", std::nullopt},
      {"Retry-After:\r\n", std::nullopt},
      // Other headers and the status line.
      {"Retry-Afterwards: 5\r\n", std::nullopt},
      {"X-Retry-After: 5\r\n", std::nullopt},
      {"HTTP/1.1 503 Service Unavailable\r\n", std::nullopt},
      {"\r\n", std::nullopt},
  };
  for (const RetryAfterCase& c : cases) {
    EXPECT_EQ(retry_after_seconds(c.line, kNow), c.seconds) << c.line;
  }
}

}  // namespace
}  // namespace vget
