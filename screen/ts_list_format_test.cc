#include "screen/ts_list_format.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/ascii_escaped.h"

namespace vget {
namespace {

struct FormatCase {
  std::vector<std::string> list;
  std::string printed;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << testing::ascii_escaped(c.printed); }

class TsListFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TsListFormat, PrintsOneLineWithQuotesAndEscapes) {
  EXPECT_EQ(format_ts_list(GetParam().list), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TsListFormat,
    ::testing::Values(
        FormatCase{{}, "[]"}, FormatCase{{"https://h/a/s0.ts"}, "['https://h/a/s0.ts']"},
        FormatCase{{"a", "b", "c"}, "['a', 'b', 'c']"},
        // A single quote alone switches to double quotes; with both, single quotes and \'.
        FormatCase{{"it's"}, "[\"it's\"]"}, FormatCase{{"say \"hi\""}, "['say \"hi\"']"},
        FormatCase{{"it's \"x\""}, "['it\\'s \"x\"']"}, FormatCase{{"a\\b"}, "['a\\\\b']"},
        // A two-line entry (tag line captured with its segment) stays on one printed line.
        FormatCase{{"#EXT-X-BYTERANGE:10@0\nseg1.ts"}, "['#EXT-X-BYTERANGE:10@0\\nseg1.ts']"},
        FormatCase{{"a\r\tb"}, "['a\\r\\tb']"},
        FormatCase{{std::string("a\0b\x1b\x7f", 5)}, "['a\\x00b\\x1b\\x7f']"},
        FormatCase{{"\xc2\x85x"}, "['\\x85x']"},
        FormatCase{{"\x1b]0;PWNED\x07x.ts"}, "['\\x1b]0;PWNED\\x07x.ts']"},
        FormatCase{{"a\xe2\x80\xae"
                    "b\xe2\x81\xa6"},
                   "['a\\u202eb\\u2066']"},
        FormatCase{{"a\x9b"
                    "b"},
                   "['a\\x9bb']"},
        FormatCase{{"视频/片段 1.ts"}, "['视频/片段 1.ts']"}));

// A long list is handed out in pieces of whole entries (so of whole characters, for a console
// that takes UTF-16), which make the same text.
TEST(TsListFormat, ALongListComesInPiecesOfWholeEntries) {
  std::vector<std::string> list;
  for (int i = 0; i < 5000; ++i)
    list.push_back("https://h/视频/" + std::string(80, 'x') + std::to_string(i));
  std::vector<std::string> pieces;
  format_ts_list(list, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
  ASSERT_GT(pieces.size(), 5u);
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_LE(piece.size(), 64u * 1024 + 200);
    EXPECT_TRUE(piece.ends_with("'") || piece.ends_with("']")) << piece.substr(piece.size() - 20);
    joined += piece;
  }
  EXPECT_EQ(joined, format_ts_list(list));
  EXPECT_EQ(pieces.back().back(), ']');
}

}  // namespace
}  // namespace vget
