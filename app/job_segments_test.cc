#include "app/job_segments.h"

#include "screen/message_text.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "screen/message_text.h"

namespace vget {
namespace {

// Taken over first, then the rest settled by five workers at once, as a job does: the counts
// the status line reads agree with the outcomes the job's end reads.
TEST(JobSegments, CountsAgreeWithTheOutcomesWhoeverSettledThem) {
  constexpr std::size_t kTotal = 1000;
  JobSegments segments(kTotal);
  for (std::size_t i = 0; i < kTotal; i += 10) segments.settle(i, {true, 7, {}, 0}, true);
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < 5; ++w) {
    workers.emplace_back([&segments, w] {
      for (std::size_t i = w; i < kTotal; i += 5) {
        if (i % 10 == 0) continue;
        if (i % 10 == 3) {
          segments.settle(i, {false, 0, message(TextId::http_status, {number(404)}), 0});
        } else {
          segments.settle(i, {true, 100, {}, 0});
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
  segments.settle(2, {false, 0, message(TextId::outside_failure, {outside("timed out")}), 0});
  segments.settle(1, {true, 5, {}, 0});
  // Segment 0 and 3 never settled (an interrupted job): missing, with no cause known.
  const std::vector<MissingSegment> missing = segments.missing({"a", "b", "c", "d"});
  ASSERT_EQ(missing.size(), 3u);
  EXPECT_EQ(missing[0].address, "a");
  EXPECT_EQ(missing[1].address, "c");
  EXPECT_EQ(message_text(missing[1].cause, Language::english), "timed out");
  EXPECT_EQ(missing[2].address, "d");
  EXPECT_EQ(segments.missing_count(), 3u);
}

// Only the segments the report names are copied, however long the list.
TEST(JobSegments, MissingNamesAtMostTheFirstTenAndCountsTheRest) {
  std::vector<std::string> ts_list;
  JobSegments segments(40);
  for (std::size_t i = 0; i < 40; ++i) {
    // Appended rather than "s" + ...: GCC 12's -Wrestrict misreads that inlined insert.
    ts_list.emplace_back("s");
    ts_list.back() += std::to_string(i);
    if (i % 3 == 0) segments.settle(i, {true, 1, {}, 0});
  }
  const std::vector<MissingSegment> missing = segments.missing(ts_list);
  std::vector<std::string> named;
  for (const MissingSegment& m : missing) named.push_back(m.address);
  EXPECT_EQ(named, (std::vector<std::string>{"s1", "s2", "s4", "s5", "s7", "s8", "s10", "s11",
                                             "s13", "s14"}));
  EXPECT_EQ(segments.missing_count(), 26u);
  const std::vector<Message> lines = missing_segment_lines(40, 26, missing);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(message_text(lines.front(), Language::english),
            "26 of 40 segments failed to download; the output file lacks them");
  EXPECT_EQ(message_text(lines.back(), Language::english), "...and 16 more not listed");
}

}  // namespace
}  // namespace vget
