/*
 * Pins how a list of addresses leads to one naming for the whole job, and how that naming gives an
 * entry its file name. The first test runs a table of lists through choose_segment_naming; the
 * others hand segment_file_name a naming, an address and a position. Names taken from addresses
 * come from tsname_from_url, so the expected results rest on its rules too.
 */
#include "store/segment_naming.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vget {
namespace {

// One list and the naming expected for the whole of it; `what` is printed when the case fails.
struct NamingCase {
  const char* what;
  std::vector<std::string> ts_list;
  SegmentNaming naming;
};

TEST(SegmentNaming, ByAddressOnlyWhileTheNumbersRiseInListOrder) {
  const std::string v = "https://cdn.test/v/";
  const auto by_address = SegmentNaming::by_address;
  const auto by_position = SegmentNaming::by_position;
  // A tie is enough for by_position: 0, 1, 01, 2 stops at the third entry, since 1 is not below 1.
  // An empty list, or one without names, has no pair to compare and stays by_address. The two
  // numbers beyond 64 bits have equal length, so their last digits, 5 and 6, decide.
  const std::vector<NamingCase> cases = {
      {"no entries", {}, by_address},
      {"rising by one", {v + "hls-720p0.ts", v + "hls-720p1.ts", v + "hls-720p2.ts"}, by_address},
      // Compared as numbers: "10" is below "5" as text.
      {"rising with gaps", {v + "p1.ts", v + "p5.ts", v + "p10.ts", v + "p100.ts"}, by_address},
      {"leading zeros, rising", {v + "p007.ts", v + "p8.ts", v + "p09.ts"}, by_address},
      {"beyond 64 bits",
       {v + "p18446744073709551615.ts", v + "p18446744073709551616.ts"},
       by_address},
      {"an entry without a name among rising ones",
       {v + "p1.ts", v + "key.bin", v + "p2.ts"},
       by_address},
      {"no entry with a name", {v + "a.ts", v + "b.ts"}, by_address},
      {"the same number twice (1 and 01)",
       {v + "hls-720p0.ts", v + "hls-720p1.ts", v + "hls-720p01.ts", v + "hls-720p2.ts"},
       by_position},
      // The dashed rule skips five characters: 08, 09, 10, 11 give 8, 9, 0, 1.
      {"numbers that start again",
       {v + "720p-seg-08.ts", v + "720p-seg-09.ts", v + "720p-seg-10.ts", v + "720p-seg-11.ts"},
       by_position},
      {"the same names in two directories",
       {v + "part1/hls-720p0.ts", v + "part1/hls-720p1.ts", v + "part2/hls-720p0.ts",
        v + "part2/hls-720p1.ts"},
       by_position},
      {"told apart only by their query",
       {v + "hls-720p0.ts?n=1", v + "hls-720p0.ts?n=2", v + "hls-720p0.ts?n=3"},
       by_position},
      {"the same address twice", {v + "p1.ts", v + "p2.ts", v + "p2.ts"}, by_position},
      {"falling only at the end",
       {v + "p1.ts", v + "p2.ts", v + "p3.ts", v + "p0.ts"},
       by_position},
      // An entry without a name does not start the comparison again.
      {"falling across an entry without a name",
       {v + "p2.ts", v + "x.ts", v + "p1.ts"},
       by_position},
  };
  for (const NamingCase& c : cases) {
    EXPECT_EQ(choose_segment_naming(c.ts_list), c.naming) << c.what;
  }
}

TEST(SegmentNaming, PositionNamesReplaceAddressNamesButGiveNoEntryANameItLacks) {
  const std::string named = "https://cdn.test/v/hls-720p12.ts?t=1";
  const std::string nameless = "https://cdn.test/v/init.mp4";
  // The position 3 plays no part under by_address: 12 comes from the address, and the query "?t=1"
  // does not get into the name.
  EXPECT_EQ(segment_file_name(SegmentNaming::by_address, named, 3), "12.ts");
  EXPECT_EQ(segment_file_name(SegmentNaming::by_position, named, 3), "3.ts");
  EXPECT_EQ(segment_file_name(SegmentNaming::by_position, named, 0), "0.ts");
  EXPECT_EQ(segment_file_name(SegmentNaming::by_address, nameless, 3), std::nullopt);
  // by_position still asks the address for a name before putting the position in its place, so an
  // entry without one stays out.
  EXPECT_EQ(segment_file_name(SegmentNaming::by_position, nameless, 3), std::nullopt);
}

TEST(SegmentNaming, FragmentsAreNamedByTheirPlaceWhateverTheirAddress) {
  for (const std::string url : {"https://cdn.test/v/seg-7.m4s", "https://cdn.test/v/hls-720p12.ts",
                                "https://cdn.test/v/x"}) {
    // This naming returns before the address is looked at: the one that would give "12.ts" becomes
    // "4.ts" like the others.
    EXPECT_EQ(segment_file_name(SegmentNaming::fragments_by_position, url, 4), "4.ts") << url;
  }
}

}  // namespace
}  // namespace vget
