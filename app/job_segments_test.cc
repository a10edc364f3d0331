#include "app/job_segments.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vget {
namespace {

// Taken over first, then the rest settled by five workers at once, as a job does: the counts
// the status line reads agree with the outcomes the job's end reads.
TEST(JobSegments, CountsAgreeWithTheOutcomesWhoeverSettledThem) {
  constexpr std::size_t kTotal = 1000;
  JobSegments segments(kTotal);
  for (std::size_t i = 0; i < kTotal; i += 10) segments.settle(i, {true, 7, {}}, true);
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < 5; ++w) {
    workers.emplace_back([&segments, w] {
      for (std::size_t i = w; i < kTotal; i += 5) {
        if (i % 10 == 0) continue;
        if (i % 10 == 3) {
          segments.settle(i, {false, 0, "HTTP 404"});
        } else {
          segments.settle(i, {true, 100, {}});
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();

  EXPECT_EQ(segments.taken_over_count(), 100u);
  EXPECT_EQ(segments.failed_count(), 100u);
  EXPECT_EQ(segments.stored_count(), 900u);
  EXPECT_EQ(segments.counters().stored.load(), 900u);
  EXPECT_EQ(segments.counters().stored_bytes.load(), 100u * 7 + 800u * 100);
  // Only what this job downloaded: the taken-over bytes are not its transfer.
  EXPECT_EQ(segments.downloaded_bytes(), 800u * 100);
  EXPECT_TRUE(segments.stored(0));
  EXPECT_FALSE(segments.stored(3));
}

TEST(JobSegments, MissingSegmentsInListOrderWithWhyAndUnsettledOnesAmongThem) {
  JobSegments segments(4);
  segments.settle(2, {false, 0, "timed out"});
  segments.settle(1, {true, 5, {}});
  // Segment 0 and 3 never settled (an interrupted job): missing, with no cause known.
  const std::vector<MissingSegment> missing = segments.missing({"a", "b", "c", "d"});
  ASSERT_EQ(missing.size(), 3u);
  EXPECT_EQ(missing[0].address, "a");
  EXPECT_EQ(missing[1].address, "c");
  EXPECT_EQ(missing[1].cause, "timed out");
  EXPECT_EQ(missing[2].address, "d");
}

}  // namespace
}  // namespace vget
