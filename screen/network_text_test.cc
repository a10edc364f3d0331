/*
 * Tests the escaping and the cutting of outside text, first by tables of exact results and then by
 * properties over generated bytes. The escape table runs through both escaped and shown, its texts
 * being too short to be cut; the cut table runs through shown alone. The generated texts check
 * what must hold for any input: the output needs no further escaping, and the cut form is a
 * beginning of the whole one.
 */
#include "screen/network_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "testing/ascii_escaped.h"

namespace vget {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct EscapeCase {
  const char* name;
  std::string in;
  std::string out;
};
// Prints the input through ascii_escaped and not as it is, since these texts hold the very
// characters a terminal acts on.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << testing::ascii_escaped(c.in); }

class NetworkTextEscape : public ::testing::TestWithParam<EscapeCase> {};

// Short texts: a value line and a message show them alike.
TEST_P(NetworkTextEscape, ShowsNothingTheTerminalWouldActOn) {
  // Both sides go through the same function, so a failure prints its result and not the raw
  // control characters.
  EXPECT_EQ(testing::ascii_escaped(escaped(GetParam().in)), testing::ascii_escaped(GetParam().out));
  EXPECT_EQ(testing::ascii_escaped(shown(GetParam().in)), testing::ascii_escaped(GetParam().out));
}

// Some literals are written in two pieces because a \x escape takes in every hex digit after it:
// "\x9b" directly followed by "2J" would be read as \x9b2. The "nul" case gives its length, as a
// string made from the bare literal would end before the zero byte. Where the bytes form no valid
// character they are taken one at a time, so a surrogate's three bytes give three escapes and not
// one. The names become test names through the last argument, hence letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkTextEscape,
    ::testing::Values(
        EscapeCase{"plain", "plain text", "plain text"},
        EscapeCase{"backslash_kept", "a\\x1b", "a\\x1b"},
        EscapeCase{"line_breaks_and_tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
        EscapeCase{"nul", std::string("nul\0", 4), "nul\\x00"},
        EscapeCase{"csi_and_del", "\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        EscapeCase{"osc_title", "\x1b]0;PWNED\x07https://h/m.m3u8",
                   "\\x1b]0;PWNED\\x07https://h/m.m3u8"},
        EscapeCase{"other_c0", "\x01\x1f", "\\x01\\x1f"},
        // U+0080..U+009F are two bytes in UTF-8; U+009B is a CSI of its own to some terminals.
        EscapeCase{"c1_as_utf8",
                   "\xc2\x80\xc2\x9b"
                   "2J\xc2\x9f",
                   "\\x80\\x9b2J\\x9f"},
        EscapeCase{"after_c1", "\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},
        EscapeCase{"bidi_overrides", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
                   "\\u202a\\u202b\\u202c\\u202d\\u202e"},
        EscapeCase{"bidi_isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
                   "\\u2066\\u2067\\u2068\\u2069"},
        // A disguised name: unescaped, it shows as "mp4/clip4pm..jpg".
        EscapeCase{"disguised_name", "mp4/clip\xe2\x80\xaegpj..mp4", "mp4/clip\\u202egpj..mp4"},
        // Neighbours of the overrides are ordinary characters.
        EscapeCase{"next_to_bidi", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
                   "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        EscapeCase{"chinese_and_emoji", "\xe6\xa0\x87\xe9\xa2\x98\xf0\x9f\x98\x80",
                   "\xe6\xa0\x87\xe9\xa2\x98\xf0\x9f\x98\x80"},
        // Bytes that begin no UTF-8 character, each shown by its value.
        EscapeCase{"lone_c1_byte",
                   "a\x9b"
                   "2Jb",
                   "a\\x9b2Jb"},
        EscapeCase{"lone_continuation", "\x80", "\\x80"},
        EscapeCase{"cut_character_at_end", "x\xe6\xa0", "x\\xe6\\xa0"},
        EscapeCase{"cut_character_before_ascii", "\xe6\xa0x", "\\xe6\\xa0x"},
        EscapeCase{"overlong_slash", "\xc0\xaf", "\\xc0\\xaf"},
        EscapeCase{"overlong_c1", "\xe0\x82\x9b", "\\xe0\\x82\\x9b"},
        EscapeCase{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        EscapeCase{"beyond_unicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        EscapeCase{"f5_and_ff", "\xf5\xff", "\\xf5\\xff"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct CutCase {
  const char* name;
  std::string in;
  std::string out;
};
// The name only: an input here can be a mebibyte long.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class NetworkTextCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(NetworkTextCut, MessagesShowAtMost200Characters) {
  EXPECT_EQ(testing::ascii_escaped(shown(GetParam().in)), testing::ascii_escaped(GetParam().out));
}

// The control character stands after more than a million others, so the test also shows that
// escaping goes on to the very end.
TEST(NetworkText, ValueLinesAreNeverCut) {
  const std::string long_address = "https://h/" + std::string(1u << 20, 'a') + "/";
  EXPECT_EQ(escaped(long_address + "\x1b"), long_address + "\\x1b");
}

// Lengths that put the next piece right at the limit of 200: one more character fits after 199,
// and a four-character \xNN fits exactly after 196.
const std::string a200(200, 'a');
const std::string a199(199, 'a');
const std::string a196(196, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkTextCut,
    ::testing::Values(CutCase{"exactly_200", a200, a200}, CutCase{"201", a200 + "b", a200 + "…"},
                      CutCase{"one_mebibyte", std::string(1u << 20, 'a'), a200 + "…"},
                      CutCase{"200_chinese", repeated("中", 200), repeated("中", 200)},
                      // Characters, not bytes: the cut never splits one.
                      CutCase{"201_chinese", repeated("中", 201), repeated("中", 200) + "…"},
                      CutCase{"chinese_at_the_cut", a199 + "中文", a199 + "中…"},
                      // An escape is never split: it goes whole or not at all.
                      CutCase{"escape_past_the_cut",
                              a199 + "\x1b"
                                     "b",
                              a199 + "…"},
                      CutCase{"escape_up_to_the_cut",
                              a196 + "\x1b"
                                     "b",
                              a196 + "\\x1b…"},
                      CutCase{"invalid_bytes_at_the_cut", a199 + "\xff\xfe", a199 + "…"},
                      CutCase{"bidi_at_the_cut",
                              std::string(194, 'a') + "\xe2\x80\xae"
                                                      "b",
                              std::string(194, 'a') + "\\u202e…"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Whatever bytes arrive, what is shown is whole UTF-8 with no control character, no
// bidirectional override and at most 200 characters and the mark of the cut.
TEST(NetworkText, AnyBytesShowAsHarmlessUtf8) {
  // Pieces a hostile text is likely made of, picked by a fixed pseudo-random sequence.
  const std::string_view pieces[] = {"a",
                                     "\\",
                                     "\x1b",
                                     "\x07",
                                     "\x7f",
                                     "\n",
                                     "\xc2",
                                     "\x80",
                                     "\x9b",
                                     "\xc2\x9b",
                                     "\xe2",
                                     "\xe2\x80",
                                     "\xe2\x80\xae",
                                     "\xe2\x81\xa6",
                                     "\xe6\xa0\x87",
                                     "\xf0\x9f\x98\x80",
                                     "\xf4\x90",
                                     "\xff"};
  // A fixed start makes each run build the same texts, so a failure comes back on the next run.
  std::uint32_t state = 2026;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // A linear congruential step; unsigned arithmetic wraps at 32 bits by definition. The values
    // are taken from the upper half, as the low bits of such a sequence repeat after short
    // periods.
    state = state * 1103515245u + 12345u;
    // From 0 to 299 pieces, so empty texts, short ones and ones past the limit can all come up.
    const std::size_t length = (state >> 16) % 300;
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      // Neighbouring pieces may join: "\xc2" and then "\x80" make the control character U+0080,
      // though neither piece is one alone.
      text += pieces[(state >> 16) % std::size(pieces)];
    }
    for (const std::string& out : {shown(text), escaped(text)}) {
      SCOPED_TRACE(testing::ascii_escaped(text));
      // A backslash stays as it is, so escaping a second time changes nothing exactly when no
      // control, override or stray byte is left.
      EXPECT_EQ(escaped(out), out)
          << "not whole UTF-8 free of controls: " << testing::ascii_escaped(out);
    }
    std::string cut = shown(text);
    // The mark comes on top of the 200 characters, so it is taken off before counting. No run of
    // the pieces can form "…", so one at the end comes from the cut.
    if (cut.ends_with("…")) cut.resize(cut.size() - std::string_view("…").size());
    std::size_t characters = 0;
    // Counts the bytes that are not UTF-8 continuation bytes, one for each character.
    for (const char c : cut) characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    EXPECT_LE(characters, kShownCharacters);
    // Cutting may only drop the tail; what stays must match the full escape byte for byte.
    EXPECT_EQ(escaped(text).starts_with(cut), true);
  }
}

}  // namespace
}  // namespace vget
