#include "resolve/get_ts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "resolve/address_text.h"
#include "resolve/resolve_error.h"
#include "screen/message_text.h"

namespace vget {
namespace {

using ::testing::ElementsAreArray;

std::string english(const ResolveError& e) { return message_text(e.said(), Language::english); }

struct GetTsCase {
  const char* rule;
  std::string url;
  std::string content;
  std::string base;  // the segment base, for the caller to show
  std::vector<std::string> ts_list;
};

void PrintTo(const GetTsCase& c, std::ostream* os) { *os << c.rule; }

const std::string kTwoSegments =
    "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nhls-720p0.ts\n"
    "#EXTINF:10.0,\nhls-720p1.ts\n#EXT-X-ENDLIST\n";

const GetTsCase kGetTsCases[] = {
    {"relative entries follow the segment base, in playlist order",
     "https://cdn.test/videos/ab/hls-720p.m3u8",
     kTwoSegments,
     "https://cdn.test/videos/ab/",
     {"https://cdn.test/videos/ab/hls-720p0.ts", "https://cdn.test/videos/ab/hls-720p1.ts"}},
    {"the base comes from the first variant's address, not the chosen one",
     "https://cdn.test/v/480p/index.m3u8",
     "#EXTINF:4,\nseg-1.ts\n#EXT-X-ENDLIST\n",
     "https://cdn.test/v/480p/",
     {"https://cdn.test/v/480p/seg-1.ts"}},
    {"a slash inside the query ends the base there",
     "https://cdn.test/v/hls.m3u8?t=a/b",
     "#EXTINF:4,\nseg.ts\n#EXT-X-ENDLIST\n",
     "https://cdn.test/v/hls.m3u8?t=a/",
     {"https://cdn.test/v/hls.m3u8?t=a/seg.ts"}},
    {"entries holding \"http\" after a scheme are used unchanged, without one read as RFC 3986",
     "https://cdn.test/v/hls.m3u8",
     "#EXTINF:4,\nhttps://edge.test/s0.ts?x=1\n#EXTINF:4,\nmyhttpseg.ts\n#EXTINF:4,\ns2.ts\n"
     "#EXT-X-ENDLIST\n",
     "https://cdn.test/v/",
     {"https://edge.test/s0.ts?x=1", "https://cdn.test/v/myhttpseg.ts",
      "https://cdn.test/v/s2.ts"}},
    {"an entry starting with a slash is a path on the base's host",
     "https://cdn.test/v/hls.m3u8",
     "#EXTINF:4,\n/abs/s0.ts\n#EXTINF:4,\n//edge.test/s1.ts\n#EXT-X-ENDLIST\n",
     "https://cdn.test/v/",
     {"https://cdn.test/abs/s0.ts", "https://edge.test/s1.ts"}},
    {"a byte-range tag after the comma gives one two-line entry",
     "https://cdn.test/v/hls.m3u8",
     "#EXTINF:4,\n#EXT-X-BYTERANGE:500@0\nall.ts\n#EXT-X-ENDLIST\n",
     "https://cdn.test/v/",
     {"https://cdn.test/v/#EXT-X-BYTERANGE:500@0\nall.ts"}},
    {"without the final tag line the last segment is missing",
     "https://cdn.test/v/hls.m3u8",
     "#EXTM3U\n#EXTINF:10.0,\nhls-720p0.ts\n#EXTINF:10.0,\nhls-720p1.ts\n",
     "https://cdn.test/v/",
     {"https://cdn.test/v/hls-720p0.ts"}},
    {"carriage-return line ends give an empty list",
     "https://cdn.test/v/hls.m3u8",
     "#EXTM3U\r\n#EXTINF:10.0,\r\nhls-720p0.ts\r\n#EXTINF:10.0,\r\nhls-720p1.ts\r\n"
     "#EXT-X-ENDLIST\r\n",
     "https://cdn.test/v/",
     {}},
    {"an error page gives an empty list",
     "https://cdn.test/v/hls.m3u8",
     "<html><body>404 Not Found</body></html>",
     "https://cdn.test/v/",
     {}},
    {"an address with no slash gives an empty base, found in every entry",
     "hls.m3u8",
     "#EXTINF:4,\ns0.ts\n#EXT-X-ENDLIST\n",
     "",
     {"s0.ts"}},
};

class GetTsTest : public ::testing::TestWithParam<GetTsCase> {};

TEST_P(GetTsTest, ListsTheSegmentsFromTheSegmentBase) {
  const GetTsCase& c = GetParam();
  EXPECT_EQ(through_last_slash(c.url), c.base);
  EXPECT_THAT(get_ts(c.url, c.content), ElementsAreArray(c.ts_list));
}

INSTANTIATE_TEST_SUITE_P(Rules, GetTsTest, ::testing::ValuesIn(kGetTsCases));

TEST(GetTs, TakesAsManySegmentsAsTheLimitAndFailsPastItNamingBoth) {
  std::string three = "#EXTM3U\n";
  for (int i = 0; i < 3; ++i) three += "#EXTINF:4,\ns" + std::to_string(i) + ".ts\n";
  const std::string four = three + "#EXTINF:4,\ns3.ts\n#EXT-X-ENDLIST\n";
  three += "#EXT-X-ENDLIST\n";
  EXPECT_EQ(get_ts("https://cdn.test/v/hls.m3u8", three, 3).size(), 3u);
  try {
    get_ts("https://cdn.test/v/hls.m3u8", four, 3);
    ADD_FAILURE() << "four segments taken";
  } catch (const ResolveError& e) {
    EXPECT_EQ(english(e),
              "https://cdn.test/v/: more than 3 segments in the media playlist, the most a job "
              "takes is 3");
  }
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
  EXPECT_EQ(get_ts(base + "hls.m3u8", playlist, kMaxSegments, list_bytes).size(), 3u);
  try {
    get_ts(base + "hls.m3u8", playlist, kMaxSegments, list_bytes - 1);
    ADD_FAILURE() << "taken past the limit";
  } catch (const ResolveError& e) {
    EXPECT_EQ(english(e), base + ": the media playlist's segment addresses take more than " +
                              std::to_string(list_bytes - 1) + " bytes, the most a job holds is " +
                              std::to_string(list_bytes - 1) + " bytes");
  }
  // Past both limits: named for the count.
  try {
    get_ts(base + "hls.m3u8", playlist, 2, list_bytes / 2);
    ADD_FAILURE() << "taken past both limits";
  } catch (const ResolveError& e) {
    EXPECT_EQ(english(e),
              base + ": more than 2 segments in the media playlist, the most a job takes is 2");
  }
  // One entry longer than the limit alone; the limit named in MiB as the program has it.
  const std::string long_entry = "#EXTINF:4,\n" + std::string(kMaxSegmentListBytes, 's') + "\n#";
  try {
    get_ts(base + "hls.m3u8", long_entry);
    ADD_FAILURE() << "a longer entry taken";
  } catch (const ResolveError& e) {
    EXPECT_EQ(english(e), base +
                              ": the media playlist's segment addresses take more than "
                              "12 MiB, the most a job holds is 12 MiB");
  }
}

// The base comes from the playlist's address, which a page may fill with anything: in either
// language it is shown escaped and cut, and the limits are the program's own figures.
TEST(GetTs, AFailureShowsTheBaseEscapedAndCutInEitherLanguage) {
  const std::string hostile =
      "https://cdn.test/\x1b]0;owned\x07\u202e" + std::string(300, 'a') + "/";
  const std::string shown_base = "https://cdn.test/\\x1b]0;owned\\x07\\u202e";
  const std::string two = "#EXTINF:4,\ns0.ts\n#EXTINF:4,\ns1.ts\n#EXT-X-ENDLIST\n";
  const std::size_t two_mib = std::size_t{2} << 20;
  const struct {
    std::string content;
    std::size_t max_segments;
    std::size_t max_list_bytes;
    Language language;
    std::string after_base;
  } cases[] = {
      {two, 1, kMaxSegmentListBytes, Language::english,
       ": more than 1 segments in the media playlist, the most a job takes is 1"},
      {two, 1, kMaxSegmentListBytes, Language::chinese,
       "：媒体播放列表中的分段超过 1 个，一个任务最多取 1 个"},
      {"#EXTINF:4,\n" + std::string(two_mib, 's') + "\n#", kMaxSegments, two_mib, Language::chinese,
       "：媒体播放列表的分段地址超过 2 兆字节，一个任务最多容纳 2 兆字节"},
      {two, kMaxSegments, 100, Language::chinese,
       "：媒体播放列表的分段地址超过 100 字节，一个任务最多容纳 100 字节"},
  };
  for (const auto& c : cases) {
    try {
      get_ts(hostile + "hls.m3u8", c.content, c.max_segments, c.max_list_bytes);
      ADD_FAILURE() << c.after_base << ": taken";
    } catch (const ResolveError& e) {
      const std::string text = message_text(e.said(), c.language);
      EXPECT_TRUE(text.starts_with(shown_base)) << text;
      EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
      EXPECT_EQ(text.find("\u202e"), std::string::npos) << "the override itself";
      EXPECT_TRUE(text.ends_with("…" + c.after_base)) << text;
      EXPECT_LT(text.size(), hostile.size()) << text;
    }
  }
}

}  // namespace
}  // namespace vget
