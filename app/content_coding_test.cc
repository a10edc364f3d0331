// Segments answered with a content coding although none was asked for, with the real program
// binary against the local HTTPS site: a whole coded answer is stored decoded, and one whose
// coded stream stops early is never stored, however whole it looks at the HTTP level.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"
#include "testing/zlib_coding.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// gzip of `body` made in two parts, the first flushed whole after `first_bytes`. With `cut`,
// only that first part is sent: it decodes to the first packets exactly, video as far as it
// goes, so nothing but the coding's own end shows that the rest is missing.
std::string gzip_in_two_parts(const std::string& body, std::size_t first_bytes, bool cut) {
  ZlibCompressor gzip(kGzipWindow);
  std::string out = gzip.add(std::string_view(body).substr(0, first_bytes), ZlibFlush::full);
  if (!cut) out += gzip.add(std::string_view(body).substr(first_bytes), ZlibFlush::finish);
  return out;
}

class ContentCoding : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  static std::string segment(int i) { return "hls-720p" + std::to_string(i) + ".ts"; }

  // A video under /<name>/ of three segments of four packets; the second answered gzip-coded
  // (cut after two packets' worth, or whole). Returns the bodies.
  std::vector<std::string> serve_video(const std::string& name, bool chunked, bool cut) {
    std::vector<std::string> bodies;
    std::vector<Reply> answers;
    for (int i = 0; i < 3; ++i) {
      bodies.push_back(ts_body(4, static_cast<unsigned>(i + 17 * name.size())));
      answers.push_back(body_reply(bodies.back()));
    }
    Reply& coded = answers[1];
    coded.body = gzip_in_two_parts(bodies[1], 2 * kTsPacket, cut);
    coded.content_type = "video/mp2t";
    coded.headers = {{"Content-Encoding", "gzip"}};
    coded.chunked = chunked;
    vget::testing::serve_video(site, video_of("/" + name + "/", "Same", answers));
    return bodies;
  }

  TestSite site;
  TempDir work;
  VideoJobRun runner{VGET_BINARY, site, work.path};
};

TEST_F(ContentCoding, ASegmentCodedAnywayIsStoredDecodedOnlyWhenItsStreamEndedWhole) {
  struct Case {
    const char* name;
    bool chunked;  // no Content-Length: chunks, ended properly
    bool cut;
  };
  const Case cases[] = {
      {"wholelength", false, false},
      {"wholechunked", true, false},
      {"cutlength", false, true},
      {"cutchunked", true, true},
  };
  const std::string earlier = random_bytes(3000, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(fs::path(work.path) / "m3u8");
    fs::remove_all(fs::path(work.path) / "mp4");
    fs::create_directories(fs::path(work.path) / "mp4");
    std::ofstream(fs::path(work.path) / "mp4" / "Same.mp4", std::ios::binary) << earlier;
    const std::vector<std::string> bodies = serve_video(c.name, c.chunked, c.cut);
    const std::string coded = "/" + std::string(c.name) + "/" + segment(1);

    EXPECT_EQ(runner.run(c.name), 1) << runner.program->err();
    const std::string job = runner.job_name();
    const std::vector<std::string> names = names_in(work.path + "/mp4");
    if (!c.cut) {
      EXPECT_EQ(site.request_count(coded), 1u);
      EXPECT_TRUE(read_file(work.path + "/m3u8/" + job + "/1.ts") == bodies[1]);
      EXPECT_THAT(names, ElementsAre("Same.mp4"));
      EXPECT_TRUE(runner.output("Same.mp4") == joined(bodies)) << "the whole join in its place";
      continue;
    }
    EXPECT_EQ(site.request_count(coded), 10u) << "every attempt fails";
    EXPECT_FALSE(fs::exists(fs::path(work.path) / "m3u8" / job / "1.ts"));
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    const std::string kept = names[0];
    EXPECT_THAT(kept, MatchesRegex("Same\\.[0-9]+-[0-9]+\\.mp4"));
    EXPECT_TRUE(runner.output("Same.mp4") == earlier) << "the earlier video byte for byte";
    const std::string partial = bodies[0] + bodies[2];
    EXPECT_TRUE(runner.output(kept) == partial);
    EXPECT_EQ(masked_lines(runner.program->err()),
              (std::vector<std::string>{
                  "1 of 3 segments failed to download; the output file lacks them",
                  site.url(coded) + ": the gzip-encoded body is cut short", "merged 2/2",
                  "mp4/Same.mp4 is left as it was; this job's incomplete join (2 of 3 segments) "
                  "is mp4/" + kept,
                  "mp4/" + kept + ": " + summary_size(partial.size()) +
                      " from 2 of 3 segments in T (R), incomplete",
                  "end of input"}));
  }
}

}  // namespace
}  // namespace vget::testing
