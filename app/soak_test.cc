// The real program binary through one long job against a local site that disturbs a random
// fifth of the segment requests in every way a fetch can go wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Small segments: the job takes seconds, under either sanitizer too.
constexpr int kSegments = 2000;

// How a failing request goes wrong.
enum class Fault { reset, server_error, not_found, cut_body, redirect_to_missing, redirect_loop };
constexpr Fault kFaults[] = {Fault::reset,    Fault::server_error,        Fault::not_found,
                             Fault::cut_body, Fault::redirect_to_missing, Fault::redirect_loop};

struct Plan {
  std::vector<std::string> bodies;
  // Failing replies before the good one, per segment; and how many of each kind were planned.
  std::vector<int> failures;
  std::map<Fault, int> fault_counts;
  int slow = 0;        // good replies after a silence of a second
  int redirected = 0;  // good replies reached through a redirect
};

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  std::string segment_target(int i) const { return "/soak/hls-720p" + std::to_string(i) + ".ts"; }

  Reply failing_reply(Fault fault, int i, std::mt19937& gen) {
    Reply r;
    switch (fault) {
      case Fault::reset:
        r.reset_connection = true;
        break;
      case Fault::server_error:
        // 500 to 502, never busy: a busy answer pauses the whole job for a second or more
        // (download_test and busy_server_test hold those).
        r.status = 500 + static_cast<int>(gen() % 3);
        r.body = "server error";
        break;
      case Fault::not_found:
        r.status = 404;
        r.body = "not found";
        break;
      case Fault::cut_body:
        // Cut after a whole packet: only the cut itself tells the body is not whole.
        r.body = ts_body(2, static_cast<unsigned>(i));
        r.cut_mid_body = true;
        break;
      case Fault::redirect_to_missing:
        // The site answers 404 for any target it does not serve.
        r.status = 302;
        r.location = site.url("/soak/gone/" + std::to_string(i));
        break;
      case Fault::redirect_loop:
        r.status = 302;
        r.location = site.url("/soak/loop/" + std::to_string(i));
        break;
    }
    return r;
  }

  // A watch page, a master playlist and a media playlist of `count` segments. A random fifth of
  // the segments (fixed seed) answer their first request with a failure, a few of them up to
  // nine times in a row, so the tenth attempt is the last that can still succeed. Some other
  // segments answer after a silence of a second (below the time-out) or through a redirect to
  // a copy; both must deliver the segment at the first attempt.
  Plan serve_soak_video(int count, unsigned seed) {
    site.serve_body("/soak/watch", watch_page(site.url("/soak/master.m3u8"), "Soak run"));
    site.serve_body("/soak/master.m3u8", master_playlist_720p());
    std::mt19937 gen(seed);
    Plan plan;
    plan.failures.assign(count, 0);
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), gen);
    const int failing = count / 5;
    const int slow = 8;
    const int redirected = count / 50;

    std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
    for (int i = 0; i < count; ++i) {
      media += "#EXTINF:10.0,\nhls-720p" + std::to_string(i) + ".ts\n";
      const std::size_t packets = 1 + gen() % 3;
      plan.bodies.push_back(ts_body(packets, static_cast<unsigned>(gen())));
    }
    media += "#EXT-X-ENDLIST\n";
    site.serve_body("/soak/hls-720p.m3u8", media);

    for (int k = 0; k < count; ++k) {
      const int i = order[k];
      const std::string target = segment_target(i);
      Reply good;
      good.body = plan.bodies[i];
      if (k < failing) {
        // Mostly one failure; one in ten fails two to five times; the first five fail nine.
        int n = 1;
        if (k < 5) {
          n = 9;
        } else if (gen() % 10 == 0) {
          n = 2 + static_cast<int>(gen() % 4);
        }
        std::vector<Reply> first;
        for (int f = 0; f < n; ++f) {
          const Fault fault = kFaults[gen() % std::size(kFaults)];
          ++plan.fault_counts[fault];
          first.push_back(failing_reply(fault, i, gen));
          if (fault == Fault::redirect_loop) {
            Reply loop;
            loop.status = 302;
            loop.location = site.url("/soak/loop/" + std::to_string(i));
            site.serve("/soak/loop/" + std::to_string(i), loop);
          }
        }
        plan.failures[i] = n;
        site.serve_sequence(target, std::move(first), good);
      } else if (k < failing + slow) {
        Reply late = good;
        if (k % 2 == 0) {
          late.delay_before_s = 1;
        } else {
          late.pause_mid_body_s = 1;
        }
        site.serve_sequence(target, {late}, good);
        ++plan.slow;
      } else if (k < failing + slow + redirected) {
        Reply moved;
        moved.status = 302;
        moved.location = site.url(target + "?moved");
        site.serve_sequence(target, {moved}, good);
        site.serve_body(target + "?moved", good.body);
        ++plan.redirected;
      } else {
        site.serve(target, good);
      }
    }
    return plan;
  }

  struct Run {
    int status;
    std::string out;
    std::string err;
    std::string job;
    double seconds;
  };

  Run run_job() {
    Program program(VGET_BINARY, work.path, site.ca_file());
    const auto start = std::chrono::steady_clock::now();
    program.type(site.url("/soak/watch") + "\n");
    program.end_input();
    Run run;
    // The job takes a few seconds, under the sanitizers too; a stuck job fails the test here.
    run.status = program.wait(seconds(240));
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.out = program.out();
    run.err = program.err();
    const fs::path root = fs::path(work.path) / "m3u8";
    if (fs::exists(root)) {
      for (const auto& e : fs::directory_iterator(root)) {
        if (e.is_directory()) run.job = e.path().filename().string();
      }
    }
    std::cout << "job of " << kSegments << " segments took " << run.seconds << " s\n";
    return run;
  }

  // The working directory holds "m3u8/<job>/" with exactly the stored segments, its record and
  // "mp4/Soak_run.mp4", nothing else: no temporary file survived a failed attempt.
  void expect_files(const Run& run, const std::set<int>& stored) {
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(work.path)) top.insert(e.path().filename());
    EXPECT_EQ(top, (std::set<std::string>{"m3u8", "mp4"}));
    // The job's directory and its record beside it.
    std::set<std::string> jobs;
    for (const auto& e : fs::directory_iterator(fs::path(work.path) / "m3u8")) {
      jobs.insert(e.path().filename());
    }
    EXPECT_EQ(jobs, (std::set<std::string>{run.job, run.job + ".m3u8"}));
    std::set<std::string> expected, found;
    for (int i : stored) expected.insert(std::to_string(i) + ".ts");
    for (const auto& e : fs::directory_iterator(fs::path(work.path) / "m3u8" / run.job)) {
      found.insert(e.path().filename());
    }
    EXPECT_EQ(found, expected);
    std::set<std::string> outputs;
    for (const auto& e : fs::directory_iterator(fs::path(work.path) / "mp4")) {
      outputs.insert(e.path().filename());
    }
    EXPECT_EQ(outputs, (std::set<std::string>{"Soak_run.mp4"}));
  }

  // Each stored segment's name is printed twice (once fetched, once written); nothing is
  // printed for a segment that never got through.
  void expect_name_lines(const Run& run, const std::set<int>& stored, int count) {
    const auto lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 4 + 2 * stored.size() + 1) << run.out.substr(0, 2000);
    std::map<std::string, int> printed;
    for (std::size_t k = 4; k + 1 < lines.size(); ++k) ++printed[lines[k]];
    std::map<std::string, int> expected;
    for (int i : stored) expected[std::to_string(i) + ".ts"] = 2;
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(lines[1], site.url("/soak/"));
    EXPECT_EQ(lines[2].substr(0, 2), "['");
    EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), ','), count - 1);
    EXPECT_EQ(lines[3], run.job);
    EXPECT_EQ(lines.back(), kPrompt);
  }

  TestSite site;
  TempDir work;
};

TEST_F(Soak, DisturbedRequestsAreRetriedUntilEverySegmentIsStoredInOrder) {
  const int count = kSegments;
  const Plan plan = serve_soak_video(count, 20240601);
  for (Fault f : kFaults) ASSERT_GT(plan.fault_counts.at(f), 0);
  std::cout << "failing replies: reset " << plan.fault_counts.at(Fault::reset) << ", 5xx "
            << plan.fault_counts.at(Fault::server_error) << ", 404 "
            << plan.fault_counts.at(Fault::not_found) << ", cut body "
            << plan.fault_counts.at(Fault::cut_body) << ", redirect to 404 "
            << plan.fault_counts.at(Fault::redirect_to_missing) << ", redirect loop "
            << plan.fault_counts.at(Fault::redirect_loop) << "; good replies after 1 s silence "
            << plan.slow << ", through a redirect " << plan.redirected << "\n";

  const Run run = run_job();
  // Every planned failure was met once, and the good reply ended the retries at once.
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(site.request_count(segment_target(i)), plan.failures[i] + 1u) << "segment " << i;
  }
  ASSERT_EQ(run.status, 1) << run.err;  // end of input after the job
  std::string joined;
  for (const auto& body : plan.bodies) joined += body;
  const auto err = split_lines(run.err);
  ASSERT_EQ(err.size(), 3u) << run.err;
  EXPECT_EQ(err[0], "merged " + std::to_string(count) + "/" + std::to_string(count));
  EXPECT_EQ(mask_time_and_rate(err[1]), "mp4/Soak_run.mp4: " + summary_size(joined.size()) +
                                            " from " + std::to_string(count) +
                                            " segments in T (R)");
  EXPECT_EQ(err[2], "end of input");
  const std::string output = read_file(fs::path(work.path) / "mp4" / "Soak_run.mp4");
  EXPECT_EQ(output.size(), joined.size());
  EXPECT_TRUE(output == joined) << "the output differs from the segments joined in order";

  std::set<int> all;
  for (int i = 0; i < count; ++i) all.insert(i);
  expect_files(run, all);
  expect_name_lines(run, all, count);
  std::cout << site.request_log().size() << " requests in all\n";
}

TEST_F(Soak, SegmentsFailingEveryAttemptAreMissingFromTheOutputAndReported) {
  const int count = kSegments;
  const Plan plan = serve_soak_video(count, 7);
  // Three segments (one at each end) never get through: an error status, a reset connection
  // and a body cut short, at every attempt.
  const std::vector<int> lost = {0, count / 2, count - 1};
  Reply error;
  error.status = 502;
  error.body = "bad gateway";
  site.serve(segment_target(lost[0]), error);
  Reply reset;
  reset.reset_connection = true;
  site.serve(segment_target(lost[1]), reset);
  Reply cut;
  cut.body = ts_body(6, 99);  // cut after its third packet
  cut.cut_mid_body = true;
  site.serve(segment_target(lost[2]), cut);

  const Run run = run_job();
  ASSERT_EQ(run.status, 1) << run.err;
  std::string joined;
  std::set<int> stored;
  for (int i = 0; i < count; ++i) {
    if (std::find(lost.begin(), lost.end(), i) != lost.end()) continue;
    joined += plan.bodies[i];
    stored.insert(i);
  }
  const std::string stored_count = std::to_string(count - 3);
  // The closed connections' causes are the TLS layer's words, which differ between platforms.
  EXPECT_THAT(
      masked_lines(run.err),
      ElementsAre(
          "3 of " + std::to_string(count) +
              " segments failed to download; the output file lacks them",
          site.url(segment_target(lost[0])) + ": HTTP 502",
          StartsWith(site.url(segment_target(lost[1])) + ": "),
          StartsWith(site.url(segment_target(lost[2])) + ": "),
          "merged " + stored_count + "/" + stored_count,
          "mp4/Soak_run.mp4: " + summary_size(joined.size()) + " from " + stored_count + " of " +
              std::to_string(count) + " segments in T (R), incomplete",
          "end of input"));
  const std::string output = read_file(fs::path(work.path) / "mp4" / "Soak_run.mp4");
  EXPECT_EQ(output.size(), joined.size());
  EXPECT_TRUE(output == joined) << "the output is not the other segments joined in order";
  expect_files(run, stored);
  expect_name_lines(run, stored, count);

  // Ten attempts each; a reset on a kept connection may be retried once by the transport.
  EXPECT_EQ(site.request_count(segment_target(lost[0])), 10u);
  EXPECT_GE(site.request_count(segment_target(lost[1])), 10u);
  EXPECT_LE(site.request_count(segment_target(lost[1])), 20u);
  EXPECT_EQ(site.request_count(segment_target(lost[2])), 10u);
}

}  // namespace
}  // namespace vget::testing
