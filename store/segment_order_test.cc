/*
 * Pins the merge order and which names have a number at all. The sorting tests compare the whole
 * list that order_segment_names returns, and some call segment_number directly to show which
 * digits the cut leaves. The suite at the end puts each bad name through both functions, as one
 * returns nothing where the other throws.
 */
#include "store/segment_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vget {
namespace {

using ::testing::ElementsAre;

TEST(OrderSegmentNamesTest, SortsByNumberNotByText) {
  EXPECT_THAT(order_segment_names({"10.ts", "2.ts", "1.ts", "100.ts", "9.ts"}),
              ElementsAre("1.ts", "2.ts", "9.ts", "10.ts", "100.ts"));
}

TEST(OrderSegmentNamesTest, ComparesNumbersOfAnyLengthExactly) {
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds. The two longest
  // numbers differ only in their last digit, which rounding to a double would lose.
  EXPECT_THAT(order_segment_names({"99999999999999999999999.ts", "100.ts",
                                   "99999999999999999999998.ts", "18446744073709551616.ts"}),
              ElementsAre("100.ts", "18446744073709551616.ts", "99999999999999999999998.ts",
                          "99999999999999999999999.ts"));
}

TEST(OrderSegmentNamesTest, LeadingZerosDoNotCount) {
  // "0.ts" and "000.ts" both reduce to an empty digit string; the tie goes to the name, and "."
  // sorts before "0".
  EXPECT_THAT(order_segment_names({"010.ts", "9.ts", "007.ts", "0.ts", "000.ts"}),
              ElementsAre("0.ts", "000.ts", "007.ts", "9.ts", "010.ts"));
}

TEST(OrderSegmentNamesTest, EqualNumbersKeepAnOrderIndependentOfTheInput) {
  // The names are sorted as text first, and the stable sort by number keeps that order among the
  // three sevens.
  const auto expected = ElementsAre("007.ts", "07.ts", "7.ts", "8.ts");
  EXPECT_THAT(order_segment_names({"7.ts", "8.ts", "007.ts", "07.ts"}), expected);
  EXPECT_THAT(order_segment_names({"07.ts", "007.ts", "8.ts", "7.ts"}), expected);
}

TEST(OrderSegmentNamesTest, DropsAnyLastThreeCharacters) {
  // "1234" counts as 1 and ties with "1.ts", which comes first because "." sorts before "2".
  EXPECT_THAT(order_segment_names({"2abc", "1234", "1.ts"}), ElementsAre("1.ts", "1234", "2abc"));
}

TEST(OrderSegmentNamesTest, LastThreeCharactersAreCodePointsNotBytes) {
  // U+00E9 and U+0482 take two bytes each; "810\xd2\x82s" is 8, 1, 0, U+0482, s.
  EXPECT_EQ(segment_number("7.t\xc3\xa9"), "7");
  // Dropping s, U+0482 and 0 leaves "81"; dropping three bytes would leave "810".
  EXPECT_EQ(segment_number("810\xd2\x82s"), "81");
  EXPECT_THAT(order_segment_names({"810\xd2\x82s", "9.ts", "7.t\xc3\xa9"}),
              ElementsAre("7.t\xc3\xa9", "9.ts", "810\xd2\x82s"));
  // Not valid UTF-8: the last three bytes go.
  EXPECT_EQ(segment_number("12\xff.ts"), std::nullopt);
  EXPECT_EQ(segment_number("12\xffts"), "12");
}

TEST(OrderSegmentNamesTest, EmptyListStaysEmpty) { EXPECT_TRUE(order_segment_names({}).empty()); }

class BadSegmentNameTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BadSegmentNameTest, NameThatIsNotANumberAndThreeCharactersThrows) {
  EXPECT_FALSE(segment_number(GetParam()));
  // The bad name stands between two good ones: it fails the whole call and is not just left out.
  EXPECT_THROW(order_segment_names({"1.ts", GetParam(), "2.ts"}), SegmentNameError);
}

// Names of up to three characters have nothing left in front of the cut. The others keep something
// that is no ASCII digit: "1.5.ts" leaves "1.5", and "12.ts.part" leaves "12.ts.p".
INSTANTIATE_TEST_SUITE_P(Table, BadSegmentNameTest,
                         ::testing::Values("a.ts", ".ts", "ts", "", "1", "-1.ts", "+1.ts", "1 .ts",
                                           " 1.ts", "1.5.ts", "12.ts.part", "0x1.ts",
                                           ".12.ts.123-1.part",
                                           "\xd9\xa1.ts"));  // an Arabic-Indic digit one

}  // namespace
}  // namespace vget
