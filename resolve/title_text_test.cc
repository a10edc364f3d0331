/*
 * Pins by exact comparison which bytes title_from_raw changes.
 */
#include "resolve/title_text.h"

#include <gtest/gtest.h>

namespace vget {
namespace {

TEST(TitleFromRaw, EveryBlankBecomesAnUnderscoreAndNothingElseChanges) {
  EXPECT_EQ(title_from_raw("My  video title "), "My__video_title_");
  // C2 A0 is the UTF-8 no-break space, a different character from U+0020.
  EXPECT_EQ(title_from_raw("tab\there\nand\xC2\xA0nbsp"), "tab\there\nand\xC2\xA0nbsp");
  EXPECT_EQ(title_from_raw("A &amp; B <b>x</b>"), "A_&amp;_B_<b>x</b>");
  EXPECT_EQ(title_from_raw(""), "");
}

}  // namespace
}  // namespace vget
