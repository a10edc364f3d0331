#include "resolve/line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace vget {
namespace {

TEST(LineEnds, MakesEachCrlfALfAndLeavesEveryOtherCr) {
  const struct {
    std::string text;
    std::string lf;
  } cases[] = {
      {"#EXTM3U\r\n#EXTINF:4,\r\na.ts\r\n", "#EXTM3U\n#EXTINF:4,\na.ts\n"},
      {"a\nb\r\nc", "a\nb\nc"},              // mixed line ends
      {"a\r\r\n", "a\r\n"},                  // only the CR before the LF goes
      {"a\rb\r", "a\rb\r"},                  // a lone CR is no line end
      {"\r\n\r\n", "\n\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    lf_line_ends(text);
    EXPECT_EQ(text, c.lf) << c.text.size() << " bytes";
  }
}

}  // namespace
}  // namespace vget
