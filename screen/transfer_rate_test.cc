/*
 * Feeds made-up samples through the window and checks the rate at the half-second edge and as old
 * samples drop out, then runs the time left over a table of cases. Times are plain numbers, so no
 * clock is involved.
 */
#include "screen/transfer_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace vget {
namespace {

// Goes through add_sample() so that the window is trimmed just as in use.
RateWindow window_of(const std::vector<RateSample>& samples) {
  RateWindow window;
  for (const auto& s : samples) add_sample(window, s);
  return window;
}

TEST(TransferRate, UnknownUntilHalfASecondIsSpanned) {
  EXPECT_EQ(current_rate(RateWindow{}), std::nullopt);
  EXPECT_EQ(current_rate(window_of({{0, 0}})), std::nullopt);
  EXPECT_EQ(current_rate(window_of({{0, 0}, {0.4, 1000}})), std::nullopt);
  // Exactly half a second is enough: 2000 bytes over 0.5 s.
  EXPECT_DOUBLE_EQ(*current_rate(window_of({{0, 0}, {0.4, 1000}, {0.5, 2000}})), 4000.0);
}

TEST(TransferRate, LooksBackOnlyOverTheLastThreeSeconds) {
  // 1 MB/s for ten seconds, then nothing for two, then 4 MB/s for one.
  std::vector<RateSample> samples;
  std::uint64_t bytes = 0;
  for (int tenth = 0; tenth <= 100; ++tenth) {
    samples.push_back({tenth / 10.0, bytes});
    bytes += 100'000;
  }
  // The loop adds once more after its last sample; taking that back leaves the count at 10 s,
  // 10,000,000.
  bytes -= 100'000;
  RateWindow window = window_of(samples);
  EXPECT_NEAR(*current_rate(window), 1e6, 1);
  EXPECT_LE(window.samples.size(), 32u);  // old samples are forgotten
  add_sample(window, {12.0, bytes});
  // The window now starts at 9 s with 9,000,000 bytes, so 1,000,000 bytes are spread over 3 s.
  EXPECT_NEAR(*current_rate(window), 1e6 / 3, 1);
  add_sample(window, {13.0, bytes + 4'000'000});
  EXPECT_NEAR(*current_rate(window), 4e6 / 3, 1);
  add_sample(window, {16.0, bytes + 4'000'000});
  // The samples at 10 and 12 s are dropped, leaving 13 and 16 s with equal counts.
  EXPECT_NEAR(*current_rate(window), 0, 1e-9);
}

struct LeftCase {
  std::uint64_t stored_bytes;
  std::size_t stored, failed, total;
  std::optional<double> rate;
  std::optional<double> left;
};
void PrintTo(const LeftCase& c, std::ostream* os) {
  *os << c.stored << "/" << c.total << " stored in " << c.stored_bytes << " B, " << c.failed
      << " failed, rate ";
  if (c.rate) {
    *os << *c.rate;
  } else {
    *os << "unknown";
  }
}

class SecondsLeft : public ::testing::TestWithParam<LeftCase> {};

TEST_P(SecondsLeft, AverageStoredSegmentTimesTheRestOverTheRate) {
  const LeftCase& c = GetParam();
  const auto left = seconds_left(c.stored_bytes, c.stored, c.failed, c.total, c.rate);
  // Stops the test on a mismatch, so *c.left below is read only when it holds a value.
  ASSERT_EQ(left.has_value(), c.left.has_value());
  if (left) {
    EXPECT_DOUBLE_EQ(*left, *c.left);
  }
}

// In the row giving 8.0, the average is 500,000 bytes and 12 - 2 - 2 = 8 segments remain, at
// 500,000 bytes a second.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecondsLeft,
    ::testing::Values(LeftCase{0, 0, 0, 300, 1e6, std::nullopt},  // nothing stored yet
                      LeftCase{1'000'000, 2, 0, 300, std::nullopt, std::nullopt},
                      LeftCase{1'000'000, 2, 0, 300, 0.0, std::nullopt},  // stalled
                      LeftCase{1'000'000, 2, 0, 12, 1e6, 5.0},
                      LeftCase{1'000'000, 2, 2, 12, 500'000.0, 8.0},  // failed ones count done
                      LeftCase{0, 0, 12, 12, std::nullopt, 0.0},
                      LeftCase{6'000'000, 12, 0, 12, 1e6, 0.0}));

}  // namespace
}  // namespace vget
