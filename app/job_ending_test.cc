// How jobs end when they do not end well, with the real program binary against the local HTTPS
// site: an interrupt during the merge, a run killed part way, two instances in one directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/processes.h"
#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using ::testing::ElementsAre;

class JobEnding : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  // A watch page under /<name>/ with `count` segments; the last one answers after `last_delay_s`
  // (time for a test to act while the job's directory exists), every other one after
  // `delay_s`. Returns the segment bodies.
  std::vector<std::string> serve_video(const std::string& name, const std::string& title,
                                       int count, double last_delay_s = 0, double delay_s = 0) {
    std::vector<std::string> bodies;
    std::vector<Reply> answers;
    for (int i = 0; i < count; ++i) {
      bodies.push_back(ts_body(11 + static_cast<std::size_t>(i % 3),
                               static_cast<unsigned>(i + 100 * name.size())));
      answers.push_back(body_reply(bodies.back()));
      answers.back().delay_before_s = i + 1 == count ? last_delay_s : delay_s;
    }
    vget::testing::serve_video(site, video_of("/" + name + "/", title, answers));
    return bodies;
  }

  std::unique_ptr<Program> start() {
    return std::make_unique<Program>(VGET_BINARY, work.path, site.ca_file());
  }

  // The job name the program printed (its fourth line), once it is there.
  static std::string job_name_of(Program& program) {
    std::string name;
    program.wait_for_output(
        [&](const std::string& out) {
          const auto lines = split_lines(out);
          if (lines.size() < 4 || out.find('\n', out.find(lines[3])) == std::string::npos) {
            return false;
          }
          name = lines[3];
          return true;
        },
        seconds(60));
    return name;
  }

  // A merge made to wait: a named pipe among the job's segments, read as the last one, which
  // ends only when the returned descriptor is closed. Its bytes are in the pipe already.
  int place_waiting_segment(const std::string& job) {
    const std::string path = work.path + "/m3u8/" + job + "/99.ts";
    if (mkfifo(path.c_str(), 0644) != 0) return -1;
    // Read and write: the program's open for reading never waits for a writer.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && write(fd, "pipe|", 5) != 5) {
      close(fd);
      return -1;
    }
    return fd;
  }

  std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The merge's temporary file in mp4/, once there is one ("" after the time limit).
  std::string merge_in_progress() {
    std::string found;
    poll_until(
        [&] {
          for (const auto& name : names_in(fs::path(work.path) / "mp4")) {
            if (name.starts_with(".merge.")) found = name;
          }
          return !found.empty();
        },
        milliseconds(30000));
    return found;
  }

  // Starts the hold_claim helper on `path` (a path under the work directory) with `mode`
  // ("--open", or "" for a claim), and waits until it holds the file.
  pid_t hold(const std::string& path, const std::string& mode) {
    std::string holder_path = path;
    std::string holder = HOLD_CLAIM_BINARY;
    if (program_is_windows()) {
      holder = fs::path(program_command("").back()).parent_path().string() + "/hold_claim.exe";
      // Wine's drive Z: is the root of the file system.
      std::replace(holder_path.begin(), holder_path.end(), '/', '\\');
      holder_path = "Z:" + holder_path;
    }
    std::vector<std::string> args = runner_command(holder);
    if (!mode.empty()) args.push_back(mode);
    args.push_back(holder_path);
    args.push_back("120");
    const std::string holder_log = work.path + "/holder.log";
    fs::remove(holder_log);
    const pid_t pid = spawn_process(args, holder_log);
    EXPECT_TRUE(poll_until(
        [&] { return read_file(holder_log).find("held") != std::string::npos; },
        milliseconds(60000)))
        << read_file(holder_log);
    return pid;
  }

  TestSite site;
  TempDir work;
};

TEST_F(JobEnding, InterruptDuringTheMergeRemovesItsFileKeepsTheEarlierOutputAndExits130) {
  serve_video("m", "Merged", 5, 1.5);
  fs::create_directory(fs::path(work.path) / "mp4");
  std::ofstream(fs::path(work.path) / "mp4" / "Merged.mp4", std::ios::binary) << "earlier";
  auto program = start();
  program->type(site.url("/m/watch") + "\n");
  const std::string job = job_name_of(*program);
  ASSERT_FALSE(job.empty()) << program->out();
  const int pipe_fd = place_waiting_segment(job);
  ASSERT_GE(pipe_fd, 0);

  ASSERT_FALSE(merge_in_progress().empty()) << program->err();
  program->interrupt();
  // The merge ends its current segment first: let the interrupt land while it waits there.
  std::this_thread::sleep_for(milliseconds(300));
  close(pipe_fd);
  EXPECT_EQ(program->wait(seconds(30)), 130) << program->err();

  EXPECT_THAT(names_in(fs::path(work.path) / "mp4"), ElementsAre("Merged.mp4"));
  EXPECT_EQ(read_file(work.path + "/mp4/Merged.mp4"), "earlier");
  EXPECT_THAT(names_in(fs::path(work.path) / "m3u8" / job),
              ElementsAre("0.ts", "1.ts", "2.ts", "3.ts", "4.ts", "99.ts"));
}

TEST_F(JobEnding, FilesAKilledRunLeftAreRemovedByTheNextJobButThoseOfARunningInstanceStay) {
  serve_video("k", "Killed", 4, 1.5);
  const auto bodies = serve_video("n", "Next", 6);
  auto killed = start();
  killed->type(site.url("/k/watch") + "\n");
  const std::string job = job_name_of(*killed);
  ASSERT_FALSE(job.empty()) << killed->out();
  const int pipe_fd = place_waiting_segment(job);
  ASSERT_GE(pipe_fd, 0);
  const std::string left = merge_in_progress();
  ASSERT_FALSE(left.empty()) << killed->err();
  killed->kill_now();
  EXPECT_EQ(killed->wait(seconds(30)), 128 + 9);
  close(pipe_fd);
  ASSERT_TRUE(fs::exists(fs::path(work.path) / "mp4" / left));

  auto next = start();
  next->type(site.url("/n/watch") + "\n");
  next->end_input();
  EXPECT_EQ(next->wait(seconds(60)), 1) << next->err();
  EXPECT_THAT(names_in(fs::path(work.path) / "mp4"), ElementsAre("Next.mp4"))
      << "the killed run's merge (" << left << ") is cleared up; its own output is whole";
  EXPECT_EQ(read_file(work.path + "/mp4/Next.mp4"), joined(bodies));
}

// Another instance in the same directory, in the middle of writing its output: stands in for it
// a helper holding the same claim on a temporary file as the program does while it writes.
TEST_F(JobEnding, TheNextJobLeavesAFileAnotherRunningInstanceIsWriting) {
  const auto bodies = serve_video("r", "Running", 3);
  fs::create_directory(fs::path(work.path) / "mp4");
  const std::string busy = ".merge.8123456789-1.part";
  const std::string abandoned = ".merge.8123456789-2.part";
  std::ofstream(fs::path(work.path) / "mp4" / busy) << "being written";
  std::ofstream(fs::path(work.path) / "mp4" / abandoned) << "left behind";

  const pid_t holder_pid = hold(work.path + "/mp4/" + busy, "");

  auto program = start();
  program->type(site.url("/r/watch") + "\n");
  program->end_input();
  EXPECT_EQ(program->wait(seconds(60)), 1) << program->err();
  stop_process(holder_pid);

  EXPECT_THAT(names_in(fs::path(work.path) / "mp4"), ElementsAre(busy, "Running.mp4"));
  EXPECT_EQ(read_file(work.path + "/mp4/" + busy), "being written");
  EXPECT_EQ(read_file(work.path + "/mp4/Running.mp4"), joined(bodies));
}

TEST_F(JobEnding, TwoInstancesStartingJobsTogetherGetADirectoryEachAndTwoCorrectOutputs) {
  // Segments that take a second to come keep a job's directory empty for that long after its
  // name is taken, as slow servers do.
  const auto alpha = serve_video("a", "Alpha", 5, 1, 1);
  const auto beta = serve_video("b", "Beta", 5, 1, 1);
  auto first = start();
  auto second = start();
  first->type(site.url("/a/watch") + "\n");
  second->type(site.url("/b/watch") + "\n");
  first->end_input();
  second->end_input();
  EXPECT_EQ(first->wait(seconds(60)), 1) << first->err();
  EXPECT_EQ(second->wait(seconds(60)), 1) << second->err();

  const auto first_lines = split_lines(first->out());
  const auto second_lines = split_lines(second->out());
  ASSERT_GE(first_lines.size(), 4u);
  ASSERT_GE(second_lines.size(), 4u);
  EXPECT_NE(first_lines[3], second_lines[3]);
  // Each job's directory and its record beside it.
  EXPECT_THAT(names_in(fs::path(work.path) / "m3u8"),
              ::testing::UnorderedElementsAre(first_lines[3], first_lines[3] + ".m3u8",
                                              second_lines[3], second_lines[3] + ".m3u8"));
  EXPECT_EQ(names_in(fs::path(work.path) / "m3u8" / first_lines[3]).size(), 5u);
  EXPECT_EQ(names_in(fs::path(work.path) / "m3u8" / second_lines[3]).size(), 5u);
  EXPECT_EQ(read_file(work.path + "/mp4/Alpha.mp4"), joined(alpha));
  EXPECT_EQ(read_file(work.path + "/mp4/Beta.mp4"), joined(beta));
}

// Every segment failed, and a temporary file stays in the job's directory, so the directory
// is not removed (on Windows a scanner can hold such a file past the retries): the merge has
// no segment to join, says so in one line, and an earlier output keeps its bytes.
TEST_F(JobEnding, AJobThatStoredNoSegmentLeavesAnEarlierOutputAsItWas) {
  serve_video("e", "Earlier", 2);
  const Reply gone = refused(404, "not found");
  Reply late = gone;
  late.delay_before_s = 4;  // time to place the file once the job's directory exists
  site.serve("/e/hls-720p0.ts", gone);
  site.serve_sequence("/e/hls-720p1.ts", {late}, gone);
  fs::create_directory(fs::path(work.path) / "mp4");
  std::ofstream(fs::path(work.path) / "mp4" / "Earlier.mp4", std::ios::binary) << "earlier";

  auto program = start();
  program->type(site.url("/e/watch") + "\n");
  program->end_input();
  const std::string job = job_name_of(*program);
  ASSERT_FALSE(job.empty()) << program->out();
  const std::string left = ".0.ts.8123456789-1.part";
  std::ofstream(fs::path(work.path) / "m3u8" / job / left, std::ios::binary) << "half";
  EXPECT_EQ(program->wait(seconds(60)), 1) << program->err();

  EXPECT_THAT(
      masked_lines(program->err()),
      ElementsAre("2 of 2 segments failed to download; the output file lacks them",
                  site.url("/e/hls-720p0.ts") + ": HTTP 404",
                  site.url("/e/hls-720p1.ts") + ": HTTP 404",
                  "no segment to join in m3u8/" + job + "/: mp4/Earlier.mp4 is not written"));
  EXPECT_THAT(names_in(fs::path(work.path) / "mp4"), ElementsAre("Earlier.mp4"));
  EXPECT_EQ(read_file(work.path + "/mp4/Earlier.mp4"), "earlier");
  EXPECT_THAT(names_in(fs::path(work.path) / "m3u8" / job), ElementsAre(left));
}

// Windows: a scanner or a player holding the earlier output (opened without sharing removal)
// for a moment only delays the merge's final rename; one that keeps holding it leaves the
// joined file, whole, under the lasting name the error gives. Nothing holds files that way on
// Linux.
TEST_F(JobEnding, AnEarlierOutputHeldOpenIsReplacedOnceReleasedOrTheJoinedFileIsKept) {
  if (!program_is_windows()) GTEST_SKIP() << "only Windows refuses to replace a file held open";
  const auto bodies = serve_video("h", "Held", 4);
  const std::string output = work.path + "/mp4/Held.mp4";
  fs::create_directory(fs::path(work.path) / "mp4");

  // Held for a moment: released once the merge is under way.
  std::ofstream(output, std::ios::binary) << "earlier";
  pid_t holder = hold(output, "--open");
  auto program = start();
  program->type(site.url("/h/watch") + "\n");
  program->end_input();
  EXPECT_FALSE(merge_in_progress().empty()) << program->err();
  std::this_thread::sleep_for(milliseconds(300));
  stop_process(holder);
  EXPECT_EQ(program->wait(seconds(60)), 1) << program->err();
  EXPECT_THAT(program->err(), ::testing::Not(::testing::HasSubstr("cannot create")));
  EXPECT_THAT(names_in(fs::path(work.path) / "mp4"), ElementsAre("Held.mp4"));
  EXPECT_TRUE(read_file(output) == joined(bodies)) << "the earlier output is replaced";

  // Held throughout.
  std::ofstream(output, std::ios::binary | std::ios::trunc) << "earlier";
  holder = hold(output, "--open");
  program = start();
  program->type(site.url("/h/watch") + "\n");
  program->end_input();
  EXPECT_EQ(program->wait(seconds(60)), 1) << program->err();
  stop_process(holder);
  const auto names = names_in(fs::path(work.path) / "mp4");
  ASSERT_EQ(names.size(), 2u) << program->err();
  const std::string kept = names[0];
  EXPECT_THAT(kept, ::testing::MatchesRegex("Held\\.[0-9]+-[0-9]+\\.mp4"));
  EXPECT_THAT(program->err(),
              ::testing::HasSubstr("; the joined file is kept as mp4/" + kept + "\n"));
  EXPECT_TRUE(read_file(work.path + "/mp4/" + kept) == joined(bodies)) << "the kept file is whole";
  EXPECT_EQ(read_file(output), "earlier");

  // The next program's job clears up after killed runs; the kept file is no such leftover.
  program = start();
  program->type(site.url("/h/watch") + "\n");
  program->end_input();
  EXPECT_EQ(program->wait(seconds(60)), 1) << program->err();
  EXPECT_THAT(names_in(fs::path(work.path) / "mp4"), ElementsAre(kept, "Held.mp4"));
  EXPECT_TRUE(read_file(work.path + "/mp4/" + kept) == joined(bodies));
  EXPECT_TRUE(read_file(output) == joined(bodies));
}

// Windows: with the earlier output held throughout and a title so long that
// "<title>.<tag>-<n>.mp4" passes the file system's 255 characters, the joined file is kept
// under the short lasting name, which the next job's clearing up leaves.
TEST_F(JobEnding, AJoinedFileKeptBesideAHeldOutputOfALongTitleGetsAShortLastingName) {
  if (!program_is_windows()) GTEST_SKIP() << "only Windows refuses to replace a file held open";
  const std::string title(248, 'L');
  const auto bodies = serve_video("l", title, 3);
  const std::string output = work.path + "/mp4/" + title + ".mp4";
  fs::create_directory(fs::path(work.path) / "mp4");
  std::ofstream(output, std::ios::binary) << "earlier";
  const pid_t holder = hold(output, "--open");
  auto program = start();
  program->type(site.url("/l/watch") + "\n");
  program->end_input();
  EXPECT_EQ(program->wait(seconds(60)), 1) << program->err();
  stop_process(holder);
  const auto names = names_in(fs::path(work.path) / "mp4");
  ASSERT_EQ(names.size(), 2u) << program->err();
  const std::string kept = names[1];
  EXPECT_THAT(kept, ::testing::MatchesRegex("kept-[0-9]+-[0-9]+\\.mp4"));
  EXPECT_THAT(program->err(),
              ::testing::HasSubstr("; the joined file is kept as mp4/" + kept + "\n"));
  EXPECT_TRUE(read_file(work.path + "/mp4/" + kept) == joined(bodies)) << "the kept file is whole";
  EXPECT_EQ(read_file(output), "earlier");

  program = start();
  program->type(site.url("/l/watch") + "\n");
  program->end_input();
  EXPECT_EQ(program->wait(seconds(60)), 1) << program->err();
  EXPECT_THAT(names_in(fs::path(work.path) / "mp4"), ElementsAre(title + ".mp4", kept));
  EXPECT_TRUE(read_file(work.path + "/mp4/" + kept) == joined(bodies));
  EXPECT_TRUE(read_file(output) == joined(bodies));
}

}  // namespace
}  // namespace vget::testing
