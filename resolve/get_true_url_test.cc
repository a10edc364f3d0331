/*
 * Drives getTrueUrl against a local test site and checks what it returns, what it asks for and how
 * it fails. Each test serves a page whose player call points back at the site, then usually a
 * master playlist and a media playlist, and compares the site's request log with the expected
 * fetch order. The success tests stand alone; the failures share one table and one parameterised
 * test, which also checks whether the master address was handed over before the failure.
 */
#include "resolve/get_true_url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "common/http_fetch.h"
#include "common/utf8.h"
#include "resolve/resolve_error.h"
#include "screen/message_text.h"
#include "testing/http_set_up.h"
#include "testing/test_site.h"

namespace vget {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The failure's words in English: a message's, or a library's own.
std::string english(const std::exception& e) {
  // The pointer form of the cast gives null for an exception that is no Failure, so such an
  // exception falls through to what() instead of throwing again here.
  if (const auto* failure = dynamic_cast<const Failure*>(&e)) {
    return message_text(failure->said(), Language::english);
  }
  return e.what();
}

// Every "{site}" in text becomes the site's base address.
std::string on_site(std::string text, const testing::TestSite& site) {
  const std::string mark = "{site}";
  // The search resumes at the start of the address just put in, not after it, so the loop ends
  // only as long as base_url() does not itself contain the mark.
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
    text.replace(at, mark.size(), site.base_url());
  }
  return text;
}

// Both arguments go in unescaped and unchecked, which lets a test leave out or break either one.
// The title stands before the script, yet getTrueUrl looks for the player call first, so a page
// lacking both would be reported for the call.
std::string page_with(const std::string& player_call, const std::string& title_markup) {
  return "<!doctype html><html><head><script src=\"/js/html5player.js\"></script></head><body>\n" +
         title_markup + "\n<script>\nvar html5player = new HTML5Player('player');\n" + player_call +
         "\n</script></body></html>\n";
}

TEST(GetTrueUrl, FetchesPageMasterAndChosenVariantInOrderAndHandsOverTheMasterAddress) {
  testing::TestSite site;
  // The query holds no slash, so the head ends at "/hls/v1/" and the relative variant entries land
  // beside the master playlist.
  const std::string master_target = "/hls/v1/master.m3u8?e=1&h=ab";
  const std::string media =
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nseg0.ts\n#EXTINF:10.0,\nseg1.ts\n"
      "#EXT-X-ENDLIST\n";
  // Declared Latin-1, read as UTF-8 all the same.
  testing::Reply page;
  // fetch_text checks the body as UTF-8 and ignores the declared character set; decoding by this
  // header would turn the two bytes of the accented letter into two characters.
  page.content_type = "text/html; charset=ISO-8859-1";
  page.body = page_with(on_site("html5player.setVideoHLS('{site}" + master_target + "');", site),
                        "<h2 class=\"page-title\">Caf\xC3\xA9 &amp; a\ttab <span "
                        "class=\"duration\">10 min</span></h2>");
  site.serve("/watch/123", page);
  // The order of the entries matters: 480p is first and gives `url`, while 1080p is the first
  // preferred one and ends the search, so the 720p entry after it is never looked at.
  site.serve_body(master_target,
                  "#EXTM3U\n"
                  "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=854x480,NAME=\"480p\"\n"
                  "480p/index.m3u8\n"
                  "#EXT-X-STREAM-INF:BANDWIDTH=4000000,RESOLUTION=1920x1080,NAME=\"1080p\"\n"
                  "1080p/index.m3u8\n"
                  "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720,NAME=\"720p\"\n"
                  "720p/index.m3u8\n");
  site.serve_body("/hls/v1/1080p/index.m3u8", media);
  FetchOptions options;
  // fetch_text copies these options for each of the three fetches and caps only the body size and
  // the time-out, so the CA file reaches all of them.
  options.ca_file = site.ca_file();

  // Filled from inside getTrueUrl, between the first and the second fetch, when the log holds the
  // page request alone. A vector also shows a callback made twice.
  std::vector<std::string> handed;
  const ResolvedStream stream =
      getTrueUrl(site.url("/watch/123"), options, [&](const std::string& master_address) {
        // Before the master playlist is asked for.
        EXPECT_EQ(site.request_log().size(), 1u);
        handed.push_back(master_address);
      });
  EXPECT_THAT(handed, ElementsAre(site.url(master_target)));

  EXPECT_THAT(site.request_log(),
              ElementsAre("/watch/123", master_target, "/hls/v1/1080p/index.m3u8"));
  // Spaces become underscores, including the one before the span, while the tab and the undecoded
  // "&amp;" stay as they were in the page.
  EXPECT_EQ(stream.title, "Caf\xC3\xA9_&amp;_a\ttab_");
  // The first entry's address, although the content below came from the 1080p playlist; the 480p
  // path is built but never requested.
  EXPECT_EQ(stream.url, site.url("/hls/v1/480p/index.m3u8"));
  EXPECT_EQ(stream.content, media);
}

TEST(GetTrueUrl, StatusIsNotExaminedAndASlashInTheMasterQueryEndsTheHead) {
  testing::TestSite site;
  // The address ends in a slash, so through_last_slash keeps it whole, query included, and
  // "hls.m3u8" is appended inside the query: "/hls/master.m3u8?next=/x/hls.m3u8".
  const std::string master_target = "/hls/master.m3u8?next=/x/";
  site.serve_body(
      "/watch", page_with(on_site("html5player.setVideoHLS('{site}" + master_target + "');", site),
                          "<h2 class=\"page-title\">T<span class=\"duration\">"));
  testing::Reply master;
  // The fetch does not fail on an error status, so the body of this 404 is still searched for
  // variant entries.
  master.status = 404;
  master.body = "#EXTM3U\n#EXT-X-STREAM-INF:NAME=\"only\"\nhls.m3u8\n";
  site.serve(master_target, master);
  testing::Reply media;
  media.status = 500;
  media.body = "server error";
  site.serve("/hls/master.m3u8?next=/x/hls.m3u8", media);
  FetchOptions options;
  options.ca_file = site.ca_file();

  // An empty function is allowed as the callback: getTrueUrl tests it before calling.
  const ResolvedStream stream = getTrueUrl(site.url("/watch"), options, {});

  EXPECT_THAT(site.request_log(),
              ElementsAre("/watch", master_target, "/hls/master.m3u8?next=/x/hls.m3u8"));
  EXPECT_EQ(stream.url, site.url("/hls/master.m3u8?next=/x/hls.m3u8"));
  // The error page comes back as the playlist text, so a caller cannot take a normal return as
  // proof that `content` is a playlist.
  EXPECT_EQ(stream.content, "server error");
}

// CRLF line ends, allowed in playlists, read as LF ones, and blanks at the end of a tag line
// passed over (a variant's or a segment's tag would otherwise hide its entry); the page is
// read as it is.
TEST(GetTrueUrl, ReadsPlaylistsWithCrlfLineEndsAndBlanksEndingTagLinesAsPlayersDo) {
  testing::TestSite site;
  site.serve_body("/watch", page_with(on_site("html5player.setVideoHLS('{site}/hls/m.m3u8');", site),
                                      "<h2 class=\"page-title\">T<span class=\"duration\">"));
  // The blank after NAME="720p" stands before the CRLF. If it hid the entry, "low.m3u8" would be
  // the only one found and would be fetched third instead of the 720p playlist.
  site.serve_body("/hls/m.m3u8",
                  "#EXTM3U\r\n#EXT-X-STREAM-INF:NAME=\"360p\"\r\nlow.m3u8\r\n"
                  "#EXT-X-STREAM-INF:NAME=\"720p\" \r\n720p.m3u8\r\n");
  // Mixes a tab before CRLF, a space before a bare LF and plain CRLF ends, so that each has to
  // come out as a single LF.
  site.serve_body("/hls/720p.m3u8",
                  "#EXTM3U\r\n#EXTINF:4,\t\r\na.ts\r\n#EXTINF:4, \nb.ts\n#EXT-X-ENDLIST\r\n");
  FetchOptions options;
  options.ca_file = site.ca_file();

  const ResolvedStream stream = getTrueUrl(site.url("/watch"), options, {});

  EXPECT_THAT(site.request_log(), ElementsAre("/watch", "/hls/m.m3u8", "/hls/720p.m3u8"));
  EXPECT_EQ(stream.url, site.url("/hls/low.m3u8"));
  EXPECT_EQ(stream.content, "#EXTM3U\n#EXTINF:4,\na.ts\n#EXTINF:4,\nb.ts\n#EXT-X-ENDLIST\n");
}

// A variant entry beginning with "/" is a path on the master playlist's host (joined to the
// head it would name a file that is never there); any other follows the head as it always did.
TEST(GetTrueUrl, ReadsAVariantEntryBeginningWithASlashOnTheMasterPlaylistsHost) {
  testing::TestSite site;
  site.serve_body("/watch",
                  page_with(on_site("html5player.setVideoHLS('{site}/hls/v/m.m3u8?t=x');", site),
                            "<h2 class=\"page-title\">T<span class=\"duration\">"));
  // The first entry has dot segments and a query of its own. Resolving it turns
  // "/other/../media/low.m3u8?s=1" into "/media/low.m3u8?s=1" and drops the master's "?t=x"; plain
  // joining would give "/hls/v//other/../media/low.m3u8?s=1".
  site.serve_body("/hls/v/m.m3u8?t=x",
                  "#EXT-X-STREAM-INF:NAME=\"low\"\n/other/../media/low.m3u8?s=1\n"
                  "#EXT-X-STREAM-INF:NAME=\"hd\"\n/media/720p.m3u8\n");
  site.serve_body("/media/720p.m3u8", "#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n");
  FetchOptions options;
  options.ca_file = site.ca_file();

  const ResolvedStream stream = getTrueUrl(site.url("/watch"), options, {});

  EXPECT_THAT(site.request_log(), ElementsAre("/watch", "/hls/v/m.m3u8?t=x", "/media/720p.m3u8"));
  EXPECT_EQ(stream.url, site.url("/media/low.m3u8?s=1"));
}

// Names the handler in the parameterised test that has to catch the failure, one value for each
// exception type getTrueUrl is documented to throw.
enum class FailureKind { kResolve, kUtf8, kFetch };

struct FailureCase {
  const char* rule;
  // May hold "{site}", which is replaced just before serving, because the site's address is not
  // known when the table is built.
  std::string page;
  // Served as written, without replacing "{site}"; when empty, nothing is served at that path.
  std::string master;  // served at /hls/master.m3u8
  FailureKind failure;
  std::string message;  // the exact English words, or for fetch failures a part of them
  std::string handed;   // the master address handed over, if it was
  // Request targets in the order the site saw them. An attempt that never reaches the site leaves
  // no entry, as with the relative master address.
  std::vector<std::string> requests;
};

// GoogleTest finds this overload by the argument's type and shows the rule for a failing row,
// where it would otherwise dump the object's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.rule; }

// Has to stay above the table along with kTitle: these strings are built at start-up in order of
// definition, and the rows copy them.
const std::string kCall = "html5player.setVideoHLS('{site}/hls/master.m3u8');";
const std::string kTitle = "<h2 class=\"page-title\">T <span class=\"duration\">";

// The numbers follow from the bodies. "<html>" is 6 bytes, so the first bad byte is at offset 6;
// "#EXTM3U" and "#X:A="1"" with their line ends take 8 + 9 = 17. The limit itself is accepted, so
// title and entry need kMaxTakenBytes + 1 characters, while the address passes it through the
// site's base and slash before its kMaxTakenBytes letters.
const FailureCase kFailures[] = {
    {"a page without the player call ends before the master address is known",
     page_with("player.play();", kTitle),
     "",
     FailureKind::kResolve,
     "{site}/watch: no player call in the page",
     "",
     {"/watch"}},
    {"a page without the title ends before the master address is handed over",
     page_with(kCall, "<h2 class=\"page-title\">T</h2>"),
     "",
     FailureKind::kResolve,
     "{site}/watch: no title in the page",
     "",
     {"/watch"}},
    {"a master playlist without variant entries ends before the media fetch",
     page_with(kCall, kTitle),
     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nhls-720p.m3u8\n",
     FailureKind::kResolve,
     "{site}/hls/master.m3u8: no variant entry in the master playlist",
     "{site}/hls/master.m3u8",
     {"/watch", "/hls/master.m3u8"}},
    {"a page that is not UTF-8 is refused at its first bad byte",
     "<html>\xE9t\xE9 " + page_with(kCall, kTitle),
     "",
     FailureKind::kUtf8,
     "{site}/watch: invalid UTF-8 at byte offset 6",
     "",
     {"/watch"}},
    {"a master playlist that is not UTF-8 is refused",
     page_with(kCall, kTitle),
     "#EXTM3U\n#X:A=\"1\"\n\xC0\xAF.m3u8\n",
     FailureKind::kUtf8,
     "{site}/hls/master.m3u8: invalid UTF-8 at byte offset 17",
     "{site}/hls/master.m3u8",
     {"/watch", "/hls/master.m3u8"}},
    // Each would otherwise be held beside its document; past 1 MiB none is a real one.
    {"a master address longer than 1 MiB ends before it is handed over",
     page_with("html5player.setVideoHLS('{site}/" + std::string(kMaxTakenBytes, 'm') + "');",
               kTitle),
     "",
     FailureKind::kResolve,
     "{site}/watch: the player call's address is longer than 1 MiB",
     "",
     {"/watch"}},
    {"a title longer than 1 MiB ends before the master address is handed over",
     page_with(kCall, "<h2 class=\"page-title\">" + std::string(kMaxTakenBytes + 1, 't') +
                          "<span class=\"duration\">"),
     "",
     FailureKind::kResolve,
     "{site}/watch: the title is longer than 1 MiB",
     "",
     {"/watch"}},
    {"a variant entry longer than 1 MiB ends before the media fetch",
     page_with(kCall, kTitle),
     "#EXTM3U\n#EXT-X-STREAM-INF:NAME=\"720p\"\n" + std::string(kMaxTakenBytes + 1, 'v') + "\n",
     FailureKind::kResolve,
     "{site}/hls/master.m3u8: a variant entry is longer than 1 MiB",
     "{site}/hls/master.m3u8",
     {"/watch", "/hls/master.m3u8"}},
    {"a relative master address is fetched as captured and fails",
     page_with("html5player.setVideoHLS('/hls/master.m3u8');", kTitle),
     "#EXTM3U\n#X:A=\"1\"\nhls.m3u8\n",
     FailureKind::kFetch,
     "/hls/master.m3u8",
     "/hls/master.m3u8",
     {"/watch"}},
};

class GetTrueUrlFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GetTrueUrlFailure, EndsWithAOneLineMessageNamingTheAddress) {
  const FailureCase& c = GetParam();
  testing::TestSite site;
  site.serve_body("/watch", on_site(c.page, site));
  // Rows with an empty master are expected to fail before it is requested, and their request lists
  // confirm that.
  if (!c.master.empty()) site.serve_body("/hls/master.m3u8", c.master);
  FetchOptions options;
  options.ca_file = site.ca_file();

  // Appended to rather than assigned, so a second callback would double the text and fail the
  // comparison below.
  std::string handed;
  // The exception is kept and sorted by type later, so that a call that returns normally is
  // reported as "no failure" before any handler is tried.
  std::exception_ptr error;
  try {
    getTrueUrl(site.url("/watch"), options,
               [&handed](const std::string& master_address) { handed += master_address; });
  } catch (...) {
    error = std::current_exception();
  }

  ASSERT_TRUE(error) << "no failure";
  try {
    // An exception of a type not listed below leaves the test body, and GoogleTest reports it as a
    // failure of this row.
    std::rethrow_exception(error);
  } catch (const ResolveError& e) {
    EXPECT_EQ(c.failure, FailureKind::kResolve) << english(e);
    EXPECT_EQ(english(e), on_site(c.message, site));
  } catch (const Utf8Error& e) {
    EXPECT_EQ(c.failure, FailureKind::kUtf8) << english(e);
    EXPECT_EQ(english(e), on_site(c.message, site));
  } catch (const FetchError& e) {
    EXPECT_EQ(c.failure, FailureKind::kFetch) << english(e);
    // Only a part is compared, since the rest of a fetch failure's wording is not fixed by the
    // table; the next check still holds it to one line.
    EXPECT_THAT(english(e), HasSubstr(on_site(c.message, site)));
    EXPECT_THAT(english(e), ::testing::Not(HasSubstr("\n")));
  }
  // Empty for failures in the page, because both captures are found and measured before the
  // callback. Failures in the master playlist come after it, so there the address has already been
  // handed over.
  EXPECT_EQ(handed, on_site(c.handed, site));
  EXPECT_THAT(site.request_log(), ElementsAreArray(c.requests));
}

// Makes one test for each row, numbered from 0 by position, so a row put in the middle shifts the
// names of those after it.
INSTANTIATE_TEST_SUITE_P(Rules, GetTrueUrlFailure, ::testing::ValuesIn(kFailures));

}  // namespace
}  // namespace vget
