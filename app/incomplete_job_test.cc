// Servers that answer a segment with nothing usable, and jobs that end without every segment,
// with the real program binary against the local HTTPS site: an earlier video of the same
// title is never replaced by something worse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

Reply empty_answer() { return Reply{}; }

Reply web_page(std::string body) {
  Reply reply;
  reply.body = std::move(body);
  reply.content_type = "text/html; charset=utf-8";
  return reply;
}

class IncompleteJob : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  static std::string segment(int i) { return "hls-720p" + std::to_string(i) + ".ts"; }
  std::string segment_url(const std::string& name, int i) const {
    return site.url("/" + name + "/" + segment(i));
  }

  // A watch page under /<name>/ with `count` segments, each answered with its body unless
  // `faults` holds another answer for it, or it is `unrouted` (left to the site's answerer).
  // Returns the bodies.
  std::vector<std::string> serve_video(const std::string& name, const std::string& title, int count,
                                       const std::map<int, Reply>& faults = {}, int unrouted = -1) {
    std::vector<std::string> bodies;
    std::vector<Reply> answers;
    for (int i = 0; i < count; ++i) {
      bodies.push_back(ts_body(3 + static_cast<std::size_t>(i % 2),
                               static_cast<unsigned>(i + 31 * name.size())));
      const auto fault = faults.find(i);
      answers.push_back(fault != faults.end() ? fault->second : body_reply(bodies.back()));
    }
    Video video = video_of("/" + name + "/", title, answers);
    if (unrouted >= 0) video.answers.erase(video.answers.begin() + unrouted);
    vget::testing::serve_video(site, video);
    return bodies;
  }

  void write_output(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(work.path) / "mp4");
    std::ofstream(fs::path(work.path) / "mp4" / name, std::ios::binary) << bytes;
  }
  std::vector<std::string> names_in(const std::string& dir) const {
    return vget::testing::names_in(work.path + "/" + dir);
  }

  TestSite site;
  TempDir work;
  VideoJobRun runner{VGET_BINARY, site, work.path};
};

// Every segment failed, whether the server refused it or answered success with nothing
// usable: one rule and one line, and the earlier video stays.
TEST_F(IncompleteJob, AJobWithNoSegmentStoredEndsSayingSoAndLeavesTheEarlierVideo) {
  struct Case {
    const char* name;
    std::map<int, Reply> faults;
    std::vector<std::string> causes;
  };
  const Case cases[] = {
      {"nothingusable",
       {{0, empty_answer()},
        {1, web_page("<!DOCTYPE html><title>Error</title>")},
        {2, web_page("\r\n  <html><body>Sign in</body></html>")}},
       {"HTTP 200 with an empty body",
        "HTTP 200 with text/html, not video: <!DOCTYPE html><title>Error</title>",
        "HTTP 200 with text/html, not video: \\r\\n  <html><body>Sign in</body></html>"}},
      {"refused",
       {{0, refused(404)}, {1, refused(404)}, {2, refused(403)}},
       {"HTTP 404", "HTTP 404", "HTTP 403"}},
  };
  const std::string earlier = random_bytes(3000, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(fs::path(work.path) / "m3u8");
    serve_video(c.name, "Same", 3, c.faults);
    write_output("Same.mp4", earlier);
    EXPECT_EQ(runner.run(c.name), 1) << runner.program->err();
    const std::string job = runner.job_name();
    EXPECT_THAT(
        masked_lines(runner.program->err()),
        ElementsAre("3 of 3 segments failed to download; the output file lacks them",
                    segment_url(c.name, 0) + ": " + c.causes[0],
                    segment_url(c.name, 1) + ": " + c.causes[1],
                    segment_url(c.name, 2) + ": " + c.causes[2],
                    "no segment to join in m3u8/" + job + "/: mp4/Same.mp4 is not written"));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(site.request_count("/" + std::string(c.name) + "/" + segment(i)), 10u) << i;
    }
    EXPECT_THAT(names_in("mp4"), ElementsAre("Same.mp4"));
    EXPECT_TRUE(runner.output("Same.mp4") == earlier);
    // Neither the job's directory nor its record stays.
    EXPECT_THAT(names_in("m3u8"), ElementsAre());
  }
}

// Some segments missing, with a video of that title there before: the join goes beside it,
// under a lasting name, and the lines say which file is which. Typed again once the server
// is well, the job makes the whole video in the earlier one's place.
TEST_F(IncompleteJob, AJoinLackingSegmentsIsWrittenBesideTheEarlierVideoNeverOverIt) {
  struct Case {
    const char* name;
    std::map<int, Reply> faults;
    std::string cause;  // of each missing segment
  };
  const Case cases[] = {
      {"oneempty", {{2, empty_answer()}}, "HTTP 200 with an empty body"},
      {"onewebpage",
       {{1, web_page("<html>503 Service Unavailable</html>")}},
       "HTTP 200 with text/html, not video: <html>503 Service Unavailable</html>"},
      // The tokens ran out: the addresses are refused for good.
      {"mostrefused", {{1, refused(403)}, {2, refused(403)}, {3, refused(403)}}, "HTTP 403"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(fs::path(work.path) / "m3u8");
    fs::remove_all(fs::path(work.path) / "mp4");
    const std::vector<std::string> bodies = serve_video(c.name, "Same", 4, c.faults);
    const std::string earlier = random_bytes(3000, 7);
    write_output("Same.mp4", earlier);

    EXPECT_EQ(runner.run(c.name), 1) << runner.program->err();
    const std::vector<std::string> names = names_in("mp4");
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    const std::string kept = names[0];
    EXPECT_THAT(kept, MatchesRegex("Same\\.[0-9]+-[0-9]+\\.mp4"));
    EXPECT_EQ(names[1], "Same.mp4");
    EXPECT_TRUE(runner.output("Same.mp4") == earlier) << "the earlier video as it was";
    std::string partial;
    std::vector<std::string> lines = {std::to_string(c.faults.size()) +
                                      " of 4 segments failed to download; the output file lacks them"};
    for (int i = 0; i < 4; ++i) {
      if (c.faults.count(i) != 0) {
        lines.push_back(segment_url(c.name, i) + ": " + c.cause);
      } else {
        partial += bodies[static_cast<std::size_t>(i)];
      }
    }
    EXPECT_TRUE(runner.output(kept) == partial) << "the stored segments in order";
    const std::size_t stored = 4 - c.faults.size();
    lines.push_back("merged " + std::to_string(stored) + "/" + std::to_string(stored));
    lines.push_back("mp4/Same.mp4 is left as it was; this job's incomplete join (" +
                    std::to_string(stored) + " of 4 segments) is mp4/" + kept);
    lines.push_back("mp4/" + kept + ": " + summary_size(partial.size()) + " from " +
                    std::to_string(stored) + " of 4 segments in T (R), incomplete");
    lines.push_back("end of input");
    EXPECT_EQ(masked_lines(runner.program->err()), lines);

    // The server is well again; the same address is typed.
    for (const auto& [i, fault] : c.faults) {
      site.serve_body("/" + std::string(c.name) + "/" + segment(i),
                      bodies[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(runner.run(c.name), 1) << runner.program->err();
    EXPECT_TRUE(runner.output("Same.mp4") == joined(bodies)) << "the whole video in its place";
    EXPECT_TRUE(runner.output(kept) == partial) << "the incomplete one is the user's to delete";
    EXPECT_THAT(names_in("mp4"), ElementsAre(kept, "Same.mp4"));
  }
}

// Another instance finishes the same video while this job still tries its last segment: the
// whole video it put in place stays, byte for byte, and this job's incomplete join goes beside
// it, under the name the job gives. The site stands in for the other instance: at the job's
// last attempt, before answering it, it puts the whole video in place as the program does (a
// rename), so the video is there before the merge whatever the pace of either.
TEST_F(IncompleteJob, AWholeVideoAnotherInstanceFinishedMeanwhileStaysAndTheJoinGoesBeside) {
  const std::vector<std::string> bodies = serve_video("race", "Same", 4, {}, 3);
  const std::string whole = joined(bodies);
  const std::string last = "/race/" + segment(3);
  const std::string dir = work.path;
  auto attempts = std::make_shared<std::atomic<int>>(0);
  site.answer_others_with([=](const std::string& target) {
    if (target == last && ++*attempts == 10) {
      fs::create_directories(fs::path(dir) / "mp4");
      std::ofstream(fs::path(dir) / "other-instance.part", std::ios::binary) << whole;
      fs::rename(fs::path(dir) / "other-instance.part", fs::path(dir) / "mp4" / "Same.mp4");
    }
    return refused(404);
  });

  EXPECT_EQ(runner.run("race"), 1) << runner.program->err();
  EXPECT_EQ(site.request_count(last), 10u);
  const std::vector<std::string> lines = masked_lines(runner.program->err());
  ASSERT_EQ(lines.size(), 6u) << runner.program->err();
  const std::string prefix =
      "mp4/Same.mp4 is left as it was; this job's incomplete join (3 of 4 segments) is mp4/";
  ASSERT_TRUE(lines[3].starts_with(prefix)) << lines[3];
  const std::string kept = lines[3].substr(prefix.size());
  EXPECT_THAT(kept, MatchesRegex("Same\\.[0-9]+-[0-9]+\\.mp4"));
  const std::string partial = bodies[0] + bodies[1] + bodies[2];
  EXPECT_THAT(lines, ElementsAre("1 of 4 segments failed to download; the output file lacks them",
                                 segment_url("race", 3) + ": HTTP 404", "merged 3/3", lines[3],
                                 "mp4/" + kept + ": " + summary_size(partial.size()) +
                                     " from 3 of 4 segments in T (R), incomplete",
                                 "end of input"));
  EXPECT_THAT(names_in("mp4"), ElementsAre(kept, "Same.mp4"));
  EXPECT_TRUE(runner.output("Same.mp4") == whole)
      << "the other instance's video as it put it there";
  EXPECT_TRUE(runner.output(kept) == partial) << "the stored segments in order";
}

// An empty file in an earlier job's directory (an earlier version stored an empty answer as a
// segment) is not taken over: that segment is fetched again.
TEST_F(IncompleteJob, GoingOnFetchesASegmentTheEarlierJobHoldsOnlyAsAnEmptyFile) {
  const std::vector<std::string> bodies = serve_video("resume", "Resumed", 4, {{2, refused(404)}});
  EXPECT_EQ(runner.run("resume"), 1) << runner.program->err();
  const std::string earlier_job = runner.job_name();
  ASSERT_FALSE(earlier_job.empty()) << runner.program->out();
  // With no video there before, the incomplete join takes the name.
  EXPECT_THAT(names_in("mp4"), ElementsAre("Resumed.mp4"));
  std::ofstream(fs::path(work.path) / "m3u8" / earlier_job / "2.ts", std::ios::binary).flush();

  site.serve_body("/resume/" + segment(2), bodies[2]);
  const std::size_t before = site.request_count("/resume/" + segment(2));
  EXPECT_EQ(runner.run("resume"), 1) << runner.program->err();
  EXPECT_EQ(site.request_count("/resume/" + segment(2)), before + 1);
  EXPECT_EQ(site.request_count("/resume/" + segment(0)), 1u) << "the others taken over";
  EXPECT_TRUE(runner.output("Resumed.mp4") == joined(bodies));
  EXPECT_THAT(names_in("mp4"), ElementsAre("Resumed.mp4"));
}

}  // namespace
}  // namespace vget::testing
