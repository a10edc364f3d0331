/*
 * Pins the exact or partial text progress_text() returns, without touching standard error. The
 * first test covers a bar that is not in place, silent until the last file; the second covers one
 * redrawn in place, from its empty start to the line break that ends it.
 */
#include "screen/progress_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vget {
namespace {

TEST(ProgressBarTest, OffTerminalOnlyThePlainFinalLine) {
  const ProgressBar bar{12, false};
  for (std::size_t done = 0; done < 12; ++done)
    EXPECT_EQ(progress_text(bar, done, Language::english), "");
  EXPECT_EQ(progress_text(bar, 12, Language::english), "merged 12/12\n");
  // With no files, done equals total from the start, so the final line comes at once.
  EXPECT_EQ(progress_text(ProgressBar{0, false}, 0, Language::english), "merged 0/0\n");
  EXPECT_EQ(progress_text(bar, 12, Language::chinese), "已合并 12/12\n");
}

TEST(ProgressBarTest, OnTerminalRedrawsInPlaceAndEndsTheLine) {
  const ProgressBar bar{4, true};
  const std::string start = progress_text(bar, 0, Language::english);
  const std::string half = progress_text(bar, 2, Language::english);
  const std::string end = progress_text(bar, 4, Language::english);
  EXPECT_EQ(start.front(), '\r');
  EXPECT_NE(start.find("0/4"), std::string::npos);
  EXPECT_EQ(start.find('#'), std::string::npos);
  EXPECT_EQ(half.front(), '\r');
  EXPECT_NE(half.find("2/4"), std::string::npos);
  // Two of four files must fill exactly half the cells.
  EXPECT_EQ(std::count(half.begin(), half.end(), '#'), std::count(half.begin(), half.end(), '.'));
  EXPECT_EQ(half.find('\n'), std::string::npos);
  EXPECT_NE(end.find("4/4"), std::string::npos);
  EXPECT_EQ(end.find('.'), std::string::npos);
  EXPECT_EQ(end.back(), '\n');
}

}  // namespace
}  // namespace vget
