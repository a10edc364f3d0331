// Going on from an earlier job of the same video, with the real program binary against the
// local HTTPS site: only the segments the earlier job did not store are requested.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;

class Resume : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  static std::string segment(int i, const std::string& query = "") {
    return "hls-720p" + std::to_string(i) + ".ts" + query;
  }

  static std::string media_playlist(int count, const std::string& query) {
    std::string media = "#EXTM3U\n";
    for (int i = 0; i < count; ++i) media += "#EXTINF:10.0,\n" + segment(i, query) + "\n";
    return media + "#EXT-X-ENDLIST\n";
  }

  // A watch page under /<name>/ whose media playlist lists `count` segments, each address
  // ending in `query`. Returns the segment bodies in order.
  std::vector<std::string> serve_video(const std::string& name, const std::string& title, int count,
                                       const std::string& query = "") {
    std::vector<std::string> bodies;
    for (int i = 0; i < count; ++i) {
      bodies.push_back(ts_body(16 + static_cast<std::size_t>(i % 3),
                               static_cast<unsigned>(i + 1000 * name.size() + title.size())));
    }
    vget::testing::serve_video(site, video_of("/" + name + "/", title, bodies, query));
    return bodies;
  }

  // The requests of a job for the video under /<name>/: its page and playlists in order,
  // then the given segments in any order.
  static std::vector<std::string> page_and_playlists(const std::string& name) {
    return {"/" + name + "/watch", "/" + name + "/master.m3u8", "/" + name + "/hls-720p.m3u8"};
  }
  static std::vector<std::string> segments_of(const std::string& name, const std::vector<int>& is,
                                              const std::string& query = "") {
    std::vector<std::string> targets;
    for (int i : is) targets.push_back("/" + name + "/" + segment(i, query));
    return targets;
  }
  static std::vector<int> all(int count) {
    std::vector<int> is(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) is[static_cast<std::size_t>(i)] = i;
    return is;
  }
  // Checks that `log` is a job's requests: page and playlists first, then those segments.
  static void expect_job_requests(const std::vector<std::string>& log, const std::string& name,
                                  const std::vector<std::string>& segments) {
    const auto head = page_and_playlists(name);
    ASSERT_EQ(log.size(), head.size() + segments.size()) << ::testing::PrintToString(log);
    EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 3), ElementsAreArray(head));
    EXPECT_THAT(std::vector<std::string>(log.begin() + 3, log.end()),
                UnorderedElementsAreArray(segments));
  }

  std::vector<std::string> log_since(std::size_t from) const {
    const auto log = site.request_log();
    return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
  }

  std::unique_ptr<Program> start() {
    return std::make_unique<Program>(VGET_BINARY, work.path, site.ca_file());
  }

  // Waits until the program has printed its prompt `n` times, that is, ended n - 1 jobs.
  static bool wait_for_prompts(Program& program, std::size_t n) {
    return program.wait_for_output(
        [n](const std::string& out) {
          std::size_t count = 0;
          for (auto at = out.find(kPrompt); at != std::string::npos;
               at = out.find(kPrompt, at + 1)) {
            ++count;
          }
          return count >= n;
        },
        seconds(120));
  }

  fs::path m3u8() const { return fs::path(work.path) / "m3u8"; }

  // The job directories in "m3u8/", oldest first, and the other files there.
  std::vector<std::string> job_dirs() const {
    return names_in(m3u8().string(), Entries::directories);
  }
  std::vector<std::string> records() const { return names_in(m3u8().string(), Entries::files); }

  static std::vector<std::string> ts_names(const std::vector<int>& is) {
    std::vector<std::string> names;
    for (int i : is) names.push_back(std::to_string(i) + ".ts");
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> files_in(const std::string& job) const {
    return names_in((m3u8() / job).string());
  }

  // Every segment name printed twice on standard output, as for a segment stored.
  static void expect_each_name_twice(const std::string& out, int count) {
    const auto lines = split_lines(out);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(std::count(lines.begin(), lines.end(), std::to_string(i) + ".ts"), 2) << i;
    }
  }

  static std::string going_on(const std::string& job, int present, int total) {
    return "going on from m3u8/" + job + "/: " + std::to_string(present) + "/" +
           std::to_string(total) + " segments already there";
  }

  TestSite site;
  TempDir work;
};

TEST_F(Resume, AnInterruptedJobGoesOnWithOnlyTheSegmentsItHadNotStored) {
  const auto bodies = serve_video("slow", "Slow", 12);
  Reply silent;
  silent.body = "late";
  silent.delay_before_s = 30;
  for (int i = 3; i < 12; ++i) site.serve("/slow/" + segment(i), silent);
  auto first = start();
  first->type(site.url("/slow/watch") + "\n");
  ASSERT_TRUE(first->wait_for_output(
      [](const std::string& out) {
        const auto lines = split_lines(out);
        for (const char* name : {"0.ts", "1.ts", "2.ts"}) {
          if (std::count(lines.begin(), lines.end(), name) != 2) return false;
        }
        return true;
      },
      seconds(60)))
      << first->out();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  first->interrupt();
  ASSERT_EQ(first->wait(seconds(30)), 130) << first->err();
  ASSERT_EQ(job_dirs().size(), 1u);
  const std::string earlier = job_dirs()[0];
  ASSERT_THAT(files_in(earlier), ElementsAreArray(ts_names({0, 1, 2})));
  EXPECT_THAT(records(), ElementsAre(earlier + ".m3u8"));

  // What a killed run of that job would have left half written there, claimed by nobody.
  std::ofstream(m3u8() / earlier / ".5.ts.8123456789-1.part", std::ios::binary) << "half";
  // The server is well again; the same address is typed.
  for (int i = 3; i < 12; ++i)
    site.serve_body("/slow/" + segment(i), bodies[static_cast<std::size_t>(i)]);
  const std::size_t before = site.request_log().size();
  auto second = start();
  second->type(site.url("/slow/watch") + "\n");
  second->end_input();
  ASSERT_EQ(second->wait(seconds(60)), 1) << second->err();

  expect_job_requests(log_since(before), "slow",
                      segments_of("slow", {3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(read_file(work.path + "/mp4/Slow.mp4"), joined(bodies));
  const auto jobs = job_dirs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], earlier);
  // The earlier directory as it was, but for the temporary file nobody claimed; the new one
  // holds every segment of the job on its own.
  EXPECT_THAT(files_in(earlier), ElementsAreArray(ts_names({0, 1, 2})));
  EXPECT_EQ(read_file((m3u8() / earlier / "2.ts").string()), bodies[2]);
  EXPECT_THAT(files_in(jobs[1]), ElementsAreArray(ts_names(all(12))));
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(read_file((m3u8() / jobs[1] / (std::to_string(i) + ".ts")).string()),
              bodies[static_cast<std::size_t>(i)])
        << i;
  }
  EXPECT_THAT(records(), ElementsAre(jobs[0] + ".m3u8", jobs[1] + ".m3u8"));
  // The same lines as a job fetching everything, and each reused name twice as well.
  const auto out = split_lines(second->out());
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[3], jobs[1]);
  expect_each_name_twice(second->out(), 12);
  EXPECT_THAT(masked_lines(second->err()),
              ElementsAre(going_on(earlier, 3, 12), "merged 12/12",
                          "mp4/Slow.mp4: " + summary_size(joined(bodies).size()) +
                              " from 12 segments (3 reused) in T (R)",
                          "end of input"));
}

TEST_F(Resume, AFinishedVideoIsMadeAgainWithoutDownloadsDespiteNewTokensButNotFromAnotherVideo) {
  const int n = 10;
  const auto video = serve_video("v", "Video", n, "?token=a");
  // The same segments under new tokens, as the site hands them out on the next visit.
  for (int i = 0; i < n; ++i) {
    site.serve_body("/v/" + segment(i, "?token=b"), video[static_cast<std::size_t>(i)]);
  }
  Reply first_visit;
  first_visit.body = media_playlist(n, "?token=a");
  Reply later_visits;
  later_visits.body = media_playlist(n, "?token=b");
  site.serve_sequence("/v/hls-720p.m3u8", {first_visit}, later_visits);
  // Another video whose segment files have the same names.
  const auto other = serve_video("w", "Other", n);

  auto program = start();
  program->type(site.url("/v/watch") + "\n");
  ASSERT_TRUE(wait_for_prompts(*program, 2)) << program->err();
  fs::remove(work.path + "/mp4/Video.mp4");
  program->type(site.url("/v/watch") + "\n" + site.url("/w/watch") + "\n");
  program->end_input();
  ASSERT_EQ(program->wait(seconds(120)), 1) << program->err();

  const auto log = site.request_log();
  ASSERT_EQ(log.size(), 3u + n + 3u + 3u + n) << ::testing::PrintToString(log);
  expect_job_requests({log.begin(), log.begin() + 3 + n}, "v",
                      segments_of("v", all(n), "?token=a"));
  expect_job_requests({log.begin() + 3 + n, log.begin() + 6 + n}, "v", {});
  expect_job_requests({log.begin() + 6 + n, log.end()}, "w", segments_of("w", all(n)));
  EXPECT_EQ(read_file(work.path + "/mp4/Video.mp4"), joined(video));
  EXPECT_EQ(read_file(work.path + "/mp4/Other.mp4"), joined(other));

  const auto jobs = job_dirs();
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& job : jobs) EXPECT_THAT(files_in(job), ElementsAreArray(ts_names(all(n))));
  for (int i = 0; i < n; ++i) {
    const fs::path taken = m3u8() / jobs[1] / (std::to_string(i) + ".ts");
    // Linked, not copied, where the file system allows it.
    EXPECT_EQ(fs::hard_link_count(taken), 2u) << i;
    EXPECT_EQ(read_file(taken.string()), video[static_cast<std::size_t>(i)]);
    EXPECT_EQ(read_file((m3u8() / jobs[2] / (std::to_string(i) + ".ts")).string()),
              other[static_cast<std::size_t>(i)]);
  }
  const auto err = masked_lines(program->err());
  ASSERT_EQ(err.size(), 8u) << program->err();
  EXPECT_EQ(err[2], going_on(jobs[0], n, n));
  // Nothing downloaded: no rate.
  EXPECT_EQ(err[4], "mp4/Video.mp4: " + summary_size(joined(video).size()) +
                        " from 10 segments (10 reused) in T");
  EXPECT_THAT(err[6], StartsWith("mp4/Other.mp4: " + summary_size(joined(other).size()) +
                                 " from 10 segments in "));
  EXPECT_THAT(err, Not(Contains(going_on(jobs[1], n, n))));
}

// A site that names the video only in the query: both pages, their playlists and their
// segments share every path, so the segment addresses differ only in "?v=".
TEST_F(Resume, AnotherVideoWhoseAddressesDifferOnlyInTheQueryIsFetchedWhole) {
  const int n = 6;
  std::vector<std::string> bodies[2];
  const std::string ids[2] = {"a", "b"};
  for (int k = 0; k < 2; ++k) {
    const std::string query = "?v=" + ids[k];
    site.serve_body("/q/watch" + query,
                    watch_page(site.url("/q/master.m3u8" + query), "Video_" + ids[k]));
    site.serve_body(
        "/q/master.m3u8" + query,
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=2,NAME=\"720p\"\nhls-720p.m3u8" + query + "\n");
    site.serve_body("/q/hls-720p.m3u8" + query, media_playlist(n, query));
    for (int i = 0; i < n; ++i) {
      bodies[k].push_back(
          ts_body(11 + static_cast<std::size_t>(i % 3), static_cast<unsigned>(7 + 100 * k + i)));
      site.serve_body("/q/" + segment(i, query), bodies[k].back());
    }
  }

  auto program = start();
  program->type(site.url("/q/watch?v=a") + "\n" + site.url("/q/watch?v=b") + "\n");
  program->end_input();
  ASSERT_EQ(program->wait(seconds(120)), 1) << program->err();

  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(site.request_count("/q/" + segment(i, "?v=" + ids[k])), 1u) << ids[k] << i;
    }
  }
  EXPECT_EQ(read_file(work.path + "/mp4/Video_a.mp4"), joined(bodies[0]));
  EXPECT_EQ(read_file(work.path + "/mp4/Video_b.mp4"), joined(bodies[1]));
  const auto jobs = job_dirs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(read_file((m3u8() / jobs[1] / "0.ts").string()), bodies[1][0]);
  for (const std::string& line : masked_lines(program->err())) {
    EXPECT_THAT(line, Not(StartsWith("going on from "))) << program->err();
  }
}

// What an earlier job of the video left, and what the next job of it then fetches.
struct LeftCase {
  const char* name;
  std::vector<int> refused;  // segments the server refuses in the first job
  enum { nothing, record_cut, record_garbled, files_gone, directory_gone } damage;
  std::vector<int> fetched_again;
  int reused;  // -1: no earlier job to go on from
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

class ResumeAfter : public Resume, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(ResumeAfter, TheNextJobFetchesWhatIsMissingAndMakesTheWholeOutput) {
  const LeftCase& c = GetParam();
  const int n = 8;
  const auto bodies = serve_video("x", "Left", n);
  for (int i : c.refused) site.serve("/x/" + segment(i), refused(403, "forbidden"));

  auto program = start();
  program->type(site.url("/x/watch") + "\n");
  ASSERT_TRUE(wait_for_prompts(*program, 2)) << program->err();
  for (int i : c.refused) EXPECT_EQ(site.request_count("/x/" + segment(i)), 10u) << i;
  ASSERT_EQ(job_dirs().size(), 1u);
  const std::string earlier = job_dirs()[0];
  const std::string record = (m3u8() / (earlier + ".m3u8")).string();
  const std::string text = read_file(record);
  ASSERT_FALSE(text.empty());
  if (c.damage == LeftCase::record_cut) {
    fs::resize_file(record, text.size() / 2);
  } else if (c.damage == LeftCase::record_garbled) {
    std::string garbled = text;
    const std::size_t at = garbled.find("#VGET-SEGMENT:3.ts");
    ASSERT_NE(at, std::string::npos) << text;
    garbled.replace(at, 18, std::string("\x01\xfe\x80garbled\n\xff#\x00\x7f", 15));
    std::ofstream(record, std::ios::binary | std::ios::trunc) << garbled;
  } else if (c.damage == LeftCase::files_gone) {
    for (int i : c.fetched_again) fs::remove(m3u8() / earlier / (std::to_string(i) + ".ts"));
  } else if (c.damage == LeftCase::directory_gone) {
    fs::remove_all(m3u8() / earlier);
  }

  for (int i : c.refused) site.serve_body("/x/" + segment(i), bodies[static_cast<std::size_t>(i)]);
  const std::size_t before = site.request_log().size();
  const std::size_t err_before = masked_lines(program->err()).size();
  program->type(site.url("/x/watch") + "\n");
  program->end_input();
  ASSERT_EQ(program->wait(seconds(120)), 1) << program->err();

  expect_job_requests(log_since(before), "x", segments_of("x", c.fetched_again));
  EXPECT_EQ(read_file(work.path + "/mp4/Left.mp4"), joined(bodies));
  const auto jobs = job_dirs();
  ASSERT_EQ(jobs.size(), c.damage == LeftCase::directory_gone ? 1u : 2u);
  EXPECT_THAT(files_in(jobs.back()), ElementsAreArray(ts_names(all(n))));
  const auto err = masked_lines(program->err());
  const std::vector<std::string> second(err.begin() + static_cast<std::ptrdiff_t>(err_before),
                                        err.end());
  std::vector<std::string> expected;
  if (c.reused >= 0) expected.push_back(going_on(earlier, c.reused, n));
  expected.push_back("merged 8/8");
  expected.push_back("mp4/Left.mp4: " + summary_size(joined(bodies).size()) + " from 8 segments" +
                     (c.reused > 0 ? " (" + std::to_string(c.reused) + " reused)" : std::string()) +
                     " in T (R)");
  expected.push_back("end of input");
  EXPECT_THAT(second, ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeAfter,
    ::testing::Values(
        LeftCase{"SegmentsRefusedByTheServer", {2, 5}, LeftCase::nothing, {2, 5}, 6},
        LeftCase{"SegmentFilesGone", {}, LeftCase::files_gone, {0, 5, 7}, 5},
        // The record stays, but nothing is taken over: nothing is said about going on.
        LeftCase{"DirectoryGone", {}, LeftCase::directory_gone, {0, 1, 2, 3, 4, 5, 6, 7}, -1},
        LeftCase{"RecordCut", {}, LeftCase::record_cut, {0, 1, 2, 3, 4, 5, 6, 7}, -1},
        LeftCase{"RecordGarbled", {}, LeftCase::record_garbled, {0, 1, 2, 3, 4, 5, 6, 7}, -1}),
    [](const ::testing::TestParamInfo<LeftCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vget::testing
