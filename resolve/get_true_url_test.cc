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
#include "testing/test_site.h"

namespace vget {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class CurlSetUp : public ::testing::Environment {
 public:
  void SetUp() override { http_global_init(); }
};
const auto* const curl_set_up = ::testing::AddGlobalTestEnvironment(new CurlSetUp);

// Every "{site}" in text becomes the site's base address.
std::string on_site(std::string text, const testing::TestSite& site) {
  const std::string mark = "{site}";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
    text.replace(at, mark.size(), site.base_url());
  }
  return text;
}

std::string page_with(const std::string& player_call, const std::string& title_markup) {
  return "<!doctype html><html><head><script src=\"/js/html5player.js\"></script></head><body>\n" +
         title_markup + "\n<script>\nvar html5player = new HTML5Player('player');\n" + player_call +
         "\n</script></body></html>\n";
}

TEST(GetTrueUrl, FetchesPageMasterAndChosenVariantInOrderAndPrintsTheMasterAddress) {
  testing::TestSite site;
  const std::string master_target = "/hls/v1/master.m3u8?e=1&h=ab";
  const std::string media =
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nseg0.ts\n#EXTINF:10.0,\nseg1.ts\n"
      "#EXT-X-ENDLIST\n";
  // Declared Latin-1, read as UTF-8 all the same.
  testing::Reply page;
  page.content_type = "text/html; charset=ISO-8859-1";
  page.body = page_with(on_site("html5player.setVideoHLS('{site}" + master_target + "');", site),
                        "<h2 class=\"page-title\">Caf\xC3\xA9 &amp; a\ttab <span "
                        "class=\"duration\">10 min</span></h2>");
  site.serve("/watch/123", page);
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
  options.ca_file = site.ca_file();

  ::testing::internal::CaptureStdout();
  const ResolvedStream stream = getTrueUrl(site.url("/watch/123"), options);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), site.url(master_target) + "\n");

  EXPECT_THAT(site.request_log(),
              ElementsAre("/watch/123", master_target, "/hls/v1/1080p/index.m3u8"));
  EXPECT_EQ(stream.title, "Caf\xC3\xA9_&amp;_a\ttab_");
  EXPECT_EQ(stream.url, site.url("/hls/v1/480p/index.m3u8"));
  EXPECT_EQ(stream.content, media);
}

TEST(GetTrueUrl, StatusIsNotExaminedAndASlashInTheMasterQueryEndsTheHead) {
  testing::TestSite site;
  const std::string master_target = "/hls/master.m3u8?next=/x/";
  site.serve_body(
      "/watch", page_with(on_site("html5player.setVideoHLS('{site}" + master_target + "');", site),
                          "<h2 class=\"page-title\">T<span class=\"duration\">"));
  testing::Reply master;
  master.status = 404;
  master.body = "#EXTM3U\n#EXT-X-STREAM-INF:NAME=\"only\"\nhls.m3u8\n";
  site.serve(master_target, master);
  testing::Reply media;
  media.status = 500;
  media.body = "server error";
  site.serve("/hls/master.m3u8?next=/x/hls.m3u8", media);
  FetchOptions options;
  options.ca_file = site.ca_file();

  ::testing::internal::CaptureStdout();
  const ResolvedStream stream = getTrueUrl(site.url("/watch"), options);
  ::testing::internal::GetCapturedStdout();

  EXPECT_THAT(site.request_log(),
              ElementsAre("/watch", master_target, "/hls/master.m3u8?next=/x/hls.m3u8"));
  EXPECT_EQ(stream.url, site.url("/hls/master.m3u8?next=/x/hls.m3u8"));
  EXPECT_EQ(stream.content, "server error");
}

enum class Failure { kResolve, kUtf8, kFetch };

struct FailureCase {
  const char* rule;
  std::string page;
  std::string master;  // served at /hls/master.m3u8
  Failure failure;
  std::string message;  // the exact what(), or for fetch failures a part of it
  std::string printed;
  std::vector<std::string> requests;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.rule; }

const std::string kCall = "html5player.setVideoHLS('{site}/hls/master.m3u8');";
const std::string kTitle = "<h2 class=\"page-title\">T <span class=\"duration\">";

const FailureCase kFailures[] = {
    {"a page without the player call ends before anything is printed",
     page_with("player.play();", kTitle),
     "",
     Failure::kResolve,
     "{site}/watch: no player call in the page",
     "",
     {"/watch"}},
    {"a page without the title ends before the master address is printed",
     page_with(kCall, "<h2 class=\"page-title\">T</h2>"),
     "",
     Failure::kResolve,
     "{site}/watch: no title in the page",
     "",
     {"/watch"}},
    {"a master playlist without variant entries ends before the media fetch",
     page_with(kCall, kTitle),
     "#EXTM3U\r\n#EXT-X-STREAM-INF:NAME=\"720p\"\r\nhls-720p.m3u8\r\n",
     Failure::kResolve,
     "{site}/hls/master.m3u8: no variant entry in the master playlist",
     "{site}/hls/master.m3u8\n",
     {"/watch", "/hls/master.m3u8"}},
    {"a page that is not UTF-8 is refused at its first bad byte",
     "<html>\xE9t\xE9 " + page_with(kCall, kTitle),
     "",
     Failure::kUtf8,
     "{site}/watch: invalid UTF-8 at byte offset 6",
     "",
     {"/watch"}},
    {"a master playlist that is not UTF-8 is refused",
     page_with(kCall, kTitle),
     "#EXTM3U\n#X:A=\"1\"\n\xC0\xAF.m3u8\n",
     Failure::kUtf8,
     "{site}/hls/master.m3u8: invalid UTF-8 at byte offset 17",
     "{site}/hls/master.m3u8\n",
     {"/watch", "/hls/master.m3u8"}},
    // Each would otherwise be held beside its document; past 1 MiB none is a real one.
    {"a master address longer than 1 MiB ends before anything is printed",
     page_with("html5player.setVideoHLS('{site}/" + std::string(kMaxTakenBytes, 'm') + "');",
               kTitle),
     "",
     Failure::kResolve,
     "{site}/watch: the player call's address is longer than 1 MiB",
     "",
     {"/watch"}},
    {"a title longer than 1 MiB ends before anything is printed",
     page_with(kCall, "<h2 class=\"page-title\">" + std::string(kMaxTakenBytes + 1, 't') +
                          "<span class=\"duration\">"),
     "",
     Failure::kResolve,
     "{site}/watch: the title is longer than 1 MiB",
     "",
     {"/watch"}},
    {"a variant entry longer than 1 MiB ends before the media fetch",
     page_with(kCall, kTitle),
     "#EXTM3U\n#EXT-X-STREAM-INF:NAME=\"720p\"\n" + std::string(kMaxTakenBytes + 1, 'v') + "\n",
     Failure::kResolve,
     "{site}/hls/master.m3u8: a variant entry is longer than 1 MiB",
     "{site}/hls/master.m3u8\n",
     {"/watch", "/hls/master.m3u8"}},
    {"a relative master address is fetched as captured and fails",
     page_with("html5player.setVideoHLS('/hls/master.m3u8');", kTitle),
     "#EXTM3U\n#X:A=\"1\"\nhls.m3u8\n",
     Failure::kFetch,
     "/hls/master.m3u8",
     "/hls/master.m3u8\n",
     {"/watch"}},
};

class GetTrueUrlFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GetTrueUrlFailure, EndsWithAOneLineMessageNamingTheAddress) {
  const FailureCase& c = GetParam();
  testing::TestSite site;
  site.serve_body("/watch", on_site(c.page, site));
  if (!c.master.empty()) site.serve_body("/hls/master.m3u8", c.master);
  FetchOptions options;
  options.ca_file = site.ca_file();

  ::testing::internal::CaptureStdout();
  std::exception_ptr error;
  try {
    getTrueUrl(site.url("/watch"), options);
  } catch (...) {
    error = std::current_exception();
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();

  ASSERT_TRUE(error) << "no failure";
  try {
    std::rethrow_exception(error);
  } catch (const ResolveError& e) {
    EXPECT_EQ(c.failure, Failure::kResolve) << e.what();
    EXPECT_EQ(e.what(), on_site(c.message, site));
  } catch (const Utf8Error& e) {
    EXPECT_EQ(c.failure, Failure::kUtf8) << e.what();
    EXPECT_EQ(e.what(), on_site(c.message, site));
  } catch (const FetchError& e) {
    EXPECT_EQ(c.failure, Failure::kFetch) << e.what();
    EXPECT_THAT(e.what(), HasSubstr(on_site(c.message, site)));
    EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("\n")));
  }
  EXPECT_EQ(printed, on_site(c.printed, site));
  EXPECT_THAT(site.request_log(), ElementsAreArray(c.requests));
}

INSTANTIATE_TEST_SUITE_P(Rules, GetTrueUrlFailure, ::testing::ValuesIn(kFailures));

}  // namespace
}  // namespace vget
