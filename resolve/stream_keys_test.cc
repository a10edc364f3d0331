/*
 * Feeds small handwritten playlists to read_stream_keys and compares what comes back, or what is
 * thrown, with expected text. Two parameterized suites carry most of the rules: KeysCase rows for
 * playlists that are taken, RefusalCase rows for those that end in UnsupportedStream. The single
 * tests after them cover what a row cannot hold, such as an IV that outgrows 64 bits, the number
 * of runs, the Chinese wording, the byte limit and the reading of addresses. Playlists are put
 * together from tag lines and segments(), while hex, described and seq bring actual and expected
 * ciphers to the same textual form.
 */
#include "resolve/stream_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "screen/message_text.h"

namespace vget {
namespace {

using ::testing::ElementsAreArray;

const std::string kBase = "https://cdn.test/v/";

// Writes two lower-case digits per byte, high half first, so 0x0f gives "0f" and a block compares
// as plain text. Expected IVs must therefore be in lower case, even where the playlist writes them
// in capitals.
std::string hex(const AesBlock& block) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps b >> 4 within 0 to 15; a negative value from a signed byte of 0x80 or
  // more would index before kHex.
  for (const unsigned char b : block) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// A cipher as "<key address> <iv in hex>", or "clear".
std::string described(const StreamKeys& keys, const std::optional<SegmentCipher>& cipher) {
  if (!cipher) return "clear";
  // at() throws on a key index outside key_addresses, so a wrong index fails the test instead of
  // reading past the vector.
  return keys.key_addresses.at(cipher->key) + " " + hex(cipher->iv);
}

// One accepted playlist and everything expected of it. The ciphers may name just some of the
// segments, and an index past the last one is allowed, as 99 in the clear playlist. If a playlist
// has encrypted segments, list at least one of them or an encrypted init section, because the test
// works out the expected encrypted() from these fields alone.
struct KeysCase {
  const char* rule;
  std::string playlist;
  std::vector<std::pair<std::size_t, std::string>> ciphers;  // segment index -> described
  // Full addresses after resolving, in order of first use; both the order and the number are
  // compared.
  std::vector<std::string> key_addresses;
  std::string init;  // "<address>: <described cipher>", or "" for no init section
};
// googletest finds this by argument-dependent lookup and shows the rule as the parameter's value.
// Without it, the output would hold a dump of the struct's bytes. It has to stay in the namespace
// of KeysCase to be found.
void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.rule; }

// An empty fixture that ties the tests to their parameter type. Refusals need a fixture of their
// own, since a TEST_P body runs for all the rows instantiated for its fixture.
class StreamKeysTest : public ::testing::TestWithParam<KeysCase> {};

// Reads the row's playlist once, then checks the result from four sides: the cipher of the listed
// segments, the list of key addresses, the init section and encrypted(). The checks are EXPECTs,
// so one mismatch does not hide the others.
TEST_P(StreamKeysTest, GivesEachSegmentTheKeyAboveIt) {
  const KeysCase& c = GetParam();
  const StreamKeys keys = read_stream_keys(kBase, c.playlist);
  for (const auto& [index, cipher] : c.ciphers) {
    EXPECT_EQ(described(keys, keys.cipher_of(index)), cipher) << "segment " << index;
  }
  // Matches element by element, so an unused key that slipped into the list, or a key listed
  // twice, fails here even when the ciphers are right.
  EXPECT_THAT(keys.key_addresses, ElementsAreArray(c.key_addresses));
  // Folds the optional init section into one string, so that absence, address and cipher are
  // checked in a single comparison. An absent section becomes "", which is what a row without a
  // map expects.
  EXPECT_EQ(keys.init ? keys.init->address + ": " + described(keys, keys.init->cipher) : "",
            c.init);
  // The expected encrypted() is derived from the row rather than stored in it: one listed segment
  // other than "clear" is enough.
  const bool any_segment = std::any_of(c.ciphers.begin(), c.ciphers.end(),
                                       [](const auto& entry) { return entry.second != "clear"; });
  // An init string ends in ": clear" when the section has no cipher, and in the digits of its IV
  // otherwise. The empty check comes along because "" does not end in ": clear" either and would
  // count as encrypted.
  const bool init_encrypted = !c.init.empty() && !c.init.ends_with(": clear");
  EXPECT_EQ(keys.encrypted(), any_segment || init_encrypted);
}

// Capital digits on purpose of the comparison: the rows expect 000102030405060708090a0b0c0d0e0f,
// so this also shows that both cases of a digit are read alike.
const std::string kIvA = "0x000102030405060708090A0B0C0D0E0F";
// Has no 0x, so that it serves both as an expected IV and, behind "IV=0x", as the text of a tag.
const std::string kZeroIv = "00000000000000000000000000000000";
// The IV a segment takes from its media sequence number n.
std::string seq(unsigned n) {
  // Holds the low 64 bits as 16 digits, filled from the right. For n = 300 the remainders are 12,
  // 2 and 1, which leaves 000000000000012c; for n = 0 the loop does not run and the zeros stay.
  // The high 64 bits are put in front as 16 more zeros, so numbers that carry past 64 bits need a
  // literal instead.
  std::string low = "0000000000000000";
  for (int i = 15; i >= 0 && n > 0; --i, n /= 16) low[i] = "0123456789abcdef"[n % 16];
  return "0000000000000000" + low;
}

// Makes count entries of two lines, named from `from` on: segments(2, 2) gives s2.ts and s3.ts. A
// segment's index comes from its place in the playlist, not from its name, so consecutive calls
// should go on counting for the two to agree. No #EXT-X-ENDLIST is added; a caller that wants one
// appends it.
std::string segments(int from, int count) {
  std::string text;
  for (int i = from; i < from + count; ++i) text += "#EXTINF:4,\ns" + std::to_string(i) + ".ts\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StreamKeysTest,
    ::testing::Values(
        KeysCase{"a clear playlist",
                 "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n" + segments(0, 3) + "#EXT-X-ENDLIST\n",
                 {{0, "clear"}, {2, "clear"}, {99, "clear"}},
                 {},
                 ""},
        KeysCase{"the tag's IV for every segment under it; a relative URI follows the base",
                 "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k/1.key\",IV=" + kIvA + "\n" +
                     segments(0, 3) + "#EXT-X-ENDLIST\n",
                 {{0, kBase + "k/1.key 000102030405060708090a0b0c0d0e0f"},
                  {2, kBase + "k/1.key 000102030405060708090a0b0c0d0e0f"}},
                 {kBase + "k/1.key"},
                 ""},
        KeysCase{"without an IV, the media sequence number plus the segment's place",
                 "#EXT-X-MEDIA-SEQUENCE:300\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.test/"
                 "a\"\n" +
                     segments(0, 3) + "#EXT-X-ENDLIST\n",
                 {{0, "https://keys.test/a " + seq(300)}, {2, "https://keys.test/a " + seq(302)}},
                 {"https://keys.test/a"},
                 ""},
        KeysCase{"no media sequence tag counts from 0; a tag below the keys still counts",
                 "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n" + segments(0, 2) +
                     "#EXT-X-MEDIA-SEQUENCE:16\n#EXT-X-ENDLIST\n",
                 {{0, kBase + "k " + seq(16)}, {1, kBase + "k " + seq(17)}},
                 {kBase + "k"},
                 ""},
        KeysCase{"the first media sequence tag counts",
                 "#EXT-X-MEDIA-SEQUENCE:5\r\n#EXT-X-MEDIA-SEQUENCE:9\n#EXT-X-KEY:METHOD=AES-128,"
                 "URI=\"k\"\n" +
                     segments(0, 1) + "#EXT-X-ENDLIST\n",
                 {{0, kBase + "k " + seq(5)}},
                 {kBase + "k"},
                 ""},
        KeysCase{"rotation: each key from its tag down; a key used twice is listed once",
                 "#EXT-X-KEY:METHOD=AES-128,URI=\"a.key\"\n" + segments(0, 2) +
                     "#EXT-X-KEY:METHOD=AES-128,URI=\"https://cdn.test/v/b.key\"\n" +
                     segments(2, 2) +
                     "#EXT-X-KEY:METHOD=AES-128,URI=\"https://cdn.test/v/a.key\"\n" +
                     segments(4, 1) + "#EXT-X-ENDLIST\n",
                 {{1, kBase + "a.key " + seq(1)},
                  {2, kBase + "b.key " + seq(2)},
                  {3, kBase + "b.key " + seq(3)},
                  {4, kBase + "a.key " + seq(4)}},
                 {kBase + "a.key", kBase + "b.key"},
                 ""},
        KeysCase{
            "NONE in the middle ends encryption until the next key",
            "#EXT-X-KEY:METHOD=AES-128,URI=\"a\",IV=0x" + kZeroIv + "\n" + segments(0, 1) +
                "#EXT-X-KEY:METHOD=NONE\n" + segments(1, 2) +
                "#EXT-X-KEY:METHOD=AES-128,URI=\"a\"\n" + segments(3, 1) + "#EXT-X-ENDLIST\n",
            {{0, kBase + "a " + kZeroIv}, {1, "clear"}, {2, "clear"}, {3, kBase + "a " + seq(3)}},
            {kBase + "a"},
            ""},
        KeysCase{"only the last key tag above a segment counts, and only used keys are listed",
                 "#EXT-X-KEY:METHOD=AES-128,URI=\"unused\"\n#EXT-X-KEY:METHOD=AES-128,URI=\"b\","
                 "IV=0X" +
                     std::string(32, 'f') + "\n" + segments(0, 1) +
                     "#EXT-X-KEY:METHOD=AES-128,URI=\"after-the-last\"\n#EXT-X-ENDLIST\n",
                 {{0, kBase + "b " + std::string(32, 'f')}},
                 {kBase + "b"},
                 ""},
        KeysCase{"duplicate attributes: the first counts; unknown ones are passed over",
                 "#EXT-X-KEY:METHOD=AES-128,URI=\"first\",URI=\"second\",KEYFORMATVERSIONS=\"1\","
                 "KEYFORMAT=\"identity\",X-OTHER=3\r\n" +
                     segments(0, 1) + "#EXT-X-ENDLIST\n",
                 {{0, kBase + "first " + seq(0)}},
                 {kBase + "first"},
                 ""},
        KeysCase{"a map without a key is clear; a relative map address follows the base",
                 "#EXT-X-MAP:URI=\"init.mp4\"\n" + segments(0, 2) + "#EXT-X-ENDLIST\n",
                 {{0, "clear"}, {1, "clear"}},
                 {},
                 kBase + "init.mp4: clear"},
        KeysCase{"a map under a key takes it, with the first segment's IV",
                 "#EXT-X-MEDIA-SEQUENCE:40\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n"
                 "#EXT-X-MAP:URI=\"https://init.test/i.mp4\"\n" +
                     segments(0, 2) + "#EXT-X-ENDLIST\n",
                 {{0, kBase + "k " + seq(40)}, {1, kBase + "k " + seq(41)}},
                 {kBase + "k"},
                 "https://init.test/i.mp4: " + kBase + "k " + seq(40)},
        KeysCase{"a map above the key is clear, the segments below the key are not",
                 "#EXT-X-MAP:URI=\"i.mp4\"\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=" + kIvA + "\n" +
                     segments(0, 1) + "#EXT-X-ENDLIST\n",
                 {{0, kBase + "k 000102030405060708090a0b0c0d0e0f"}},
                 {kBase + "k"},
                 kBase + "i.mp4: clear"},
        KeysCase{"blanks around commas and at the line's end; attributes in any order",
                 "#EXT-X-KEY:IV=" + kIvA + " ,\tURI=\"../key.bin\", METHOD=AES-128 \t\n" +
                     segments(0, 1) + "#EXT-X-ENDLIST\n",
                 {{0, "https://cdn.test/key.bin 000102030405060708090a0b0c0d0e0f"}},
                 {"https://cdn.test/key.bin"},
                 ""},
        KeysCase{"an IV of fewer digits is a number, padded with zeros on the left",
                 "#EXT-X-KEY:METHOD=AES-128,URI=\"a\",IV=0X10eF\n" + segments(0, 1) +
                     "#EXT-X-KEY:METHOD=AES-128,URI=\"a\",IV=0xabc \n" + segments(1, 1) +
                     "#EXT-X-KEY:METHOD=AES-128,URI=\"a\",IV=0x1" + std::string(31, '0') + "\n" +
                     segments(2, 1) + "#EXT-X-ENDLIST\n",
                 {{0, kBase + "a 000000000000000000000000000010ef"},
                  {1, kBase + "a 00000000000000000000000000000abc"},
                  {2, kBase + "a 10000000000000000000000000000000"}},
                 {kBase + "a"},
                 ""},
        KeysCase{"blanks and a CR at the end of other tags; KEYFORMAT identity with its versions",
                 "#EXT-X-MEDIA-SEQUENCE:12 \t\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\","
                 "KEYFORMAT=\"identity\",KEYFORMATVERSIONS=\"1/2\"\n" +
                     segments(0, 1) + "#EXT-X-ENDLIST\n",
                 {{0, kBase + "k " + seq(12)}},
                 {kBase + "k"},
                 ""},
        KeysCase{"the same map again after a discontinuity, under the same key, is one section",
                 "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-MAP:URI=\"i.mp4\"\n" +
                     segments(0, 1) + "#EXT-X-DISCONTINUITY\n#EXT-X-MAP:URI=\"i.mp4\" \n" +
                     segments(1, 1) + "#EXT-X-MAP:URI=\"i.mp4\"\n#EXT-X-ENDLIST\n",
                 {{0, kBase + "k " + seq(0)}, {1, kBase + "k " + seq(1)}},
                 {kBase + "k"},
                 kBase + "i.mp4: " + kBase + "k " + seq(0)},
        KeysCase{"a map with its key's IV",
                 "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=" + kIvA + "\n#EXT-X-MAP:URI=\"i.mp4\"\n" +
                     segments(0, 1) + "#EXT-X-ENDLIST\n",
                 {{0, kBase + "k 000102030405060708090a0b0c0d0e0f"}},
                 {kBase + "k"},
                 kBase + "i.mp4: " + kBase + "k 000102030405060708090a0b0c0d0e0f"}));

// The sequence number is 2^64 - 1, the largest a uint64_t holds. Segment 0 fills the low eight
// bytes with ff, and adding 1 for segment 1 must carry into the high eight bytes. A sum kept in 64
// bits would wrap round to an IV of zeros.
TEST(StreamKeys, CountsTheIvPastSixtyFourBits) {
  const StreamKeys keys = read_stream_keys(
      kBase, "#EXT-X-MEDIA-SEQUENCE:18446744073709551615\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n" +
                 segments(0, 2) + "#EXT-X-ENDLIST\n");
  EXPECT_EQ(hex(keys.cipher_of(0)->iv), "0000000000000000ffffffffffffffff");
  EXPECT_EQ(hex(keys.cipher_of(1)->iv), "00000000000000010000000000000000");
}

// A list of many segments under one key tag is one run, however long.
TEST(StreamKeys, KeepsOneRunForSegmentsUnderOneKey) {
  std::string playlist = "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n";
  // The entries share one address on purpose: segments are counted by entry, so repeated addresses
  // still make 10000 of them.
  for (int i = 0; i < 10000; ++i) playlist += "#EXTINF:1,\ns.ts\n";
  playlist += "#EXT-X-ENDLIST\n";
  const StreamKeys keys = read_stream_keys(kBase, playlist);
  // The tag gives no IV, so the IV differs from segment to segment although the key does not. That
  // must not split the run: it keeps an empty IV, and cipher_of works the number out from the
  // index.
  EXPECT_EQ(keys.runs.size(), 1u);
  // 9999 is 0x270f, so the last segment still gets its own IV out of the single run.
  EXPECT_EQ(hex(keys.cipher_of(9999)->iv), seq(9999));
}

// One playlist that must be refused. The message is the complete English text and is compared
// exactly, so a change of wording in the program has to be made here too.
struct RefusalCase {
  const char* rule;
  std::string playlist;
  std::string message;
};
// Serves the same purpose as the PrintTo for KeysCase: the rule names the row in the output.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.rule; }

class StreamKeysRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Passes just when UnsupportedStream is thrown with the expected words. A normal return reaches
// ADD_FAILURE, and another exception, a plain ResolveError included, is not caught here and fails
// the test.
TEST_P(StreamKeysRefusal, ThrowsUnsupportedStreamWithOneLine) {
  try {
    read_stream_keys(kBase, GetParam().playlist);
    ADD_FAILURE() << "taken";
  } catch (const UnsupportedStream& e) {
    EXPECT_EQ(message_text(e.said(), Language::english), GetParam().message);
  }
}

const std::string kByteRange =
    "the media playlist addresses byte ranges of one file (#EXT-X-BYTERANGE), which this "
    "program does not fetch";
// The shared beginning of the key tag messages; a row adds the reason that follows the colon.
const std::string kMalformedKey = "the media playlist's key tag (#EXT-X-KEY) is malformed: ";
const std::string kIvMalformed = "its IV is not 0x and 1 to 32 hexadecimal digits";
const std::string kSecondMap =
    "the media playlist names more than one init section (#EXT-X-MAP), which this program does "
    "not join";

// Some rows pin down choices that are easy to lose. SAMPLE-AES-CTR is refused even with no segment
// under the tag. An IV of 33 zeros is refused for its number of digits, not its value. The same
// map address with a different key, IV or an added BYTERANGE counts as a second map, and the last
// of these is reported as such, not as a byte range. The sequence number 99999999999999999999 is
// all digits but exceeds 18446744073709551615, the largest 64-bit value, so it is treated as no
// number.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamKeysRefusal,
    ::testing::Values(
        RefusalCase{"a byte range above a segment",
                    "#EXTINF:4,\n#EXT-X-BYTERANGE:500@0\nall.ts\n#EXT-X-ENDLIST\n", kByteRange},
        RefusalCase{"a byte range below the last segment, with a CRLF",
                    segments(0, 1) + "#EXT-X-BYTERANGE:500\r\n", kByteRange},
        RefusalCase{"SAMPLE-AES", "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n" + segments(0, 1),
                    "the stream is protected by SAMPLE-AES, which this program does not decrypt"},
        RefusalCase{"SAMPLE-AES-CTR, even with no segment below it",
                    segments(0, 1) + "#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"k\"\n",
                    "the stream is protected by SAMPLE-AES-CTR, which this program does not "
                    "decrypt"},
        RefusalCase{"another method, shown escaped",
                    "#EXT-X-KEY:METHOD=AES-256\x1b[2J,URI=\"k\"\n" + segments(0, 1),
                    "the stream is protected by AES-256\\x1b[2J, which this program does not "
                    "decrypt"},
        RefusalCase{
            "another key format",
            "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"com.drm.test\"\n" + segments(0, 1),
            "the stream is protected by AES-128 with the key format com.drm.test, which "
            "this program does not decrypt"},
        RefusalCase{"AES-128 without a URI", "#EXT-X-KEY:METHOD=AES-128\n" + segments(0, 1),
                    kMalformedKey + "AES-128 without a URI"},
        RefusalCase{"an empty URI", "#EXT-X-KEY:METHOD=AES-128,URI=\"\"\n" + segments(0, 1),
                    kMalformedKey + "AES-128 without a URI"},
        RefusalCase{"a URI not quoted", "#EXT-X-KEY:METHOD=AES-128,URI=k\n" + segments(0, 1),
                    kMalformedKey + "its URI is not a quoted string"},
        RefusalCase{"no METHOD", "#EXT-X-KEY:URI=\"k\"\n" + segments(0, 1),
                    kMalformedKey + "it names no METHOD"},
        RefusalCase{"a quoted METHOD", "#EXT-X-KEY:METHOD=\"AES-128\",URI=\"k\"\n" + segments(0, 1),
                    kMalformedKey + "its METHOD is a quoted string"},
        RefusalCase{"an unterminated quote", "#EXT-X-KEY:METHOD=AES-128,URI=\"k\n" + segments(0, 1),
                    kMalformedKey + "its attribute list cannot be read"},
        RefusalCase{"an IV of no digits",
                    "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x\n" + segments(0, 1),
                    kMalformedKey + kIvMalformed},
        RefusalCase{"an IV of a blank between digits",
                    "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x12 34\n" + segments(0, 1),
                    kMalformedKey + kIvMalformed},
        RefusalCase{"a quoted IV",
                    "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=\"0x12\"\n" + segments(0, 1),
                    kMalformedKey + kIvMalformed},
        RefusalCase{"an IV of 33 digits",
                    "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x" + std::string(33, '0') + "\n" +
                        segments(0, 1),
                    kMalformedKey + kIvMalformed},
        RefusalCase{"an IV with a letter past f",
                    "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x" + std::string(31, '0') + "g\n" +
                        segments(0, 1),
                    kMalformedKey + kIvMalformed},
        RefusalCase{"an IV without 0x",
                    "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=" + std::string(32, '0') + "\n" +
                        segments(0, 1),
                    kMalformedKey + kIvMalformed},
        RefusalCase{"a map with a byte range",
                    "#EXT-X-MAP:URI=\"i.mp4\",BYTERANGE=\"700@0\"\n" + segments(0, 1),
                    "the media playlist's init section (#EXT-X-MAP) is a byte range of a file, "
                    "which this program does not fetch"},
        RefusalCase{"a second map above the first segment",
                    "#EXT-X-MAP:URI=\"a.mp4\"\n#EXT-X-MAP:URI=\"b.mp4\"\n" + segments(0, 1),
                    "the media playlist names more than one init section (#EXT-X-MAP), which this "
                    "program does not join"},
        RefusalCase{"a second map below the last segment",
                    "#EXT-X-MAP:URI=\"a.mp4\"\n" + segments(0, 1) + "#EXT-X-MAP:URI=\"b.mp4\"\n",
                    "the media playlist names more than one init section (#EXT-X-MAP), which this "
                    "program does not join"},
        RefusalCase{"another map after a discontinuity",
                    "#EXT-X-MAP:URI=\"a.mp4\"\n" + segments(0, 1) +
                        "#EXT-X-DISCONTINUITY\n#EXT-X-MAP:URI=\"b.mp4\"\n" + segments(1, 1),
                    kSecondMap},
        RefusalCase{"the same map again under another key",
                    "#EXT-X-MAP:URI=\"a.mp4\"\n" + segments(0, 1) +
                        "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-MAP:URI=\"a.mp4\"\n" +
                        segments(1, 1),
                    kSecondMap},
        RefusalCase{"the same map again with another IV",
                    "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x1\n#EXT-X-MAP:URI=\"a.mp4\"\n" +
                        segments(0, 1) +
                        "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x2\n#EXT-X-MAP:URI=\"a.mp4\"\n" +
                        segments(1, 1),
                    kSecondMap},
        RefusalCase{"the same map again with a byte range",
                    "#EXT-X-MAP:URI=\"a.mp4\"\n" + segments(0, 1) +
                        "#EXT-X-MAP:URI=\"a.mp4\",BYTERANGE=\"9@0\"\n" + segments(1, 1),
                    kSecondMap},
        RefusalCase{"a map without a URI", "#EXT-X-MAP:BYTE=1\n" + segments(0, 1),
                    "the media playlist's init section tag (#EXT-X-MAP) has no URI"},
        RefusalCase{"a map below the first segment",
                    segments(0, 1) + "#EXT-X-MAP:URI=\"a.mp4\"\n" + segments(1, 1),
                    "the media playlist's init section (#EXT-X-MAP) comes after its first "
                    "segment, which this program does not join"},
        RefusalCase{"IVs counted from a media sequence that is no number",
                    "#EXT-X-MEDIA-SEQUENCE:99999999999999999999\n#EXT-X-KEY:METHOD=AES-128,"
                    "URI=\"k\"\n" +
                        segments(0, 1) + "#EXT-X-ENDLIST\n",
                    "the media playlist's #EXT-X-MEDIA-SEQUENCE is no number, and the IVs of its "
                    "encrypted segments are counted from it"}));

// The Chinese words hold the reason a tag cannot be read in their own language too, and the
// playlist's own text escaped.
TEST(StreamKeys, RefusalsReadInChineseWithTheReasonAndTheOutsideTextInside) {
  const struct {
    std::string playlist;
    std::string chinese;
  } cases[] = {
      {"#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x12g\n" + segments(0, 1),
       "媒体播放列表的密钥标签（#EXT-X-KEY）格式有误：其 IV 不是 0x 加 1 至 32 位十六进制数字"},
      {"#EXT-X-MAP:URI=i.mp4\n" + segments(0, 1),
       "媒体播放列表的初始化段标签（#EXT-X-MAP）格式有误：其 URI 不是带引号的字符串"},
      {"#EXT-X-KEY:METHOD=AES-256\x1b[2J\u202e,URI=\"k\"\n" + segments(0, 1),
       "该视频流采用 AES-256\\x1b[2J\\u202e 保护，本程序无法解密"},
  };
  // The try block sits inside the loop, so one case that is taken or reads differently does not
  // keep the rest from running. The expected text in the failure tells the cases apart.
  for (const auto& c : cases) {
    try {
      read_stream_keys(kBase, c.playlist);
      ADD_FAILURE() << c.chinese << ": taken";
    } catch (const UnsupportedStream& e) {
      EXPECT_EQ(message_text(e.said(), Language::chinese), c.chinese);
    }
  }
}

// The counterpart of the refusal for a sequence that is no number: here "x" is in the tag, but the
// key tag brings its own IV, so nothing is counted from the sequence and the playlist is taken.
TEST(StreamKeys, TakesAMediaSequenceThatIsNoNumberWhenNoIvComesFromIt) {
  const StreamKeys keys = read_stream_keys(
      kBase, "#EXT-X-MEDIA-SEQUENCE:x\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=" + kIvA + "\n" +
                 segments(0, 1) + "#EXT-X-ENDLIST\n");
  EXPECT_TRUE(keys.encrypted());
}

// Checks the limit from both sides: a total equal to it is taken, and one byte less is refused.
TEST(StreamKeys, RefusesKeyAddressesPastTheByteLimitNamingIt) {
  const std::string playlist = "#EXT-X-KEY:METHOD=AES-128,URI=\"a\"\n" + segments(0, 1) +
                               "#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.test/b\"\n" +
                               segments(1, 1) + "#EXT-X-ENDLIST\n";
  const std::size_t both = (kBase.size() + 1) + 16 + 2 * kSegmentEntryOverhead;
  EXPECT_EQ(read_stream_keys(kBase, playlist, both).key_addresses.size(), 2u);
  try {
    read_stream_keys(kBase, playlist, both - 1);
    ADD_FAILURE() << "taken past the limit";
  } catch (const ResolveError& e) {
    // The message opens with the address that was passed in and gives the limit twice, so both
    // numbers must follow the max_key_bytes argument rather than its default.
    EXPECT_EQ(message_text(e.said(), Language::english),
              kBase + ": the media playlist's key addresses take more than " +
                  std::to_string(both - 1) + " bytes, the most a job holds is " +
                  std::to_string(both - 1) + " bytes");
  }
}

// Key and init-section addresses are no segment entries: they are read against the playlist's
// own address as RFC 3986 reads a reference, whatever the segment entries' joining would make.
TEST(StreamKeys, ReadsKeyAndMapAddressesAgainstThePlaylistsAddress) {
  // The query holds a slash to show that the base's directory is taken from the path alone. It is
  // /hls/v/; cutting at the last slash of the whole string would leave part of the query in the
  // result.
  const std::string address = "https://cdn.test/hls/v/index.m3u8?sig=a/b";
  // Covers the forms of a reference: relative, absolute path, dot segments, host without a scheme,
  // and full address. "../keys/./k.bin?t=1/2" climbs from /hls/v/ to /hls/, drops the "./" and
  // keeps its query untouched. "//keys.test/k.bin" takes https from the base. "myhttpkey.bin"
  // contains "http" but has no scheme, so it must be read as relative.
  const struct {
    std::string uri;
    std::string key;
  } cases[] = {
      {"k.bin", "https://cdn.test/hls/v/k.bin"},
      {"/keys/k.bin", "https://cdn.test/keys/k.bin"},
      {"../keys/./k.bin?t=1/2", "https://cdn.test/hls/keys/k.bin?t=1/2"},
      {"//keys.test/k.bin", "https://keys.test/k.bin"},
      {"https://keys.test/k.bin", "https://keys.test/k.bin"},
      {"http://keys.test/k.bin", "http://keys.test/k.bin"},
      {"myhttpkey.bin", "https://cdn.test/hls/v/myhttpkey.bin"},
  };
  for (const auto& c : cases) {
    // The same reference goes into both tags, with ".mp4" added for the map, so key and init
    // addresses are held to one way of resolving.
    const StreamKeys keys = read_stream_keys(
        address, "#EXT-X-KEY:METHOD=AES-128,URI=\"" + c.uri + "\"\n#EXT-X-MAP:URI=\"" + c.uri +
                     ".mp4\"\n" + segments(0, 1) + "#EXT-X-ENDLIST\n");
    EXPECT_THAT(keys.key_addresses, ElementsAreArray({c.key})) << c.uri;
    // Has to be an ASSERT, because the next check dereferences init; it leaves the test at once,
    // so later cases are not run.
    ASSERT_TRUE(keys.init) << c.uri;
    // The query, when there is one, holds the ".mp4".
    EXPECT_EQ(keys.init->address, c.key + ".mp4") << c.uri;
  }
}

}  // namespace
}  // namespace vget
