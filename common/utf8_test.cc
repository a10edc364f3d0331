/*
 * Runs one table of byte strings through both the search for invalid UTF-8 and the throwing
 * function built on it. Each row gives the expected offset, or nothing for valid text, and that
 * one field decides what both parameterized tests expect. A separate test covers how the error
 * shows a source that holds a line feed.
 */
#include "common/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "screen/message_text.h"

namespace vget {
namespace {

struct Utf8Case {
  std::string name;
  // A literal converted to std::string ends at its first NUL, so the row with an embedded NUL
  // passes its length, 3.
  std::string bytes;
  // Counts to the start of the broken sequence, not to the byte that breaks it: "ab\xE2\x82" gives
  // 2, although the text ends at 4.
  std::optional<std::size_t> invalid_at;  // nothing: valid
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Utf8Case. Failures then show the row's name instead of its raw bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Strict : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Strict, FindsTheFirstInvalidSequenceAtItsByteOffset) {
  EXPECT_EQ(find_invalid_utf8(GetParam().bytes), GetParam().invalid_at);
}

TEST_P(Utf8Strict, RequireReturnsValidTextUnchangedAndNamesTheOffsetOtherwise) {
  const Utf8Case& c = GetParam();
  if (!c.invalid_at) {
    EXPECT_EQ(require_utf8(c.bytes, "page"), c.bytes);
    return;
  }
  try {
    require_utf8(c.bytes, "https://video.example/watch?v=1");
    // Reached only when nothing was thrown; it records the failure without throwing, so the
    // handler below does not run.
    ADD_FAILURE() << "no Utf8Error";
  } catch (const Utf8Error& e) {
    EXPECT_EQ(message_text(e.said(), Language::english),
              "https://video.example/watch?v=1: invalid UTF-8 at byte offset " +
                  std::to_string(*c.invalid_at));
  }
}

// Long enough that the ASCII fast path runs before the interesting byte.
const std::string kAscii20 = "#EXTM3U\n#EXTINF:4.0,";

// The row names become part of the test names, so they must be unique and hold only letters,
// digits or underscores. In AfterMultibyteAndAscii the three-byte character moves the search to 3,
// two skips of eight reach 19, single steps reach 23, and the surrogate there is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Strict,
    ::testing::Values(
        // Valid: every length, and the edges of every range.
        Utf8Case{"Empty", "", std::nullopt},
        Utf8Case{"Ascii", "#EXTM3U\n#EXT-X-VERSION:3\n", std::nullopt},
        Utf8Case{"TwoBytes", "caf\xC3\xA9", std::nullopt},
        Utf8Case{"ThreeBytes", "\xE6\xA0\x87\xE9\xA2\x98 title", std::nullopt},
        Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", std::nullopt},
        Utf8Case{"EdgesOfRanges",
                 "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"
                 "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
                 std::nullopt},
        Utf8Case{"NulIsValid", std::string("a\0b", 3), std::nullopt},
        // Overlong forms.
        Utf8Case{"OverlongTwoBytes", "ab\xC0\x80", 2},
        Utf8Case{"OverlongTwoBytesC1", "\xC1\xBF", 0},
        Utf8Case{"OverlongThreeBytes", "ab\xE0\x80\x80", 2},
        Utf8Case{"OverlongThreeBytesHighest", "\xE0\x9F\xBF", 0},
        Utf8Case{"OverlongFourBytes", "ab\xF0\x80\x80\x80", 2},
        Utf8Case{"OverlongFourBytesHighest", "\xF0\x8F\xBF\xBF", 0},
        // Surrogates.
        Utf8Case{"FirstSurrogate", "x\xED\xA0\x80", 1},
        Utf8Case{"LastSurrogate", "x\xED\xBF\xBF", 1},
        // Above U+10FFFF.
        Utf8Case{"AboveMaximum", "ok\xF4\x90\x80\x80", 2},
        Utf8Case{"LeadF5", "\xF5\x80\x80\x80", 0}, Utf8Case{"LeadFF", "\xFF", 0},
        // Continuation bytes out of place.
        Utf8Case{"StrayContinuationFirst", "\x80", 0},
        Utf8Case{"StrayContinuationAfterAscii", "a\xBF", 1},
        Utf8Case{"ExtraContinuation", "\xC3\xA9\xA9", 2},
        // Truncated sequences, at the end and before other text.
        Utf8Case{"TruncatedTwoAtEnd", "ab\xC3", 2},
        Utf8Case{"TruncatedThreeAtEnd", "ab\xE2\x82", 2},
        Utf8Case{"TruncatedFourAtEnd", "ab\xF0\x9F\x98", 2},
        Utf8Case{"TruncatedBeforeAscii", "\xE2\x82z", 0},
        // Offsets past the fast path, and only the first fault counts.
        Utf8Case{"AfterLongAscii", kAscii20 + "\xC0\x80", 20},
        Utf8Case{"AfterMultibyteAndAscii", "\xE6\xA0\x87" + kAscii20 + "\xED\xA0\x80", 23},
        Utf8Case{"FirstOfSeveral", "abc\x80\xFF", 3}),
    [](const ::testing::TestParamInfo<Utf8Case>& p) { return p.param.name; });

TEST(Utf8Error, SourceIsShownOnOneLine) {
  try {
    require_utf8("\xFF", "line\nbreak");
    ADD_FAILURE() << "no Utf8Error";
  } catch (const Utf8Error& e) {
    // The doubled backslash stands for one backslash and an n in the shown text, so the message
    // stays on one line.
    EXPECT_EQ(message_text(e.said(), Language::english),
              "line\\nbreak: invalid UTF-8 at byte offset 0");
  }
}

}  // namespace
}  // namespace vget
