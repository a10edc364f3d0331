// The real program binary against a local HTTPS site busy for good at every segment, whatever
// Retry-After it sends: the job asks a few times a second at most, nothing after its patience
// (shortened for the test by VGET_TEST_BUSY_PATIENCE_SECONDS), and ends without an output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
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
using ::testing::ElementsAreArray;

constexpr int kSegments = 100;
constexpr int kPatienceSeconds = 12;
// Most segment requests the job may send in any one second: five workers once per pause.
constexpr std::size_t kMostPerSecond = 10;

// What the busy server answers to every segment request.
struct BusyKind {
  std::string name;
  int status;
  std::string retry_after;
};

// When the site saw each of the job's segment requests for `name`'s video, in order.
std::vector<std::chrono::steady_clock::time_point> segment_requests(const TestSite& site,
                                                                    const std::string& name) {
  std::vector<std::chrono::steady_clock::time_point> times;
  const std::string prefix = "/" + name + "/hls-720p";
  for (const SeenRequest& r : site.requests()) {
    if (r.target.rfind(prefix, 0) == 0) times.push_back(r.arrived);
  }
  std::sort(times.begin(), times.end());
  return times;
}

// The most requests among `times` (sorted) that fall within one second.
std::size_t most_in_one_second(const std::vector<std::chrono::steady_clock::time_point>& times) {
  std::size_t most = 0;
  for (std::size_t i = 0, j = 0; j < times.size(); ++j) {
    while (times[j] - times[i] >= seconds(1)) ++i;
    most = std::max(most, j - i + 1);
  }
  return most;
}

class BusyServer : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  static std::string segment(int i) { return "hls-720p" + std::to_string(i) + ".ts"; }

  // A watch page under /<name>/ whose every segment is answered busy as `kind` says.
  void serve_busy_video(const BusyKind& kind) {
    const std::string dir = "/" + kind.name + "/";
    site.serve_body(dir + "watch", watch_page(site.url(dir + "master.m3u8"), "Busy"));
    site.serve_body(dir + "master.m3u8", master_playlist_720p());
    Reply busy;
    busy.status = kind.status;
    busy.body = "busy";
    busy.content_type = "text/plain";
    busy.headers = {{"Retry-After", kind.retry_after}};
    std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
    for (int i = 0; i < kSegments; ++i) {
      media += "#EXTINF:10.0,\n" + segment(i) + "\n";
      site.serve(dir + segment(i), busy);
    }
    site.serve_body(dir + "hls-720p.m3u8", media + "#EXT-X-ENDLIST\n");
  }

  TestSite site;
};

// The kinds run at once, each job in a directory of its own: the whole test takes one patience.
TEST_F(BusyServer, EveryBusyAnswerPausesTheJobAndNothingIsAskedAfterItsPatience) {
  const BusyKind kinds[] = {
      {"zero", 503, "0"},
      // The server's clock ahead of ours, or a date from a cache.
      {"pastdate", 503, "Wed, 21 Oct 2015 07:28:00 GMT"},
      {"malformed", 429, "soon"},
  };
  constexpr std::size_t kKinds = std::size(kinds);
  const std::string earlier = random_bytes(3000, 9);
  TempDir work[kKinds];
  std::unique_ptr<Program> programs[kKinds];
  ProgramOptions options;
  options.environment = {{"VGET_TEST_BUSY_PATIENCE_SECONDS", std::to_string(kPatienceSeconds)}};
  for (std::size_t k = 0; k < kKinds; ++k) {
    serve_busy_video(kinds[k]);
    // An earlier video of the same title, which a job with nothing stored leaves alone.
    fs::create_directories(fs::path(work[k].path) / "mp4");
    std::ofstream(fs::path(work[k].path) / "mp4" / "Busy.mp4", std::ios::binary) << earlier;
    programs[k] = std::make_unique<Program>(VGET_BINARY, work[k].path, site.ca_file(), options);
    programs[k]->type(site.url("/" + kinds[k].name + "/watch") + "\n");
    programs[k]->end_input();
  }
  for (std::size_t k = 0; k < kKinds; ++k) {
    const BusyKind& kind = kinds[k];
    Program& program = *programs[k];
    SCOPED_TRACE(kind.name);
    ASSERT_EQ(program.wait(seconds(60)), 1) << program.err();

    const auto times = segment_requests(site, kind.name);
    ASSERT_FALSE(times.empty());
    EXPECT_LE(most_in_one_second(times), kMostPerSecond) << times.size() << " requests";
    // The patience runs from the first busy answer, a moment after the first request arrived;
    // a request sent just before its end arrives a moment after.
    const auto patience_over = times.front() + seconds(kPatienceSeconds);
    for (const auto& at : times) {
      EXPECT_LE(at, patience_over + seconds(1))
          << std::chrono::duration<double>(at - times.front()).count()
          << " s after the first request";
    }

    const auto lines = split_lines(program.out());
    const std::string job = lines.size() >= 4 ? lines[3] : "";
    const std::string cause = "HTTP " + std::to_string(kind.status) + " (server busy)";
    std::vector<std::string> expected = {
        "100 of 100 segments failed to download; the output file lacks them"};
    for (int i = 0; i < 10; ++i) {
      expected.push_back(site.url("/" + kind.name + "/" + segment(i)) + ": " + cause);
    }
    expected.push_back("...and 90 more not listed");
    expected.push_back("no segment to join in m3u8/" + job + "/: mp4/Busy.mp4 is not written");
    EXPECT_THAT(masked_lines(program.err()), ElementsAreArray(expected));
    EXPECT_THAT(names_in(work[k].path + "/mp4"), ElementsAre("Busy.mp4"));
    EXPECT_TRUE(read_file(work[k].path + "/mp4/Busy.mp4") == earlier);
    EXPECT_THAT(names_in(work[k].path + "/m3u8"), ElementsAre());
  }
}

}  // namespace
}  // namespace vget::testing
