/*
 * Compares whole lists of lines, so an extra, absent or misplaced line fails a test as much as a
 * wrong word does. numbered makes the segments and named_lines the lines expected for them; the
 * two must follow the same pattern.
 */
#include "screen/missing_segments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vget {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A cause in words that read the same in every language, as a fetch's own words do.
Message cause(const std::string& words) { return message(TextId::outside_cause, {outside(words)}); }

// The status goes round from 400 to 409 with the index, so within the ten named segments a cause
// set beside the wrong address would show.
std::vector<MissingSegment> numbered(int n) {
  std::vector<MissingSegment> missing;
  for (int i = 0; i < n; ++i) {
    missing.push_back(
        {"https://h/s" + std::to_string(i) + ".ts", cause("HTTP 40" + std::to_string(i % 10))});
  }
  return missing;
}

std::vector<std::string> named_lines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    lines.push_back("https://h/s" + std::to_string(i) + ".ts: HTTP 40" + std::to_string(i % 10));
  }
  return lines;
}

// Steps over the edges of the listing: none missing, one, exactly the limit, one past it, and far
// past it.
TEST(MissingSegmentLines, CountsThenUpToTenSegmentsThenHowManyMore) {
  EXPECT_THAT(missing_segment_lines(5, {}), IsEmpty());
  EXPECT_THAT(missing_segment_lines(6, {{"https://h/a/s2.ts", cause("HTTP 403")}}),
              ElementsAre("共 6 个片段，其中 1 个下载失败，输出文件缺少这些片段",
                          "https://h/a/s2.ts: HTTP 403"));

  // Ten is the limit itself: all are named, and no line about others follows.
  std::vector<std::string> ten = named_lines(10);
  ten.insert(ten.begin(), "共 30 个片段，其中 10 个下载失败，输出文件缺少这些片段");
  EXPECT_THAT(missing_segment_lines(30, numbered(10)), ElementsAreArray(ten));

  // The eleventh segment appears only as the 1 in the last line.
  std::vector<std::string> eleven = named_lines(10);
  eleven.insert(eleven.begin(), "共 30 个片段，其中 11 个下载失败，输出文件缺少这些片段");
  eleven.push_back("……另有 1 个片段未列出");
  EXPECT_THAT(missing_segment_lines(30, numbered(11)), ElementsAreArray(eleven));

  // 2000 missing less the 10 named gives 1990.
  std::vector<std::string> all = named_lines(10);
  all.insert(all.begin(), "共 2000 个片段，其中 2000 个下载失败，输出文件缺少这些片段");
  all.push_back("……另有 1990 个片段未列出");
  EXPECT_THAT(missing_segment_lines(2000, numbered(2000)), ElementsAreArray(all));
}

// A line break in the address or a carriage return in the cause must come out as visible
// characters, or one entry would take up two lines or overwrite itself.
TEST(MissingSegmentLines, AddressAndCauseStayOnOneLine) {
  EXPECT_THAT(
      missing_segment_lines(3, {{"https://h/a\nb\x1b/s1.ts", cause("cannot write m3u8/\r.part")}}),
      ElementsAre("共 3 个片段，其中 1 个下载失败，输出文件缺少这些片段",
                  "https://h/a\\nb\\x1b/s1.ts: cannot write m3u8/\\r.part"));
}

// A playlist entry may be megabytes long: the line shows its start, and the cause after it.
TEST(MissingSegmentLines, ALongAddressIsShownCutAndTheCauseWhole) {
  const std::string address = "https://h/" + std::string(1u << 20, 'a') + "/s1.ts";
  EXPECT_THAT(missing_segment_lines(3, {{address, cause("HTTP 404")}}),
              ElementsAre("共 3 个片段，其中 1 个下载失败，输出文件缺少这些片段",
                          "https://h/" + std::string(190, 'a') + "…: HTTP 404"));
}

}  // namespace
}  // namespace vget
