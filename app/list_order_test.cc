// Playlists whose segment addresses give names that collide or do not rise, with the real
// program binary against the local HTTPS site: every entry is joined, once and in list order,
// and going on from an earlier job works with the names by position too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::StartsWith;

constexpr char kByPosition[] =
    "segment numbers in the addresses repeat or do not rise in list order: segments are stored "
    "by their place in the list (0.ts, 1.ts, ...)";

// The output against the bodies it should join, told by size and the first differing byte
// rather than by every byte.
::testing::AssertionResult joins(const std::string& output, const std::vector<std::string>& parts) {
  const std::string want = joined(parts);
  if (output == want) return ::testing::AssertionSuccess();
  const auto differ = std::mismatch(output.begin(), output.end(), want.begin(), want.end());
  return ::testing::AssertionFailure()
         << output.size() << " bytes where " << want.size() << " were due, the first differing at "
         << (differ.first - output.begin());
}

struct ListCase {
  const char* name;  // the video's directory on the site, and its title
  std::vector<std::string> entries;
  bool by_position;
};

class ListOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  // A watch page under /<name>/ whose media playlist lists `entries` (relative to its
  // directory). Each entry's address serves its own body, the same one for an address listed
  // twice; returns the bodies in list order. A non-empty `query` is added to every entry.
  std::vector<std::string> serve_video(const std::string& name,
                                       const std::vector<std::string>& entries,
                                       const std::string& query = "") {
    Video video;
    video.dir = "/" + name + "/";
    video.title = name;
    std::vector<std::string> bodies;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      video.entries.push_back(entries[i] + query);
      const auto first = std::find(entries.begin(), entries.end(), entries[i]);
      if (first != entries.begin() + static_cast<std::ptrdiff_t>(i)) {
        bodies.push_back(bodies[static_cast<std::size_t>(first - entries.begin())]);
        continue;
      }
      bodies.push_back(ts_body(11 + i % 3, static_cast<unsigned>(i + 100 * name.size())));
      video.answers.emplace_back(entries[i] + query, body_reply(bodies.back()));
    }
    vget::testing::serve_video(site, video);
    return bodies;
  }

  std::unique_ptr<Program> start() {
    return std::make_unique<Program>(VGET_BINARY, work.path, site.ca_file());
  }

  fs::path m3u8() const { return fs::path(work.path) / "m3u8"; }

  std::vector<std::string> job_dirs() const {
    return names_in(m3u8().string(), Entries::directories);
  }
  std::vector<std::string> files_in(const std::string& job) const {
    return names_in((m3u8() / job).string());
  }

  std::string output(const std::string& title) const {
    return read_file(work.path + "/mp4/" + title + ".mp4");
  }

  TestSite site;
  TempDir work;
};

// Each list of four entries is joined whole and in list order, where before its files
// overwrote each other or joined in the order of their numbers. One program takes the
// addresses one after the other, as from a list.
TEST_F(ListOrder, EveryEntryIsJoinedOnceInListOrderWhateverNamesItsAddressGives) {
  const std::vector<ListCase> cases = {
      // Names 0, 1, 01, 2: 1 and 01 are the same number.
      {"Zeros", {"hls-720p0.ts", "hls-720p1.ts", "hls-720p01.ts", "hls-720p2.ts"}, true},
      // The five characters after "p-" take the tens: names 8, 9, 0, 1.
      {"Tens", {"720p-seg-08.ts", "720p-seg-09.ts", "720p-seg-10.ts", "720p-seg-11.ts"}, true},
      {"Parts",
       {"part1/hls-720p0.ts", "part1/hls-720p1.ts", "part2/hls-720p0.ts", "part2/hls-720p1.ts"},
       true},
      {"Queries",
       {"hls-720p0.ts?part=a", "hls-720p0.ts?part=b", "hls-720p0.ts?part=c", "hls-720p0.ts?part=d"},
       true},
      {"Twice", {"hls-720p0.ts", "hls-720p1.ts", "hls-720p1.ts", "hls-720p2.ts"}, true},
      // Rising numbers: named by them, as always.
      {"Rising", {"hls-720p10.ts", "hls-720p11.ts", "hls-720p13.ts", "hls-720p20.ts"}, false},
  };
  std::vector<std::vector<std::string>> bodies;
  auto program = start();
  for (const ListCase& c : cases) {
    bodies.push_back(serve_video(c.name, c.entries));
    program->type(site.url("/" + std::string(c.name) + "/watch") + "\n");
  }
  program->end_input();
  ASSERT_EQ(program->wait(seconds(120)), 1) << program->err();

  std::vector<::testing::Matcher<std::string>> lines;
  for (const ListCase& c : cases) {
    if (c.by_position) lines.push_back(kByPosition);
    lines.push_back("merged 4/4");
    lines.push_back(AllOf(StartsWith("mp4/" + std::string(c.name) + ".mp4: "),
                          EndsWith(" from 4 segments in T (R)")));
  }
  lines.push_back("end of input");
  EXPECT_THAT(masked_lines(program->err()), ElementsAreArray(lines));

  const std::vector<std::string> jobs = job_dirs();
  ASSERT_EQ(jobs.size(), cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    EXPECT_TRUE(joins(output(cases[k].name), bodies[k]));
    EXPECT_THAT(files_in(jobs[k]), cases[k].by_position
                                       ? ElementsAre("0.ts", "1.ts", "2.ts", "3.ts")
                                       : ElementsAre("10.ts", "11.ts", "13.ts", "20.ts"));
    // The record names each entry's file as the job named it.
    const auto record = split_lines(read_file((m3u8() / (jobs[k] + ".m3u8")).string()));
    EXPECT_THAT(record, Contains(StartsWith("#VGET-SEGMENT:")).Times(4));
    if (cases[k].by_position) {
      for (const char* name : {"0.ts", "1.ts", "2.ts", "3.ts"}) {
        EXPECT_THAT(record, Contains(std::string("#VGET-SEGMENT:") + name).Times(1)) << name;
      }
    }
  }
}

// A list named by position, one segment refused: typed again once the tokens changed, the job
// takes over the three stored under their position names and fetches only the fourth.
TEST_F(ListOrder, GoingOnFromAnEarlierJobWorksWithNamesByPosition) {
  const std::vector<std::string> entries = {"part1/hls-720p0.ts", "part1/hls-720p1.ts",
                                            "part2/hls-720p0.ts", "part2/hls-720p1.ts"};
  const auto bodies = serve_video("resume", entries, "?t=a");
  site.serve("/resume/part2/hls-720p0.ts?t=a", refused(404));
  auto first = start();
  first->type(site.url("/resume/watch") + "\n");
  first->end_input();
  ASSERT_EQ(first->wait(seconds(60)), 1) << first->err();
  EXPECT_TRUE(joins(output("resume"), {bodies[0], bodies[1], bodies[3]}));
  ASSERT_EQ(job_dirs().size(), 1u);
  const std::string earlier = job_dirs()[0];
  EXPECT_THAT(files_in(earlier), ElementsAre("0.ts", "1.ts", "3.ts"));

  // New tokens for every segment, all served.
  EXPECT_TRUE(serve_video("resume", entries, "?t=b") == bodies);
  const std::size_t before = site.request_log().size();
  auto second = start();
  second->type(site.url("/resume/watch") + "\n");
  second->end_input();
  ASSERT_EQ(second->wait(seconds(60)), 1) << second->err();
  const auto log = site.request_log();
  EXPECT_THAT(
      std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end()),
      ElementsAre("/resume/watch", "/resume/master.m3u8", "/resume/hls-720p.m3u8",
                  "/resume/part2/hls-720p0.ts?t=b"));
  EXPECT_THAT(
      masked_lines(second->err()),
      ElementsAre(
          kByPosition, "going on from m3u8/" + earlier + "/: 3/4 segments already there", "merged 4/4",
          AllOf(StartsWith("mp4/resume.mp4: "), EndsWith(" from 4 segments (3 reused) in T (R)")),
          "end of input"));
  EXPECT_TRUE(joins(output("resume"), bodies));
}

// An address that gives no number is refused under names by position too: the names change
// where the entries are stored, never which are taken.
TEST_F(ListOrder, AnEntryWithoutANumberIsRefusedUnderNamesByPositionToo) {
  const auto bodies =
      serve_video("nameless", {"hls-720p1.ts", "init.bin", "hls-720p1.ts?again", "hls-720p0.ts"});
  auto program = start();
  program->type(site.url("/nameless/watch") + "\n");
  program->end_input();
  ASSERT_EQ(program->wait(seconds(60)), 1) << program->err();
  EXPECT_THAT(masked_lines(program->err()),
              ElementsAre(kByPosition, "1 of 4 segments failed to download; the output file lacks them",
                          site.url("/nameless/init.bin") + ": no segment number in the address",
                          "merged 3/3",
                          AllOf(StartsWith("mp4/nameless.mp4: "),
                                EndsWith(" from 3 of 4 segments in T (R), incomplete")),
                          "end of input"));
  ASSERT_EQ(job_dirs().size(), 1u);
  EXPECT_THAT(files_in(job_dirs()[0]), ElementsAre("0.ts", "2.ts", "3.ts"));
  EXPECT_TRUE(joins(output("nameless"), {bodies[0], bodies[2], bodies[3]}));
}

}  // namespace
}  // namespace vget::testing
