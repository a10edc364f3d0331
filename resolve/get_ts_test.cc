#include "resolve/get_ts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "resolve/resolve_error.h"

namespace vget {
namespace {

using ::testing::ElementsAreArray;

struct GetTsCase {
  const char* rule;
  std::string url;
  std::string content;
  std::string printed;  // the segment base line
  std::vector<std::string> ts_list;
};

void PrintTo(const GetTsCase& c, std::ostream* os) { *os << c.rule; }

const std::string kTwoSegments =
    "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nhls-720p0.ts\n"
    "#EXTINF:10.0,\nhls-720p1.ts\n#EXT-X-ENDLIST\n";

const GetTsCase kCases[] = {
    {"relative entries follow the segment base, in playlist order",
     "https://cdn.test/videos/ab/hls-720p.m3u8",
     kTwoSegments,
     "https://cdn.test/videos/ab/\n",
     {"https://cdn.test/videos/ab/hls-720p0.ts", "https://cdn.test/videos/ab/hls-720p1.ts"}},
    {"the base comes from the first variant's address, not the chosen one",
     "https://cdn.test/v/480p/index.m3u8",
     "#EXTINF:4,\nseg-1.ts\n#EXT-X-ENDLIST\n",
     "https://cdn.test/v/480p/\n",
     {"https://cdn.test/v/480p/seg-1.ts"}},
    {"a slash inside the query ends the base there",
     "https://cdn.test/v/hls.m3u8?t=a/b",
     "#EXTINF:4,\nseg.ts\n#EXT-X-ENDLIST\n",
     "https://cdn.test/v/hls.m3u8?t=a/\n",
     {"https://cdn.test/v/hls.m3u8?t=a/seg.ts"}},
    {"entries holding \"http\" anywhere are used unchanged",
     "https://cdn.test/v/hls.m3u8",
     "#EXTINF:4,\nhttps://edge.test/s0.ts?x=1\n#EXTINF:4,\nmyhttpseg.ts\n#EXTINF:4,\ns2.ts\n"
     "#EXT-X-ENDLIST\n",
     "https://cdn.test/v/\n",
     {"https://edge.test/s0.ts?x=1", "myhttpseg.ts", "https://cdn.test/v/s2.ts"}},
    {"an entry starting with a slash gives two slashes in a row",
     "https://cdn.test/v/hls.m3u8",
     "#EXTINF:4,\n/abs/s0.ts\n#EXT-X-ENDLIST\n",
     "https://cdn.test/v/\n",
     {"https://cdn.test/v//abs/s0.ts"}},
    {"a byte-range tag after the comma gives one two-line entry",
     "https://cdn.test/v/hls.m3u8",
     "#EXTINF:4,\n#EXT-X-BYTERANGE:500@0\nall.ts\n#EXT-X-ENDLIST\n",
     "https://cdn.test/v/\n",
     {"https://cdn.test/v/#EXT-X-BYTERANGE:500@0\nall.ts"}},
    {"without the final tag line the last segment is missing",
     "https://cdn.test/v/hls.m3u8",
     "#EXTM3U\n#EXTINF:10.0,\nhls-720p0.ts\n#EXTINF:10.0,\nhls-720p1.ts\n",
     "https://cdn.test/v/\n",
     {"https://cdn.test/v/hls-720p0.ts"}},
    {"carriage-return line ends give an empty list",
     "https://cdn.test/v/hls.m3u8",
     "#EXTM3U\r\n#EXTINF:10.0,\r\nhls-720p0.ts\r\n#EXTINF:10.0,\r\nhls-720p1.ts\r\n"
     "#EXT-X-ENDLIST\r\n",
     "https://cdn.test/v/\n",
     {}},
    {"an error page gives an empty list",
     "https://cdn.test/v/hls.m3u8",
     "<html><body>404 Not Found</body></html>",
     "https://cdn.test/v/\n",
     {}},
    {"an address with no slash gives an empty base, found in every entry",
     "hls.m3u8",
     "#EXTINF:4,\ns0.ts\n#EXT-X-ENDLIST\n",
     "\n",
     {"s0.ts"}},
};

class GetTsTest : public ::testing::TestWithParam<GetTsCase> {};

TEST_P(GetTsTest, PrintsTheSegmentBaseAndListsTheSegments) {
  const GetTsCase& c = GetParam();
  ::testing::internal::CaptureStdout();
  const std::vector<std::string> ts_list = get_ts(c.url, c.content);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
  EXPECT_THAT(ts_list, ElementsAreArray(c.ts_list));
}

INSTANTIATE_TEST_SUITE_P(Rules, GetTsTest, ::testing::ValuesIn(kCases));

TEST(GetTs, TakesAsManySegmentsAsTheLimitAndFailsPastItNamingBoth) {
  std::string three = "#EXTM3U\n";
  for (int i = 0; i < 3; ++i) three += "#EXTINF:4,\ns" + std::to_string(i) + ".ts\n";
  const std::string four = three + "#EXTINF:4,\ns3.ts\n#EXT-X-ENDLIST\n";
  three += "#EXT-X-ENDLIST\n";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(get_ts("https://cdn.test/v/hls.m3u8", three, 3).size(), 3u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "https://cdn.test/v/\n");
  ::testing::internal::CaptureStdout();
  try {
    get_ts("https://cdn.test/v/hls.m3u8", four, 3);
    ADD_FAILURE() << "four segments taken";
  } catch (const ResolveError& e) {
    EXPECT_STREQ(e.what(),
                 "https://cdn.test/v/: more than 3 segments in the media playlist, the most a job "
                 "takes is 3");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "https://cdn.test/v/\n");
  EXPECT_EQ(kMaxSegments, 500000u);
}

// Each address counts its own bytes (an entry that is an address without the base) and what
// the list keeps beside them; the limit itself is taken, a byte more is not.
TEST(GetTs, TakesAddressesUpToTheByteLimitAndFailsPastItNamingIt) {
  const std::string base = "https://cdn.test/v/";
  const std::string playlist =
      "#EXTINF:4,\ns0.ts\n#EXTINF:4,\nhttps://edge.test/s1.ts\n#EXTINF:4,\ns2.ts\n#EXT-X-ENDLIST\n";
  const std::size_t list_bytes =
      (base.size() + 5) + 23 + (base.size() + 5) + 3 * kSegmentEntryOverhead;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(get_ts(base + "hls.m3u8", playlist, kMaxSegments, list_bytes).size(), 3u);
  try {
    get_ts(base + "hls.m3u8", playlist, kMaxSegments, list_bytes - 1);
    ADD_FAILURE() << "taken past the limit";
  } catch (const ResolveError& e) {
    EXPECT_EQ(std::string(e.what()),
              base + ": the media playlist's segment addresses take more than " +
                  std::to_string(list_bytes - 1) + " bytes, the most a job holds is " +
                  std::to_string(list_bytes - 1) + " bytes");
  }
  // Past both limits: named for the count.
  try {
    get_ts(base + "hls.m3u8", playlist, 2, list_bytes / 2);
    ADD_FAILURE() << "taken past both limits";
  } catch (const ResolveError& e) {
    EXPECT_EQ(std::string(e.what()),
              base + ": more than 2 segments in the media playlist, the most a job takes is 2");
  }
  // One entry longer than the limit alone; the limit named in MiB as the program has it.
  const std::string long_entry = "#EXTINF:4,\n" + std::string(kMaxSegmentListBytes, 's') + "\n#";
  try {
    get_ts(base + "hls.m3u8", long_entry);
    ADD_FAILURE() << "a longer entry taken";
  } catch (const ResolveError& e) {
    EXPECT_EQ(std::string(e.what()), base +
                                         ": the media playlist's segment addresses take more than "
                                         "12 MiB, the most a job holds is 12 MiB");
  }
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace vget
