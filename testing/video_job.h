// One video on the local HTTPS test site and the real program run against it, as the
// end-to-end suites use them: what is served (watch page, master and media playlist, segment
// answers), a job typed into the program, and what the job left behind.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_site.h"

namespace vget::testing {

// Why the program cannot be run against the test site here, for a test to skip; "" when it can.
std::string cannot_run_program();

// Skips the test (from SetUp or a test body) when the program cannot be run here.
#define VGET_SKIP_UNLESS_PROGRAM_RUNS()                                            \
  do {                                                                             \
    if (const std::string why = ::vget::testing::cannot_run_program(); !why.empty()) \
      GTEST_SKIP() << why;                                                         \
  } while (false)

// "hls-720p<i>.ts": the name the suites give segment i; `query` follows it.
std::string segment_name(int i, const std::string& query = "");

// A segment's answer: `body` as the default 200.
Reply body_reply(std::string body);

// A refusal: `status` with a short plain-text body.
Reply refused(int status, std::string body = "refused");

// A video as the site serves it, everything under `dir`: the watch page at dir + "watch"
// naming dir + "master.m3u8", the master playlist there offering "hls-720p.m3u8", and that
// media playlist listing `entries`, each after an `extinf` line.
struct Video {
  std::string dir = "/v/";
  std::string title = "Title";
  // Empty: master_playlist_720p().
  std::string master;
  // Everything in the media playlist before its first entry.
  std::string media_head = "#EXTM3U\n";
  std::string extinf = "#EXTINF:10.0,";
  // The media playlist's entries as written: relative to dir, or whole addresses.
  std::vector<std::string> entries;
  // Answers served at dir + target (target relative to dir, as an entry names it).
  std::vector<std::pair<std::string, Reply>> answers;
};

// The usual video: segment i listed as segment_name(i, query) and answered with answers[i].
Video video_of(const std::string& dir, const std::string& title, const std::vector<Reply>& answers,
               const std::string& query = "");
// The same with each segment answered with its body.
Video video_of(const std::string& dir, const std::string& title,
               const std::vector<std::string>& bodies, const std::string& query = "");

// Serves every part of `video` on `site`.
void serve_video(TestSite& site, const Video& video);

// What one job left: the program's status, lines and files.
struct Outcome {
  int status = 0;
  double took_s = 0;             // from the typed address to the program's end
  std::vector<std::string> out;  // standard output lines; the first begins with the prompt
  std::vector<std::string> err;  // standard error lines, time and rate masked
  std::string job;               // the one job directory under "m3u8/", if any
  // Every path under the working directory, relative, directories with a trailing "/".
  std::set<std::string> files;
};

// Runs `binary` (see Program) in `workdir` trusting `ca_file`, types `address`, ends its input
// and waits at most `limit` for its end.
Outcome run_job(const std::string& binary, const std::string& workdir, const std::string& ca_file,
                const std::string& address, std::chrono::seconds limit);

// `files` with the job's name (what follows "m3u8/" up to the next "/" or ".") as "<job>":
// the name is made from the time, so a test cannot know it.
std::set<std::string> with_job_masked(const std::set<std::string>& files);

// The program run on one video of `site` at a time, in `workdir`, as the suites that look at a
// job's lines and files afterwards use it: the last run's Program stays for its lines.
struct VideoJobRun {
  VideoJobRun(std::string program_binary, const TestSite& video_site,
              std::string working_directory);

  // Runs the program on the address of /<name>/watch until the end of its input (at most two
  // minutes); returns its status.
  int run(const std::string& name);
  // The last job's name: the fourth line of standard output ("" when there is none).
  std::string job_name() const;
  // The bytes of "mp4/<file>" in the working directory ("" when it cannot be read).
  std::string output(const std::string& file) const;

  std::string binary;
  const TestSite& site;
  std::string workdir;
  std::unique_ptr<Program> program;
};

}  // namespace vget::testing
