/*
 * Compares titles and escape sequences with literal strings, so no terminal is needed.
 */
#include "screen/window_progress_text.h"

#include <gtest/gtest.h>

namespace vget {
namespace {

TEST(WindowTitleText, CountAndWholePercentRoundedDown) {
  EXPECT_EQ(window_title_text(123, 300, Language::english), "vget 123/300 (41%)");
  EXPECT_EQ(window_title_text(0, 300, Language::english), "vget 0/300 (0%)");
  // 299 of 300 is 99.67 percent; rounding down keeps 100 for a job with nothing left to store.
  EXPECT_EQ(window_title_text(299, 300, Language::english), "vget 299/300 (99%)");
  EXPECT_EQ(window_title_text(300, 300, Language::english), "vget 300/300 (100%)");
  EXPECT_EQ(window_title_text(0, 0, Language::english), "vget 0/0 (100%)");
  EXPECT_EQ(stored_percent(499'999, 500'000), 99u);
  // The Chinese title differs in its added words and full-width parentheses, while the numbers
  // stay the same.
  EXPECT_EQ(window_title_text(123, 300, Language::chinese), "vget 已下载 123/300（41%）");
}

// The bytes no terminal here shows: the taskbar's progress is Windows Terminal's alone.
TEST(WindowTitleSequences, BytesAsTerminalsReadThem) {
  EXPECT_EQ(kPushTitle, "\x1b[22;2t");
  EXPECT_EQ(kPopTitle, "\x1b[23;2t");
  EXPECT_EQ(set_title_sequence("vget 1/3 (33%)"), "\x1b]2;vget 1/3 (33%)\x07");
  EXPECT_EQ(taskbar_progress_sequence(41, false), "\x1b]9;4;1;41\x07");
  EXPECT_EQ(taskbar_progress_sequence(7, true), "\x1b]9;4;2;7\x07");
  // A percentage above 100 is sent as 100.
  EXPECT_EQ(taskbar_progress_sequence(250, false), "\x1b]9;4;1;100\x07");
  EXPECT_EQ(kTaskbarProgressOff, "\x1b]9;4;0\x07");
}

}  // namespace
}  // namespace vget
