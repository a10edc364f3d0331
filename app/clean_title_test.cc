#include "app/clean_title.h"

#include <gtest/gtest.h>

namespace vget {
namespace {

TEST(CleanTitle, RemovesSeparatorsAndPathCharacters) {
  EXPECT_EQ(clean_title("My_title,_A_&amp;_B_"), "My_title_A_amp_B_");
  EXPECT_EQ(clean_title("a/b"), "ab");
  EXPECT_EQ(clean_title("..\\..\\x/../y"), "....x..y");
  EXPECT_EQ(clean_title("&;,/\\"), "");
  EXPECT_EQ(clean_title("标题\tx"), "标题\tx");
}

TEST(CleanTitle, DropsNulSoThePathIsNotCutShort) {
  EXPECT_EQ(clean_title(std::string("ab\0cd", 5)), "abcd");
}

}  // namespace
}  // namespace vget
