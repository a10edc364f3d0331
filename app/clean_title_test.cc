#include "app/clean_title.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/ascii_escaped.h"

namespace vget {
namespace {

struct TitleCase {
  const char* name;
  std::string title;
  std::string clean;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class CleanTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(CleanTitle, LeavesOutSeparatorsPathCharactersAndControls) {
  EXPECT_EQ(testing::ascii_escaped(clean_title(GetParam().title)),
            testing::ascii_escaped(GetParam().clean));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanTitle,
    ::testing::Values(
        TitleCase{"separators", "My_title,_A_&amp;_B_", "My_title_A_amp_B_"},
        TitleCase{"slash", "a/b", "ab"}, TitleCase{"path_climbing", "..\\..\\x/../y", "....x..y"},
        TitleCase{"only_removable", "&;,/\\", ""},
        // A NUL would cut the path short.
        TitleCase{"nul", std::string("ab\0cd", 5), "abcd"}, TitleCase{"tab", "标题\tx", "标题x"},
        // A listing of "mp4/" would retitle the terminal.
        TitleCase{"osc_title", "A\x1b]0;PWNED\x07\x01\tB_", "A]0PWNEDB_"},
        TitleCase{"every_c0_and_del",
                  std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                              "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"
                              "x\x7f",
                              34),
                  "x"},
        // Titles without them are unchanged, whatever else they hold: the file name is theirs.
        TitleCase{"printable_ascii", " !\"#$%'()*+-.0123456789:<=>?@AZ[]^_`az{|}~",
                  " !\"#$%'()*+-.0123456789:<=>?@AZ[]^_`az{|}~"},
        TitleCase{"chinese_and_emoji", "中文标题_第一集\xf0\x9f\x98\x80",
                  "中文标题_第一集\xf0\x9f\x98\x80"},
        // What the screen escapes leaves the name too: C1 controls (U+0080..U+009F) and the
        // bidirectional overrides and isolates, which would show "gpj.exe" as "exe.jpg".
        TitleCase{"c1_and_bidi_leave",
                  "a\xc2\x80\xc2\x85\xc2\x9b"
                  "b\xe2\x80\xaa\xe2\x80\xae"
                  "c\xe2\x81\xa6\xe2\x81\xa9"
                  "d",
                  "abcd"},
        // Their neighbours stay: U+00A0, U+2029, U+202F and U+206A are no such characters.
        TitleCase{"neighbours_stay",
                  "\xc2\xa0\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
                  "\xc2\xa0\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vget
