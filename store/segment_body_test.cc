/*
 * Checks the verdicts on web pages and empty bodies with literal types and bytes. The check
 * remembers what it has seen, so every body gets a fresh object and its pieces go in by order.
 * Tables drive the first two tests, and the others call piece() and end() directly and compare the
 * whole text, status number included.
 */
#include "store/segment_body.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vget {
namespace {

TEST(SegmentBody, WebPageTypesAreTextHtmlWithOrWithoutParameters) {
  struct Case {
    const char* type;
    bool web_page;
  };
  // The type has to match whole: "text/htmlx" fails by its length, while " text/html ;charset=gbk"
  // matches because the blanks are trimmed after the parameters are cut off.
  const Case cases[] = {
      {"text/html", true},
      {"TEXT/HTML", true},
      {"text/html; charset=utf-8", true},
      {" text/html ;charset=gbk", true},
      {"text/htmlx", false},
      {"text/plain", false},
      {"application/xhtml+xml", false},
      {"video/mp2t", false},
      {"application/octet-stream", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_web_page_type(c.type), c.web_page) << c.type;
}

// The body in the pieces it arrives in: the decision may only come with a later piece.
TEST(SegmentBody, AWebPageIsToldByItsFirstByteAfterBlanksUnderAWebPageType) {
  struct Case {
    const char* name;
    const char* type;
    std::vector<std::string> pieces;
    std::optional<std::string> cause;  // of the first piece that gives one
  };
  const std::string page = "HTTP 200 with a web page, not video";
  // In "blanks alone first" two pieces leave the check undecided and the third gives the cause. In
  // "a < later on" the "G" settles it, so the "<" in the next piece is not looked at.
  const Case cases[] = {
      {"page", "text/html", {"<html>error</html>"}, page},
      {"blanks first", "text/html; charset=utf-8", {" \r\n\t\f<!DOCTYPE html>"}, page},
      {"blanks alone first", "text/html", {"\n\n", "  ", "<h1>gone</h1>"}, page},
      {"video under a web page type", "text/html", {"\x47\x40\x11"}, std::nullopt},
      {"a < later on", "text/html", {"G", "<html>"}, std::nullopt},
      {"markup under a video type", "video/mp2t", {"<html>"}, std::nullopt},
      {"markup without a type", "", {"<html>"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SegmentBodyCheck check;
    std::optional<std::string> cause;
    for (const std::string& piece : c.pieces) {
      // Once there is a cause, feeding stops: a further call would return nothing and overwrite
      // it.
      if (!cause) cause = check.piece(200, c.type, piece);
    }
    EXPECT_EQ(cause, c.cause) << c.name;
  }
}

TEST(SegmentBody, AnEmptyBodyIsNamedWithTheStatusAsReceived) {
  SegmentBodyCheck nothing;
  // end() changes nothing in the object, so the same one can be asked with two statuses.
  EXPECT_EQ(nothing.end(200), "HTTP 200 with an empty body");
  EXPECT_EQ(nothing.end(206), "HTTP 206 with an empty body");
  SegmentBodyCheck empty_pieces;
  // A piece without bytes sets neither flag, so the body still counts as empty.
  EXPECT_EQ(empty_pieces.piece(200, "video/mp2t", ""), std::nullopt);
  EXPECT_EQ(empty_pieces.end(200), "HTTP 200 with an empty body");
  SegmentBodyCheck one_byte;
  EXPECT_EQ(one_byte.piece(200, "video/mp2t", "G"), std::nullopt);
  EXPECT_EQ(one_byte.end(200), std::nullopt);
  // Blanks are bytes: an answer of blanks alone is not empty (nor, without "<", a web page).
  SegmentBodyCheck blanks;
  EXPECT_EQ(blanks.piece(204, "text/html", "\r\n"), std::nullopt);
  EXPECT_EQ(blanks.end(204), std::nullopt);
}

TEST(SegmentBody, TheStatusAsReceivedNamesAWebPageToo) {
  SegmentBodyCheck check;
  EXPECT_EQ(check.piece(203, "text/html", "<p>"), "HTTP 203 with a web page, not video");
}

}  // namespace
}  // namespace vget
