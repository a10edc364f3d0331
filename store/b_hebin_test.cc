/*
 * Runs the segment join and its placing together on real files, and checks both what is left on
 * disk and what is reported. Each test puts small marked segments in one job directory and calls
 * the helper merge, which passes the result of b_hebin to place_output as a job does. The markers
 * in the output then tell the order of the join. The failure tests also look at the earlier output
 * and the names in mp4/, since a merge that fails must change neither.
 */
#include "store/b_hebin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "screen/progress_bar.h"
#include "store/output_place.h"
#include "store/test_files.h"
#include "store/working_tree.h"

namespace vget {
namespace {

// What stands between `prefix` and `suffix` in `name`, or "" when it lacks either.
std::string kept_tag(const std::string& name, const std::string& prefix,
                     const std::string& suffix) {
  // The length test comes first so that the prefix and suffix cannot share characters and the
  // subtraction cannot wrap. "mp4/title.mp4" has 13 characters and both "mp4/title." (10) and
  // ".mp4" (4) match it, yet 13 < 14 gives "".
  if (name.size() < prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return "";
  }
  return name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
}

// Splits at the first dash and wants one or more digits on each side: "8123456789-4" passes, while
// "-4", "8-" and "1-2-3" do not, the last because its second part is "2-3". The "" that kept_tag
// returns for a name that does not match fails too.
bool is_number_dash_number(const std::string& text) {
  const std::size_t dash = text.find('-');
  const auto digits = [](const std::string& part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The test for npos has to stand first: without a dash, dash + 1 wraps to 0 and both parts would
  // be the whole text, so a plain "12" would pass.
  return dash != std::string::npos && digits(text.substr(0, dash)) && digits(text.substr(dash + 1));
}

// The merge as the job makes it: the join with its progress on standard error, then its placing
// as the output, and the last step once it is in place.
std::string merge(const std::string& dir, const std::string& out,
                  const std::atomic<bool>* cancel = nullptr, Join join = Join::complete,
                  std::string_view init_section = {}) {
  ProgressBar bar;
  const MergeProgress progress = [&bar](std::size_t done, std::size_t total) {
    bar.total = total;
    show_progress(bar, done);
  };
  // The pointer b_hebin returns is a temporary that lives to the end of this statement, so the
  // file in progress still exists while place_output works on it. If b_hebin throws, nothing is
  // placed and the last progress step below is not reached.
  const std::string written =
      place_output(*b_hebin(dir, out, cancel, init_section, progress), out, join);
  // b_hebin reports no more than total - 1: for four segments the callback gets 0, 1, 2 and 3, and
  // this call adds the 4. The callback has set bar.total by now, because b_hebin reports 0 before
  // its first segment.
  show_progress(bar, bar.total);
  return written;
}

// GoogleTest builds a new fixture for each test, so cwd_ exists before SetUp makes the segment
// directory. The directory mp4 is deliberately not made here: a test that needs an earlier output
// creates it first.
class BHebinTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories("m3u8/1700000000"); }
  void segment(const std::string& name, const std::string& bytes) {
    write_file("m3u8/1700000000/" + name, bytes);
  }
  // The closing slash is required, as b_hebin forms each path by plain concatenation, dir + name.
  static constexpr char kDir[] = "m3u8/1700000000/";
  TempCwd cwd_;
};

// Sorted as text, the names would give one, ten, hundred, two. The missing numbers 3 to 9 and 11
// to 99 add no bytes and are no error.
TEST_F(BHebinTest, JoinsInNumericOrderWithoutFillerForGaps) {
  segment("10.ts", "ten|");
  segment("2.ts", "two|");
  segment("1.ts", "one|");
  segment("100.ts", "hundred|");
  ::testing::internal::CaptureStderr();
  merge(kDir, "mp4/title.mp4");
  const std::string progress = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file("mp4/title.mp4"), "one|two|ten|hundred|");
  // Standard error is a file while captured: one plain line, no carriage returns.
  EXPECT_EQ(progress, "merged 4/4\n");
}

TEST_F(BHebinTest, AnInitSectionComesFirstOnceAndOnlyInTheOutput) {
  segment("2.ts", "two|");
  segment("1.ts", "one|");
  // The length is given because the literal holds a NUL, at which the constructor without a length
  // would stop, leaving only "ftyp".
  const std::string init("ftyp\0moov|", 10);
  merge(kDir, "mp4/title.mp4", nullptr, Join::complete, init);
  EXPECT_EQ(read_file("mp4/title.mp4"), init + "one|two|");
  // The segment directory holds segments only: a later job takes them over as they are.
  EXPECT_EQ(read_file(std::string(kDir) + "1.ts"), "one|");
}

TEST_F(BHebinTest, HugeNumbersAndLeadingZerosCountByValue) {
  // This number does not fit in 64 bits, so an order that converted names to integers would
  // overflow here.
  segment("99999999999999999999999.ts", "huge|");
  segment("100.ts", "100|");
  segment("007.ts", "7|");
  segment("8.ts", "8|");
  segment("0.ts", "0|");
  merge(kDir, "mp4/title.mp4");
  EXPECT_EQ(read_file("mp4/title.mp4"), "0|7|8|100|huge|");
}

TEST_F(BHebinTest, KeepsSegmentBytesExactly) {
  std::string binary;
  // Every byte value occurs once, and the second segment adds a line end, a NUL and 0x1a, which a
  // stream in text mode may change or stop at on Windows.
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  segment("1.ts", binary);
  segment("2.ts", std::string("\r\n\0\x1a", 4));
  merge(kDir, "mp4/title.mp4");
  EXPECT_EQ(read_file("mp4/title.mp4"), binary + std::string("\r\n\0\x1a", 4));
}

TEST_F(BHebinTest, CancelledMergeStopsRemovesItsTemporaryFileAndKeepsTheEarlierOutput) {
  segment("1.ts", "one|");
  segment("2.ts", "two|");
  std::filesystem::create_directory("mp4");
  write_file("mp4/title.mp4", "earlier");
  // The flag is set before the merge starts, so b_hebin passes its checks and stops ahead of the
  // first segment, when its FileInProgress already exists.
  const std::atomic<bool> cancel{true};
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(merge(kDir, "mp4/title.mp4", &cancel), MergeInterrupted);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file("mp4/title.mp4"), "earlier");
  EXPECT_EQ(names_in("mp4"), std::vector<std::string>{"title.mp4"});
  // Also with nothing to join: stopped before the output would be replaced.
  std::filesystem::remove("m3u8/1700000000/1.ts");
  std::filesystem::remove("m3u8/1700000000/2.ts");
  ::testing::internal::CaptureStderr();
  // With no names left, b_hebin looks at the flag before it reports an empty directory, so a
  // cancelled job gets MergeInterrupted and not NoSegmentToJoin.
  EXPECT_THROW(merge(kDir, "mp4/title.mp4", &cancel), MergeInterrupted);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(names_in("mp4"), std::vector<std::string>{"title.mp4"});
  EXPECT_EQ(read_file("mp4/title.mp4"), "earlier");
}

// Every segment failed: nothing may take the place of an earlier output, not even when a
// temporary file stays in the directory (held by a scanner past the retries, say).
TEST_F(BHebinTest, ADirectoryWithoutASegmentFailsWithOneLineAndWritesNothing) {
  for (const bool earlier : {true, false}) {
    for (const bool temporary_left : {false, true}) {
      SCOPED_TRACE(std::string(earlier ? "an earlier output" : "no output") +
                   (temporary_left ? ", a temporary file left" : ", an empty directory"));
      std::filesystem::remove_all("mp4");
      if (earlier) {
        std::filesystem::create_directory("mp4");
        write_file("mp4/title.mp4", "earlier");
      }
      if (temporary_left) segment(".0.ts.8123456789-4.part", "half of zero");
      ::testing::internal::CaptureStderr();
      try {
        merge(kDir, "mp4/title.mp4");
        FAIL() << "no exception";
      } catch (const NoSegmentToJoin& e) {
        EXPECT_EQ(english(e),
                  "no segment to join in m3u8/1700000000/: mp4/title.mp4 is not "
                  "written");
      }
      // The check for an empty list comes before the first progress report, so not even a step of
      // 0 is shown.
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      if (earlier) {
        EXPECT_EQ(names_in("mp4"), std::vector<std::string>{"title.mp4"});
        EXPECT_EQ(read_file("mp4/title.mp4"), "earlier");
      } else {
        // The directory itself exists although nothing was written: b_hebin creates it before it
        // lists the segments.
        EXPECT_EQ(names_in("mp4"), std::vector<std::string>{});
      }
    }
  }
}

TEST_F(BHebinTest, ExistingOutputIsReplaced) {
  std::filesystem::create_directory("mp4");
  // The old content is longer than the new, so writing over it without truncating would leave a
  // tail that the comparison finds.
  write_file("mp4/title.mp4", "an older and much longer output file");
  segment("1.ts", "new");
  merge(kDir, "mp4/title.mp4");
  EXPECT_EQ(read_file("mp4/title.mp4"), "new");
}

// A join lacking segments is worse than whatever file is there already, and kept beside it.
TEST_F(BHebinTest, AnIncompleteJoinNeverReplacesAnEarlierOutputAndTakesTheNameOnlyWhenFree) {
  // Number 2 is missing, but b_hebin does not judge gaps. Only the Join value passed to
  // place_output says whether the result counts as whole, which is why the same two segments serve
  // for every case.
  segment("1.ts", "one|");
  segment("3.ts", "three|");
  struct Case {
    const char* name;
    Join join;
    const char* earlier;  // nullptr: no file there before
    bool replaced;
  };
  const Case cases[] = {
      {"incomplete beside an earlier output", Join::incomplete, "earlier, whole", false},
      {"incomplete beside an empty earlier output", Join::incomplete, "", false},
      {"incomplete with nothing there", Join::incomplete, nullptr, true},
      {"complete beside an earlier output", Join::complete, "earlier, whole", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("mp4");
    std::filesystem::create_directory("mp4");
    if (c.earlier != nullptr) write_file("mp4/title.mp4", c.earlier);
    ::testing::internal::CaptureStderr();
    const std::string written = merge(kDir, "mp4/title.mp4", nullptr, c.join);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "merged 2/2\n");
    if (c.replaced) {
      EXPECT_EQ(written, "mp4/title.mp4");
      EXPECT_EQ(names_in("mp4"), std::vector<std::string>{"title.mp4"});
    } else {
      // "mp4/title.<number>-<number>.mp4": the kept files' lasting name. Told without a regular
      // expression: the test library's syntax differs between Linux and Windows.
      const std::string middle = kept_tag(written, "mp4/title.", ".mp4");
      EXPECT_TRUE(is_number_dash_number(middle)) << written;
      EXPECT_EQ(read_file("mp4/title.mp4"), c.earlier);
      // substr(4) drops "mp4/". The kept name comes first because the digit after "title." sorts
      // before the "m" of "mp4".
      EXPECT_EQ(names_in("mp4"), (std::vector<std::string>{written.substr(4), "title.mp4"}));
    }
    EXPECT_EQ(read_file(written), "one|three|");
  }
}

TEST_F(BHebinTest, MissingDirectoryFailsNamingItAndLeavesOutputUntouched) {
  std::filesystem::create_directory("mp4");
  write_file("mp4/title.mp4", "previous");
  try {
    merge("m3u8/1699999999/", "mp4/title.mp4");
    FAIL() << "no exception";
  } catch (const Failure& e) {
    EXPECT_NE(english(e).find("m3u8/1699999999/"), std::string::npos) << english(e);
  }
  EXPECT_EQ(read_file("mp4/title.mp4"), "previous");
}

TEST_F(BHebinTest, BadNameFailsBeforeTheOutputIsTouched) {
  std::filesystem::create_directory("mp4");
  write_file("mp4/title.mp4", "previous");
  segment("1.ts", "one");
  segment("a.ts", "stray");
  try {
    merge(kDir, "mp4/title.mp4");
    FAIL() << "no exception";
  } catch (const Failure& e) {
    EXPECT_NE(english(e).find("a.ts"), std::string::npos) << english(e);
    EXPECT_NE(english(e).find(kDir), std::string::npos) << english(e);
  }
  EXPECT_EQ(read_file("mp4/title.mp4"), "previous");
  // A second run with a free output name checks the exact exception type, and that a stray name
  // creates no output either.
  EXPECT_THROW(merge(kDir, "mp4/other.mp4"), SegmentNameError);
  EXPECT_FALSE(std::filesystem::exists("mp4/other.mp4"));
}

TEST_F(BHebinTest, PassesOverTheProgramsOwnTemporaryFiles) {
  segment("1.ts", "one|");
  segment("2.ts", "two|");
  // b_hebin drops temporary names before it checks that each name has a number; in the other order
  // these two files would fail the merge as stray names.
  segment(temporary_name("3.ts"), "half of three");
  segment(".3.ts.8123456789-4.part", "left by another run");
  merge(kDir, "mp4/title.mp4");
  EXPECT_EQ(read_file("mp4/title.mp4"), "one|two|");
}

TEST_F(BHebinTest, CreatesTheOutputDirectory) {
  segment("1.ts", "x");
  // Makes sure that the fixture has not created the directory, so that its existence afterwards is
  // the merge's doing.
  ASSERT_FALSE(std::filesystem::exists("mp4"));
  merge(kDir, "mp4/title.mp4");
  EXPECT_EQ(read_file("mp4/title.mp4"), "x");
}

TEST_F(BHebinTest, UnreadableSegmentFailsNamingItAndLeavesAnEarlierOutputAsItWas) {
  std::filesystem::create_directory("mp4");
  write_file("mp4/title.mp4", "an earlier complete output");
  segment("1.ts", "one");
  // The name passes the number check, which looks at names only, so the failure comes while
  // appending, when "one" is already in the temporary file.
  std::filesystem::create_directory("m3u8/1700000000/2.ts");  // a directory, not a file
  segment("3.ts", "three");
  ::testing::internal::CaptureStderr();
  try {
    merge(kDir, "mp4/title.mp4");
    FAIL() << "no exception";
  } catch (const Failure& e) {
    EXPECT_NE(english(e).find("m3u8/1700000000/2.ts"), std::string::npos) << english(e);
  }
  // Steps 0 and 1 of 3 were reported before the failure, but an unfinished merge prints no line to
  // a captured standard error.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_file("mp4/title.mp4"), "an earlier complete output");
  EXPECT_EQ(names_in("mp4"), std::vector<std::string>{"title.mp4"});
  EXPECT_EQ(names_in(kDir), (std::vector<std::string>{"1.ts", "2.ts", "3.ts"}));
}

TEST_F(BHebinTest, OutputThatCannotBeCreatedFailsBeforeAnythingIsWritten) {
  segment("1.ts", "one");
  std::filesystem::create_directories("mp4/in the way.mp4/inside");
  // The file name has 304 characters, above the 255 that common file systems allow.
  const std::string too_long = "mp4/" + std::string(300, 't') + ".mp4";
  // The line shows the start of a long name, cut where "…" stands.
  const std::string too_long_shown = "mp4/" + std::string(196, 't') + "…";
  for (const auto& [out, named] :
       {std::pair{std::string("mp4/in the way.mp4"), std::string("mp4/in the way.mp4")},
        std::pair{too_long, too_long_shown}}) {
    try {
      merge(kDir, out);
      FAIL() << "no exception for " << out;
    } catch (const Failure& e) {
      // rfind from position 0 tests only the start of the line, since the reason after the colon
      // is the system's own text and varies by platform.
      EXPECT_EQ(english(e).rfind("cannot create " + named + ": ", 0), 0u) << english(e);
    }
    // No temporary file has appeared beside the directory, because require_creatable fails before
    // FileInProgress is made.
    EXPECT_EQ(names_in("mp4"), std::vector<std::string>{"in the way.mp4"});
  }
}

}  // namespace
}  // namespace vget
