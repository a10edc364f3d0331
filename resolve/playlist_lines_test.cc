#include "resolve/playlist_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/ascii_escaped.h"

namespace vget {
namespace {

TEST(PlaylistLines, MakesEachCrlfALfAndDropsBlanksAtTheEndOfTagLines) {
  const struct {
    std::string text;
    std::string even;
  } kLineCases[] = {
      {"#EXTM3U\r\n#EXTINF:4,\r\na.ts\r\n", "#EXTM3U\n#EXTINF:4,\na.ts\n"},
      {"a\nb\r\nc", "a\nb\nc"},                  // mixed line ends, none at the end
      {"a\r\r\n", "a\r\n"},                      // only the CR before the LF goes
      {"a\rb\r", "a\rb\r"},                      // a lone CR is no line end
      {"\r\n\r\n", "\n\n"},
      {"", ""},
      {"#EXTINF:4, \t\na.ts\n#EXT-X-ENDLIST \r\n", "#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n"},
      {"#EXT-X-ENDLIST\t ", "#EXT-X-ENDLIST"},  // the last line, without a line end
      {"# \n#\t\r\n", "#\n#\n"},                 // a tag line of blanks only
      {"a.ts \n b.ts\t\r\n", "a.ts \n b.ts\t\n"},  // entry lines keep their blanks
      {"#EXTINF:4, x \n", "#EXTINF:4, x\n"},     // blanks inside a line stay
  };
  for (const auto& c : kLineCases) {
    std::string text = c.text;
    even_playlist_lines(text);
    EXPECT_EQ(text, c.even) << testing::ascii_escaped(c.text);
  }
}

}  // namespace
}  // namespace vget
