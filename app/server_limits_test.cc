// Servers that would fill the disk or hold the program for good, end to end: a segment that
// never stops growing, a server that accepts and never answers, answers that trickle, a head too
// large. Each ends what it holds up with one line, in about the time its rule names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "testing/local_proxy.h"
#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Ge;
using ::testing::Lt;

// One TS packet whose payload reads "<segment i>": 188 bytes, two of them 376 B, three 564 B.
std::string segment_body(int i) { return ts_text("<segment " + std::to_string(i) + ">"); }
std::string segment(int i) { return "/v/hls-720p" + std::to_string(i) + ".ts"; }

class ServerLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  // A video under /v/ of `count` segments hls-720p<i>.ts.
  void serve_video(const std::string& title, int count) {
    std::vector<std::string> bodies;
    for (int i = 0; i < count; ++i) bodies.push_back(segment_body(i));
    Video video = video_of("/v/", title, bodies);
    video.media_head = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
    vget::testing::serve_video(site, video);
  }

  // Types `address`, ends the input and waits at most `limit`. The job's directory name in
  // `files` is "<job>".
  Outcome run(const std::string& address, seconds limit) {
    Outcome o = run_job(VGET_BINARY, work.path, site.ca_file(), address, limit);
    o.files = with_job_masked(o.files);
    std::cout << "[limits] " << address << ": ended after " << o.took_s << " s\n";
    return o;
  }

  std::string output_of(const std::string& name) const {
    return read_file(work.path + "/mp4/" + name);
  }

  TestSite site;
  TempDir work;
};

const std::set<std::string> kTwoOfThreeStored = {
    "m3u8/", "m3u8/<job>.m3u8", "m3u8/<job>/", "m3u8/<job>/0.ts", "m3u8/<job>/2.ts",
    "mp4/",  "mp4/Big.mp4"};

// --- A segment past the body limit ---

struct BigSegment {
  const char* name;
  Reply (*reply)();  // made when the test runs: compressing takes a moment
};

void PrintTo(const BigSegment& big, std::ostream* out) { *out << big.name; }

class SegmentPastTheLimit : public ServerLimits,
                            public ::testing::WithParamInterface<BigSegment> {};

TEST_P(SegmentPastTheLimit, FailsAtOnceWithoutFurtherAttemptsNamingTheLimit) {
  serve_video("Big", 3);
  site.serve(segment(1), GetParam().reply());
  const Outcome o = run(site.url("/v/watch"), seconds(300));
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(
      o.err,
      ElementsAre("1 of 3 segments failed to download; the output file lacks them",
                  site.url(segment(1)) + ": the body exceeds the limit of 256 MiB", "merged 2/2",
                  "mp4/Big.mp4: 376 B from 2 of 3 segments in T (R), incomplete", "end of input"));
  EXPECT_EQ(site.request_count(segment(1)), 1u);
  EXPECT_EQ(o.files, kTwoOfThreeStored);
  // Its size first: a video holding the segment would be hundreds of megabytes to print.
  ASSERT_EQ(fs::file_size(fs::path(work.path) / "mp4" / "Big.mp4"), 376u);
  EXPECT_EQ(output_of("Big.mp4"), segment_body(0) + segment_body(2));
}

// 300 MiB of TS packets in a body of a couple of kilobytes, compressed twice.
Reply double_gzip_of_300_mib() {
  Reply reply;
  reply.body = double_gzip(std::uint64_t{300} << 20, ts_text(std::string(184, 's')));
  reply.headers = {{"Content-Encoding", "gzip, gzip"}};
  return reply;
}

Reply plain_300_mib() {
  Reply reply;
  reply.generated_size = std::uint64_t{300} << 20;
  return reply;
}

INSTANTIATE_TEST_SUITE_P(Bodies, SegmentPastTheLimit,
                         ::testing::Values(BigSegment{"DoubleGzipOf300MiB", double_gzip_of_300_mib},
                                           BigSegment{"Plain300MiB", plain_300_mib}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Servers that hold the program ---

TEST_F(ServerLimits, APageOnAServerThatNeverAnswersTlsEndsTheProgramAfterAMinute) {
  const SilentPort silent;
  const Outcome o = run(silent.url("/v/watch"), seconds(150));
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(
      o.err, ElementsAre("GET " + silent.url("/v/watch") + " failed: timed out: no data for 60 s"));
  EXPECT_THAT(o.took_s, AllOf(Ge(59.5), Lt(90.0)));
  EXPECT_TRUE(o.files.empty());
}

TEST_F(ServerLimits, APlaylistTricklingAByteEveryFiveSecondsEndsTheProgramAsTooSlow) {
  serve_video("Trickle", 2);
  Reply trickle;
  trickle.body = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nhls-720p0.ts\n#EXT-X-ENDLIST\n";
  // A byte every 5 s: far below the 1 KB in 30 s, and no gap as long as a time-out.
  trickle.trickle_over_s = 5.0 * static_cast<double>(trickle.body.size() - 1);
  site.serve("/v/hls-720p.m3u8", trickle);
  const Outcome o = run(site.url("/v/watch"), seconds(120));
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, ElementsAre("GET " + site.url("/v/hls-720p.m3u8") +
                                 " failed: too slow: under 1 KB in 30 s"));
  EXPECT_THAT(o.out, ElementsAre(kPrompt + site.url("/v/master.m3u8")));
  EXPECT_THAT(o.took_s, AllOf(Ge(30.0), Lt(50.0)));
  EXPECT_TRUE(o.files.empty());
}

TEST_F(ServerLimits, ASegmentTricklingAByteEveryFiveSecondsLosesThatAttemptAfter30Seconds) {
  serve_video("Whole", 3);
  Reply trickle;
  trickle.body = segment_body(1);
  // 5 s between bytes passes the segments' 6.2 s time-out every time.
  trickle.trickle_over_s = 5.0 * static_cast<double>(trickle.body.size() - 1);
  Reply whole;
  whole.body = segment_body(1);
  site.serve_sequence(segment(1), {trickle}, whole);
  const Outcome o = run(site.url("/v/watch"), seconds(120));
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, ElementsAre("merged 3/3", "mp4/Whole.mp4: 564 B from 3 segments in T (R)",
                                 "end of input"));
  EXPECT_EQ(output_of("Whole.mp4"), segment_body(0) + segment_body(1) + segment_body(2));
  const std::vector<double> between = site.seconds_between_requests(segment(1));
  ASSERT_EQ(between.size(), 1u);
  EXPECT_THAT(between[0], AllOf(Ge(30.0), Lt(40.0)));
}

// --- A head too large ---

TEST_F(ServerLimits, APageWithAMegabyteHeaderLineSaysTheHeadersAreTooLarge) {
  serve_video("Head", 1);
  Reply page;
  page.body = watch_page(site.url("/v/master.m3u8"), "Head");
  page.headers = {{"X-Padding", std::string(1 << 20, 'h')}};
  site.serve("/v/watch", page);
  const Outcome o = run(site.url("/v/watch"), seconds(60));
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, ElementsAre("GET " + site.url("/v/watch") +
                                 " failed: the server's response headers are too large"));
  EXPECT_TRUE(o.files.empty());
}

}  // namespace
}  // namespace vget::testing
