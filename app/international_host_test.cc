// The real program against the local HTTPS site named by an international (non-ASCII) host
// name: the program's own /etc/hosts maps the name's ASCII form to 127.0.0.1, and the site's
// certificate names that ASCII form, as a real site's does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

// 例子.测试 and its ASCII form.
constexpr char kHost[] = "\u4f8b\u5b50.\u6d4b\u8bd5";
constexpr char kAsciiHost[] = "xn--fsqu00a.xn--0zwm56d";

class InternationalHost : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  std::string port() const { return site.base_url().substr(site.base_url().rfind(':') + 1); }
  // An address on the site under the international name, as a page would give it.
  std::string url(const std::string& target) const {
    return "https://" + std::string(kHost) + ":" + port() + target;
  }

  TestSite site{SiteOptions{kAsciiHost}};
  TempDir work;
};

// Watch page (reached through a redirect that names the host as typed), both playlists and
// the segments all on the international name; the user's locale says nothing of UTF-8.
TEST_F(InternationalHost, WholeJobOnANonAsciiHostName) {
  Reply moved;
  moved.status = 302;
  moved.location = url("/v/watch");
  site.serve("/v/go", moved);
  site.serve_body("/v/watch", watch_page(url("/v/master.m3u8"), "Host"));
  site.serve_body("/v/master.m3u8", master_playlist_720p());
  std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
  std::vector<std::string> bodies, segments, names;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "hls-720p" + std::to_string(i) + ".ts";
    media += "#EXTINF:10.0,\n" + name + "\n";
    bodies.push_back(ts_body(3 + static_cast<std::size_t>(i), 40u + i));
    site.serve_body("/v/" + name, bodies.back());
    segments.push_back("'" + url("/v/" + name) + "'");
    names.insert(names.end(), 2, std::to_string(i) + ".ts");
  }
  site.serve_body("/v/hls-720p.m3u8", media + "#EXT-X-ENDLIST\n");

  ProgramOptions options;
  options.hosts = "127.0.0.1 localhost\n127.0.0.1 " + std::string(kAsciiHost) + "\n";
  options.environment = {{"LANG", "C"}, {"LC_ALL", "C"}};
  Program program(VGET_BINARY, work.path, site.ca_file(), options);
  program.type(url("/v/go") + "\n");
  program.end_input();
  ASSERT_EQ(program.wait(seconds(60)), 1) << program.err();

  const auto lines = split_lines(program.out());
  ASSERT_EQ(lines.size(), 11u) << program.out() << program.err();
  EXPECT_EQ(lines[0], kPrompt + url("/v/master.m3u8"));
  EXPECT_EQ(lines[1], url("/v/"));
  EXPECT_EQ(lines[2], "[" + segments[0] + ", " + segments[1] + ", " + segments[2] + "]");
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 4, lines.begin() + 10),
              UnorderedElementsAreArray(names));
  EXPECT_EQ(lines[10], kPrompt);
  EXPECT_EQ(read_file((fs::path(work.path) / "mp4" / "Host.mp4").string()), joined(bodies));
  EXPECT_THAT(masked_lines(program.err()),
              ElementsAre("merged 3/3",
                          "mp4/Host.mp4: " + summary_size(joined(bodies).size()) +
                              " from 3 segments in T (R)",
                          "end of input"));
  // Every request reached the site under the name's ASCII form.
  const auto requests = site.requests();
  EXPECT_EQ(requests.size(), 7u);
  for (const auto& request : requests) {
    const auto host = std::find_if(request.headers.begin(), request.headers.end(),
                                   [](const auto& h) { return h.first == "Host"; });
    ASSERT_NE(host, request.headers.end()) << request.target;
    EXPECT_EQ(host->second, std::string(kAsciiHost) + ":" + port()) << request.target;
  }
}

}  // namespace
}  // namespace vget::testing
