/*
 * Checks the texts of progress_text.h against literal expected strings. Each formatter has a table
 * of input and output pairs run as a parameterized suite, with the cases gathered around the
 * points where rounding, units or guards change the result. The status line is tested through one
 * sample job at many widths, then with unknown values and in Chinese. Summaries are turned into
 * text with message_text() first, so those tests also depend on the wording in the text table.
 */
#include "screen/progress_text.h"

#include <gtest/gtest.h>

#include "screen/message_text.h"

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vget {
namespace {

struct SizeCase {
  std::uint64_t bytes;
  std::string text;
};
// GoogleTest finds this overload through the type's namespace and uses it to name the parameter in
// a failure; without it the struct would be dumped as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.bytes; }

class FormatSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatSize, DecimalUnitsWithOneDecimal) {
  EXPECT_EQ(format_size(GetParam().bytes), GetParam().text);
}

// The pairs sit on either side of a change: 1049 and 1050 part at the rounding of the decimal,
// 999,949 and 999,950 at the step to the next unit. 999,950,000 climbs two units in one call. The
// last two show that values past GB just grow more digits, up to the largest 64-bit count.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatSize,
    ::testing::Values(SizeCase{0, "0 B"}, SizeCase{1, "1 B"}, SizeCase{999, "999 B"},
                      SizeCase{1000, "1.0 KB"}, SizeCase{1049, "1.0 KB"}, SizeCase{1050, "1.1 KB"},
                      SizeCase{45'200, "45.2 KB"}, SizeCase{999'949, "999.9 KB"},
                      SizeCase{999'950, "1.0 MB"}, SizeCase{45'249'999, "45.2 MB"},
                      SizeCase{59'000'000, "59.0 MB"}, SizeCase{999'950'000, "1.0 GB"},
                      SizeCase{1'500'000'000, "1.5 GB"}, SizeCase{12'345'600'000'000, "12345.6 GB"},
                      SizeCase{std::numeric_limits<std::uint64_t>::max(), "18446744073.7 GB"}));

struct RateCase {
  double bytes_per_second;
  std::string text;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.bytes_per_second; }

class FormatRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(FormatRate, SizePerSecond) {
  EXPECT_EQ(format_rate(GetParam().bytes_per_second), GetParam().text);
}

// NaN and negative rates take the same path as 0. A rate of 0.4 passes that guard but rounds to 0
// bytes, so it reads the same. 1e30 shows the cap at 1e18 bytes per second.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatRate,
    ::testing::Values(RateCase{0, "0 B/s"}, RateCase{-5, "0 B/s"}, RateCase{std::nan(""), "0 B/s"},
                      RateCase{0.4, "0 B/s"}, RateCase{512.6, "513 B/s"},
                      RateCase{12'300'000, "12.3 MB/s"}, RateCase{14'047'619.0, "14.0 MB/s"},
                      RateCase{2.5e9, "2.5 GB/s"}, RateCase{1e30, "1000000000.0 GB/s"}));

struct TimeCase {
  std::optional<double> seconds;
  std::string text;
};
// An empty optional has no value to stream, so it is printed as a word.
void PrintTo(const TimeCase& c, std::ostream* os) {
  if (c.seconds) {
    *os << *c.seconds;
  } else {
    *os << "unknown";
  }
}

class FormatTimeLeft : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FormatTimeLeft, ClockOrUnknown) {
  EXPECT_EQ(format_time_left(GetParam().seconds), GetParam().text);
}

// Fractions round up before the clock is split, so 59.5 carries into 1:00. 359,999 is the last
// value with a clock of its own; half a second more rounds to 360,000 and gets the fixed text, as
// infinity does.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTimeLeft,
    ::testing::Values(TimeCase{std::nullopt, "--"}, TimeCase{-1, "--"},
                      TimeCase{std::nan(""), "--"},
                      TimeCase{std::numeric_limits<double>::infinity(), ">99:59:59"},
                      TimeCase{0, "0:00"}, TimeCase{0.2, "0:01"}, TimeCase{15, "0:15"},
                      TimeCase{59.5, "1:00"}, TimeCase{725, "12:05"}, TimeCase{3599, "59:59"},
                      TimeCase{3600, "1:00:00"}, TimeCase{3723, "1:02:03"},
                      TimeCase{359'999, "99:59:59"}, TimeCase{359'999.5, ">99:59:59"},
                      TimeCase{1e12, ">99:59:59"}));

struct ElapsedCase {
  double seconds;
  std::string text;
};
void PrintTo(const ElapsedCase& c, std::ostream* os) { *os << c.seconds; }

class FormatElapsed : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(FormatElapsed, TenthsUnderAMinuteThenAClock) {
  EXPECT_EQ(format_elapsed(GetParam().seconds), GetParam().text);
}

// 4.25 is exact in binary, so its last digit is a true tie, and 4.2 is what a printf that rounds
// ties to even gives. 59.96 is under a minute yet already shows as 1:00, never as "60.0 s".
INSTANTIATE_TEST_SUITE_P(Cases, FormatElapsed,
                         ::testing::Values(ElapsedCase{0, "0.0 s"}, ElapsedCase{-1, "0.0 s"},
                                           ElapsedCase{4.2, "4.2 s"}, ElapsedCase{4.25, "4.2 s"},
                                           ElapsedCase{59.9, "59.9 s"}, ElapsedCase{59.96, "1:00"},
                                           ElapsedCase{65, "1:05"}, ElapsedCase{3723, "1:02:03"}));

// A job with every field known and a failure, so all the optional parts of the status line appear.
// The full English line is 71 characters long, which the width cases are built around.
StatusFields busy_job() {
  StatusFields f;
  f.stored = 123;
  f.failed = 2;
  f.total = 300;
  f.received_bytes = 45'200'000;
  f.rate = 12'300'000;
  f.seconds_left = 15;
  return f;
}

constexpr char kFullBar[] = "[########............]";  // 125 of 300 done, 20 cells

struct WidthCase {
  std::size_t columns;
  std::string line;
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.columns; }

class StatusLineWidth : public ::testing::TestWithParam<WidthCase> {};

// The strict comparison holds the line to columns - 1, leaving the last column free.
TEST_P(StatusLineWidth, FieldsDropFromTheRightAndTheLineNeverFillsTheWidth) {
  const std::string line = status_line(busy_job(), GetParam().columns, Language::english);
  EXPECT_EQ(line, GetParam().line);
  EXPECT_LT(line.size(), GetParam().columns);
}

// Most widths come in pairs about a threshold: 72 columns hold all 71 characters, 71 columns lose
// the time left; 61 keep the rate, 60 drop it. From 30 down the bar shrinks, and its fill is
// worked out anew for the cells it has: 14 cells at 25 columns give 125 * 14 / 300 = 5. At 12 one
// cell remains, empty because 125 / 300 rounds down to 0. At 11 the bar goes, and at 5 the count
// is cut to 4 characters.
INSTANTIATE_TEST_SUITE_P(
    Widths, StatusLineWidth,
    ::testing::Values(
        WidthCase{200, std::string(kFullBar) + " 123/300  2 failed  45.2 MB  12.3 MB/s  0:15 left"},
        WidthCase{72, std::string(kFullBar) + " 123/300  2 failed  45.2 MB  12.3 MB/s  0:15 left"},
        WidthCase{71, std::string(kFullBar) + " 123/300  2 failed  45.2 MB  12.3 MB/s"},
        WidthCase{61, std::string(kFullBar) + " 123/300  2 failed  45.2 MB  12.3 MB/s"},
        WidthCase{60, std::string(kFullBar) + " 123/300  2 failed  45.2 MB"},
        WidthCase{49, std::string(kFullBar) + " 123/300  2 failed"},
        WidthCase{40, std::string(kFullBar) + " 123/300"},
        WidthCase{31, std::string(kFullBar) + " 123/300"},
        WidthCase{30, "[#######............] 123/300"}, WidthCase{25, "[#####.........] 123/300"},
        WidthCase{20, "[###......] 123/300"}, WidthCase{12, "[.] 123/300"},
        WidthCase{11, "123/300"}, WidthCase{5, "123/"}));

// Sweeps the widths between the table's samples. At 20 columns the count still leaves 9 cells for
// the bar, so the closing bracket and the whole count must be found at each width.
TEST(StatusLine, EveryWidthFrom20To200FitsAndKeepsTheCount) {
  for (std::size_t columns = 20; columns <= 200; ++columns) {
    const std::string line = status_line(busy_job(), columns, Language::english);
    EXPECT_LT(line.size(), columns) << columns;
    EXPECT_NE(line.find("] 123/300"), std::string::npos) << columns;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // A dropped field must take its separator with it.
    EXPECT_NE(line.back(), ' ') << columns;
  }
}

// One job before any data and again when finished, where 0 seconds left is a known time and so
// shows as 0:00, not as dashes. A job of no segments draws a full bar, since a total of 0 counts
// as complete.
TEST(StatusLine, UnknownRateAndTimeNoFailuresAndAFinishedJob) {
  StatusFields f;
  f.total = 300;
  EXPECT_EQ(status_line(f, 80, Language::english),
            "[....................] 0/300  0 B  -- B/s  -- left");
  f.stored = 300;
  f.received_bytes = 59'000'000;
  f.rate = 14'000'000;
  f.seconds_left = 0;
  EXPECT_EQ(status_line(f, 80, Language::english),
            "[####################] 300/300  59.0 MB  14.0 MB/s  0:00 left");
  EXPECT_EQ(status_line(StatusFields{}, 80, Language::english),
            "[####################] 0/0  0 B  -- B/s  -- left");
}

// At 200 columns nothing is dropped, although the Chinese fields measure longer: "2 个失败" is 11
// bytes in UTF-8 against 8 for "2 failed".
TEST(StatusLine, InChineseTheWordsAreChineseAndTheFiguresTheSame) {
  EXPECT_EQ(status_line(busy_job(), 200, Language::chinese),
            std::string(kFullBar) + " 123/300  2 个失败  45.2 MB  12.3 MB/s  剩余 0:15");
}

struct SummaryCase {
  JobSummary job;
  std::string line;
};
void PrintTo(const SummaryCase& c, std::ostream* os) {
  *os << c.job.stored << " of " << c.job.total << " segments, " << c.job.bytes << " B";
}

class SummaryLine : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryLine, PathSizeSegmentsTimeAndRate) {
  EXPECT_EQ(message_text(summary_line(GetParam().job), Language::english), GetParam().line);
}

// Built at run time: GCC 12 warns of an uninitialised string in the same table as a constant.
std::vector<SummaryCase> summary_cases() {
  std::vector<SummaryCase> cases;
  // Unless given, every stored byte was downloaded.
  const auto add = [&](std::string path, std::uint64_t bytes, std::size_t stored, std::size_t total,
                       double seconds, std::string line, std::size_t reused = 0,
                       std::optional<std::uint64_t> downloaded = std::nullopt) {
    // JobSummary is filled by position, so this list must follow the order of its fields. A case
    // that gives no downloaded count uses the output's size.
    cases.push_back(
        {{std::move(path), bytes, stored, total, seconds, reused, downloaded.value_or(bytes)},
         std::move(line)});
  };
  add("mp4/Title.mp4", 59'000'000, 300, 300, 4.2,
      "mp4/Title.mp4: 59.0 MB from 300 segments in 4.2 s (14.0 MB/s)");
  add("mp4/Title.mp4", 58'000'000, 297, 300, 4.2,
      "mp4/Title.mp4: 58.0 MB from 297 of 300 segments in 4.2 s (13.8 MB/s), incomplete");
  // The path's character outside ASCII must come through unchanged, and a total of 1 takes the
  // singular.
  add("mp4/一.mp4", 700, 1, 1, 0.5, "mp4/一.mp4: 700 B from 1 segment in 0.5 s (1.4 KB/s)");
  // Nothing stored means no rate at all, whereas one stored segment in 0 s, the next case, shows a
  // rate of dashes because there is no time to divide by.
  add("mp4/x.mp4", 0, 0, 0, 0, "mp4/x.mp4: 0 B from 0 segments in 0.0 s");
  add("mp4/x.mp4", 0, 1, 1, 0, "mp4/x.mp4: 0 B from 1 segment in 0.0 s (-- B/s)");
  // 754.3 s rounds up to 755, which is 12:35.
  add("mp4/L.mp4", 3'000'000'000, 900, 900, 754.3,
      "mp4/L.mp4: 3.0 GB from 900 segments in 12:35 (4.0 MB/s)");
  // Segments taken over from an earlier job of the same video: the rate is that of the
  // downloaded ones, and there is none when every stored segment was taken over.
  add("mp4/R.mp4", 59'000'000, 300, 300, 0.3,
      "mp4/R.mp4: 59.0 MB from 300 segments (250 reused) in 0.3 s (30.0 MB/s)", 250, 9'000'000);
  add("mp4/R.mp4", 59'000'000, 300, 300, 0.3,
      "mp4/R.mp4: 59.0 MB from 300 segments (300 reused) in 0.3 s", 300, 0);
  // Incomplete and wholly reused at once: the rate is left out, yet the ending still follows the
  // time.
  add("mp4/R.mp4", 58'000'000, 297, 300, 4.2,
      "mp4/R.mp4: 58.0 MB from 297 of 300 segments (297 reused) in 4.2 s, incomplete", 297, 0);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SummaryLine, ::testing::ValuesIn(summary_cases()));

TEST(SummaryLine, InChineseEveryPieceIsChinese) {
  // The Chinese text names the total before the stored count, though both languages get the same
  // parts in the same order. The rate is 9,000,000 / 4.2, about 2.1 MB/s, from the downloaded
  // bytes alone.
  EXPECT_EQ(
      message_text(summary_line({"mp4/T.mp4", 58'000'000, 297, 300, 4.2, 250, 9'000'000}),
                   Language::chinese),
      "mp4/T.mp4：58.0 MB，来自 300 个片段中的 297 个（沿用 250 个），用时 4.2 s（2.1 MB/s），"
      "不完整");
}

}  // namespace
}  // namespace vget
