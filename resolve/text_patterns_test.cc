/*
 * Feeds small hand-made pages and playlists to the pattern functions and compares the captures
 * exactly. A table row goes through both all_captures and first_capture; these share
 * for_each_capture, so a row covers the full scan as well as the scan stopped after one match.
 * Further tests pin the pattern texts and search across a line of several megabytes. Line feeds
 * and carriage returns in the table texts are real control bytes, because where a capture starts
 * and ends depends on them.
 */
#include "resolve/text_patterns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vget {
namespace {

using ::testing::ElementsAreArray;

// One input with its full expected result. An empty captures list means that the pattern must not
// match at all, not that the match is empty: (.+?) takes at least one character.
struct PatternCase {
  const char* rule;
  TextPattern pattern;
  std::string text;
  std::vector<std::string> captures;  // every match, in order; the first one is first_capture
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in PatternCase's
// namespace. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.rule; }

// Two rules explain the less obvious rows. The capture needs one character: in
// setVideoHLS('');f('x') it must take the closing quote, then grows to the next quote-paren, which
// gives ');f('x. The scan resumes behind the whole match: in "x,\na.ts\n#,\nb.ts\n#" the first
// match ends after 9 bytes, just behind "#", so the comma there can start the second. In the same
// way a variant match uses up the line feed after its captured line, so a quote ending that line
// has none left to form a lead.
const PatternCase kPatternCases[] = {
    // A: the player call.
    {"player call: the address between the quotes",
     TextPattern::kPlayerCall,
     "<script>html5player.setVideoHLS('https://cdn.test/v/1/master.m3u8');</script>",
     {"https://cdn.test/v/1/master.m3u8"}},
    {"player call: two calls, the first comes first",
     TextPattern::kPlayerCall,
     "html5player.setVideoHLS('https://a.test/1.m3u8');html5player.setVideoHLS('https://b.test/"
     "2.m3u8');",
     {"https://a.test/1.m3u8", "https://b.test/2.m3u8"}},
    {"player call: any character but a line feed between html5player and setVideoHLS",
     TextPattern::kPlayerCall,
     "html5player_setVideoHLS('a') html5player\xC3\xA9setVideoHLS('b')",
     {"a", "b"}},
    {"player call: a line feed between html5player and setVideoHLS refuses the match",
     TextPattern::kPlayerCall,
     "html5player\nsetVideoHLS('a')",
     {}},
    {"player call: a carriage return is an ordinary character",
     TextPattern::kPlayerCall,
     "html5player\rsetVideoHLS('a\rb')",
     {"a\rb"}},
    {"player call: the shortest argument wins",
     TextPattern::kPlayerCall,
     "html5player.setVideoHLS('a') then ('b')",
     {"a"}},
    {"player call: an empty argument runs on to the next quote-paren on the line",
     TextPattern::kPlayerCall,
     "html5player.setVideoHLS('');f('x')",
     {"');f('x"}},
    {"player call: an empty argument with none after it on the line is skipped",
     TextPattern::kPlayerCall,
     "html5player.setVideoHLS('')\nhtml5player.setVideoHLS('b')",
     {"b"}},
    {"player call: the argument never spans a line feed",
     TextPattern::kPlayerCall,
     "html5player.setVideoHLS('a\nb')",
     {}},
    {"player call: absent", TextPattern::kPlayerCall, "<html><body>no player</body></html>", {}},
    {"player call: a call inside the argument belongs to the argument",
     TextPattern::kPlayerCall,
     "html5player.setVideoHLS('html5player.setVideoHLS('x')')",
     {"html5player.setVideoHLS('x"}},

    // B: the title.
    {"title: the text between the title marker and the duration span",
     TextPattern::kTitle,
     R"(<h2 class="page-title">My  title <span class="duration">10 min</span></h2>)",
     {"My  title "}},
    {"title: markup and entities are kept as they are",
     TextPattern::kTitle,
     R"(class="page-title">A &amp; B <span class="badge">HD</span> <span class="duration">)",
     {R"(A &amp; B <span class="badge">HD</span> )"}},
    {"title: never spans a line feed",
     TextPattern::kTitle,
     "class=\"page-title\">A\n<span class=\"duration\">",
     {}},
    {"title: an empty title runs on to the next duration span on the line",
     TextPattern::kTitle,
     R"(class="page-title"><span class="duration">1</span><span class="duration">)",
     {R"(<span class="duration">1</span>)"}},
    {"title: absent", TextPattern::kTitle, R"(<h2 class="title">x<span class="duration">)", {}},

    // C: variant entries.
    {"variant: the line after each line ending in a double quote",
     TextPattern::kVariantEntry,
     "#EXTM3U\n"
     "#EXT-X-STREAM-INF:BANDWIDTH=1,NAME=\"480p\"\nhls-480p.m3u8\n"
     "#EXT-X-STREAM-INF:BANDWIDTH=3,NAME=\"1080p\"\nhls-1080p.m3u8\n"
     "#EXT-X-STREAM-INF:BANDWIDTH=2,NAME=\"720p\"\nhls-720p.m3u8\n",
     {"hls-480p.m3u8", "hls-1080p.m3u8", "hls-720p.m3u8"}},
    {"variant: the last entry needs a line feed after it",
     TextPattern::kVariantEntry,
     "#X:A=\"1\"\none.m3u8\n#X:A=\"2\"\ntwo.m3u8",
     {"one.m3u8"}},
    {"variant: a captured line ending in a quote starts no match of its own",
     TextPattern::kVariantEntry,
     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\"\n#EXT-X-STREAM-INF:AUDIO=\"aud\"\nhls.m3u8\n",
     {"#EXT-X-STREAM-INF:AUDIO=\"aud\""}},
    {"variant: an empty line after the quote joins the capture",
     TextPattern::kVariantEntry,
     "#X:A=\"1\"\n\nhls.m3u8\n",
     {"\nhls.m3u8"}},
    {"variant: a quote inside a line starts nothing",
     TextPattern::kVariantEntry,
     "#X:A=\"1\",B=2\nhls.m3u8\n",
     {}},
    {"variant: carriage-return line ends give no entries",
     TextPattern::kVariantEntry,
     "#EXTM3U\r\n#X:A=\"1\"\r\none.m3u8\r\n#X:A=\"2\"\r\ntwo.m3u8\r\n",
     {}},
    {"variant: a carriage return inside the captured line stays",
     TextPattern::kVariantEntry,
     "#X:A=\"1\"\none\r.m3u8\n",
     {"one\r.m3u8"}},

    // D: segment entries.
    {"segment: the line after each line ending in a comma, before a tag line",
     TextPattern::kSegmentEntry,
     "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nhls-720p0.ts\n#EXTINF:10.0,\n"
     "hls-720p1.ts\n#EXT-X-ENDLIST\n",
     {"hls-720p0.ts", "hls-720p1.ts"}},
    {"segment: without the final tag line the last segment is missing",
     TextPattern::kSegmentEntry,
     "#EXTINF:10.0,\nhls-720p0.ts\n#EXTINF:10.0,\nhls-720p1.ts\n",
     {"hls-720p0.ts"}},
    {"segment: a segment title after the comma gives no entry",
     TextPattern::kSegmentEntry,
     "#EXTINF:10.0,Intro\nintro.ts\n#EXTINF:10.0,\nmain.ts\n#EXT-X-ENDLIST\n",
     {"main.ts"}},
    {"segment: a tag line directly after the comma opens a two-line entry",
     TextPattern::kSegmentEntry,
     "#EXTINF:10.0,\n#EXT-X-BYTERANGE:1000@0\nmain.ts\n#EXTINF:10.0,\n#EXT-X-BYTERANGE:1000@1000\n"
     "main.ts\n#EXT-X-ENDLIST\n",
     {"#EXT-X-BYTERANGE:1000@0\nmain.ts", "#EXT-X-BYTERANGE:1000@1000\nmain.ts"}},
    {"segment: lines without a tag between them form one entry",
     TextPattern::kSegmentEntry,
     "#EXTINF:10.0,\na.ts\nb.ts\n#EXT-X-ENDLIST\n",
     {"a.ts\nb.ts"}},
    {"segment: an empty line before the next tag ends the entry with a line feed",
     TextPattern::kSegmentEntry,
     "#EXTINF:10.0,\na.ts\n\n#EXT-X-ENDLIST\n",
     {"a.ts\n"}},
    {"segment: an empty line after the comma runs on to the next tag line but one",
     TextPattern::kSegmentEntry,
     "#EXTINF:1,\n\n#EXTINF:2,\nb.ts\n#EXT-X-ENDLIST\n",
     {"\n#EXTINF:2,\nb.ts"}},
    {"segment: the scan resumes right after the tag's \"#\"",
     TextPattern::kSegmentEntry,
     "x,\na.ts\n#,\nb.ts\n#",
     {"a.ts", "b.ts"}},
    {"segment: carriage-return line ends give no entries",
     TextPattern::kSegmentEntry,
     "#EXTM3U\r\n#EXTINF:10.0,\r\nseg0.ts\r\n#EXTINF:10.0,\r\nseg1.ts\r\n#EXT-X-ENDLIST\r\n",
     {}},
    {"segment: a comma on the last line starts nothing",
     TextPattern::kSegmentEntry,
     "#EXTINF:10.0,",
     {}},
    {"segment: an empty text gives no entries", TextPattern::kSegmentEntry, "", {}},
};

// Holds no state of its own; GoogleTest builds a new fixture object for each row, and GetParam()
// gives that row.
class TextPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(TextPatternTest, AllCapturesInOrderAndTheFirstAlone) {
  const PatternCase& c = GetParam();
  // ElementsAreArray checks the count as well as the order, so a surplus match fails the row just
  // as a missing one does.
  EXPECT_THAT(all_captures(c.pattern, c.text), ElementsAreArray(c.captures));
  const std::optional<std::string> first = first_capture(c.pattern, c.text);
  // front() on an empty vector is undefined, so rows without a match are compared with nullopt
  // instead.
  if (c.captures.empty()) {
    EXPECT_EQ(first, std::nullopt);
  } else {
    // An optional without a value is unequal to any string, so this also fails when nothing was
    // found and needs no has_value() check before it.
    EXPECT_EQ(first, c.captures.front());
  }
}

// Instances are numbered by table position, as in
// Rules/TextPatternTest.AllCapturesInOrderAndTheFirstAlone/0, so a row put in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Rules, TextPatternTest, ::testing::ValuesIn(kPatternCases));

// Guards the exact wording: a changed pattern fails here even if the table rows still give the
// same captures.
TEST(TextPatternText, PatternsAreTheDocumentedOnes) {
  EXPECT_EQ(pattern_text(TextPattern::kPlayerCall), R"(html5player.setVideoHLS\(\'(.+?)\'\))");
  EXPECT_EQ(pattern_text(TextPattern::kTitle), R"(class="page-title">(.+?)<span class="duration")");
  // In this raw literal \n is a backslash and an n, the two characters RE2 is given, and not a
  // line feed.
  EXPECT_EQ(pattern_text(TextPattern::kVariantEntry), R"("\n(.+?)\n)");
  EXPECT_EQ(pattern_text(TextPattern::kSegmentEntry), R"(,\n(.+?)\n#)");
}

// Covers the branch of for_each_capture where the anchored try at the first lead fails and the
// search goes on from the next one.
TEST(TextPatternScale, PlayerCallAtTheEndOfOneLongLineIsFound) {
  // One line of 8 MB with a decoy lead near its start: the match is still found, and only once.
  std::string page = "<script src=\"/js/html5player.js\"></script>";
  // 8u << 20 is 8,388,608 bytes. The filler has no line feed and no lead in it, so everything
  // added to page stays on one line.
  page.append(8u << 20, 'x');
  page += "html5player.setVideoHLS('https://cdn.test/m.m3u8');";
  page += R"(<h2 class="page-title">T <span class="duration">)";
  // At the script address "html5player" is followed by ".js", not by one character and
  // setVideoHLS, so that try fails. The next lead lies behind the filler and gives the match.
  EXPECT_EQ(first_capture(TextPattern::kPlayerCall, page), "https://cdn.test/m.m3u8");
  // The title marker occurs once, at the far end, so the first anchored try matches. The blank
  // before the span belongs to the capture.
  EXPECT_EQ(first_capture(TextPattern::kTitle, page), "T ");
}

}  // namespace
}  // namespace vget
