#include "resolve/segment_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vget {
namespace {

using ::testing::ElementsAre;

TEST(SegmentAddresses, RelativeEntriesFollowTheBase) {
  EXPECT_THAT(segment_addresses("https://cdn.test/v/", {"hls-720p0.ts", "hls-720p1.ts"}),
              ElementsAre("https://cdn.test/v/hls-720p0.ts", "https://cdn.test/v/hls-720p1.ts"));
}

TEST(SegmentAddresses, EntriesHoldingTheBasesFirstFourCharactersStayUnchanged) {
  EXPECT_THAT(segment_addresses("https://cdn.test/v/",
                                {"https://other.test/s0.ts", "http://plain.test/s1.ts",
                                 "myhttpseg.ts", "seg-http", "htt.ts"}),
              ElementsAre("https://other.test/s0.ts", "http://plain.test/s1.ts", "myhttpseg.ts",
                          "seg-http", "https://cdn.test/v/htt.ts"));
}

TEST(SegmentAddresses, TheFourCharactersComeFromTheBaseWhateverItsScheme) {
  EXPECT_THAT(segment_addresses("ftp://h/v/", {"ftp:x.ts", "https://a.test/b.ts"}),
              ElementsAre("ftp:x.ts", "ftp://h/v/https://a.test/b.ts"));
}

TEST(SegmentAddresses, TheFourCharactersAreCodePointsNotBytes) {
  // "\xc3\xa9" is U+00E9: the lead is the whole "\xc3\xa9\xc3\xa9/x", not its first four bytes.
  EXPECT_THAT(
      segment_addresses("\xc3\xa9\xc3\xa9/x/", {"\xc3\xa9\xc3\xa9.ts", "\xc3\xa9\xc3\xa9/x.ts"}),
      ElementsAre("\xc3\xa9\xc3\xa9/x/\xc3\xa9\xc3\xa9.ts", "\xc3\xa9\xc3\xa9/x.ts"));
}

TEST(SegmentAddresses, AnEntryStartingWithASlashGivesTwoSlashes) {
  EXPECT_THAT(segment_addresses("https://cdn.test/v/", {"/abs/s0.ts"}),
              ElementsAre("https://cdn.test/v//abs/s0.ts"));
}

TEST(SegmentAddresses, AShortBaseIsLookedForWholeAndAnEmptyOneIsInEveryEntry) {
  EXPECT_THAT(segment_addresses("a/", {"xa/y.ts", "z.ts"}), ElementsAre("xa/y.ts", "a/z.ts"));
  EXPECT_THAT(segment_addresses("", {"z.ts"}), ElementsAre("z.ts"));
}

TEST(SegmentAddresses, NoEntriesNoAddresses) {
  EXPECT_TRUE(segment_addresses("https://cdn.test/v/", {}).empty());
}

}  // namespace
}  // namespace vget
