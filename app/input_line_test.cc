/*
 * Feeds string streams to the line readers, mostly several calls on one stream, so that a result
 * also shows where the previous read stopped.
 */
#include "app/input_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vget {
namespace {

TEST(InputLine, DropsOnlyTheLineTerminator) {
  std::istringstream in("https://a/b\n https://c \r\nlast");
  EXPECT_EQ(read_input_line(in), "https://a/b");
  EXPECT_EQ(read_input_line(in), " https://c ");
  // No terminator follows, yet getline succeeds, having read characters before the end.
  EXPECT_EQ(read_input_line(in), "last");
  EXPECT_EQ(read_input_line(in), std::nullopt);
}

TEST(InputLine, EmptyLineIsALineAndEndOfInputIsNot) {
  std::istringstream in("\n");
  EXPECT_EQ(read_input_line(in), "");
  EXPECT_EQ(read_input_line(in), std::nullopt);
}

TEST(InputLine, AByteOrderMarkIsDroppedOnlyAtTheVeryStart) {
  std::istringstream in("\xEF\xBB\xBFhttps://a\r\n\xEF\xBB\xBFhttps://b\r\nhttps://c");
  EXPECT_EQ(read_first_input_line(in), "https://a");
  // The plain reader looks for no mark, so these three bytes stay in the line.
  EXPECT_EQ(read_input_line(in), "\xEF\xBB\xBFhttps://b");
  EXPECT_EQ(read_input_line(in), "https://c");
  EXPECT_EQ(read_input_line(in), std::nullopt);

  std::istringstream only_mark("\xEF\xBB\xBF");
  EXPECT_EQ(read_first_input_line(only_mark), "");
  std::istringstream half_mark("\xEF\xBBhttps://a\n");
  // Two of the mark's three bytes do not match the prefix, so nothing is erased.
  EXPECT_EQ(read_first_input_line(half_mark), "\xEF\xBBhttps://a");
  std::istringstream empty("");
  EXPECT_EQ(read_first_input_line(empty), std::nullopt);
}

TEST(AddressCheck, AcceptsOnlyAnExactHttpsBeginning) {
  EXPECT_TRUE(is_accepted_address("https://example.test/watch"));
  // Only five letters are compared; no colon or slash is needed.
  EXPECT_TRUE(is_accepted_address("httpsnot an address"));
  EXPECT_FALSE(is_accepted_address("http://example.test/"));
  EXPECT_FALSE(is_accepted_address(" https://example.test/"));
  EXPECT_FALSE(is_accepted_address("HTTPS://example.test/"));
  EXPECT_FALSE(is_accepted_address(""));
}

}  // namespace
}  // namespace vget
