#include "app/input_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vget {
namespace {

TEST(InputLine, DropsOnlyTheLineTerminator) {
  std::istringstream in("https://a/b\n https://c \r\nlast");
  EXPECT_EQ(read_input_line(in), "https://a/b");
  EXPECT_EQ(read_input_line(in), " https://c ");
  EXPECT_EQ(read_input_line(in), "last");
  EXPECT_EQ(read_input_line(in), std::nullopt);
}

TEST(InputLine, EmptyLineIsALineAndEndOfInputIsNot) {
  std::istringstream in("\n");
  EXPECT_EQ(read_input_line(in), "");
  EXPECT_EQ(read_input_line(in), std::nullopt);
}

TEST(AddressCheck, AcceptsOnlyAnExactHttpsBeginning) {
  EXPECT_TRUE(is_accepted_address("https://example.test/watch"));
  EXPECT_TRUE(is_accepted_address("httpsnot an address"));
  EXPECT_FALSE(is_accepted_address("http://example.test/"));
  EXPECT_FALSE(is_accepted_address(" https://example.test/"));
  EXPECT_FALSE(is_accepted_address("HTTPS://example.test/"));
  EXPECT_FALSE(is_accepted_address(""));
}

}  // namespace
}  // namespace vget
