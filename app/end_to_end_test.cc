// The real program binary, fed on its standard input, against the local HTTPS site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "testing/processes.h"
#include "testing/program_run.h"
#include "testing/silent_dns.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// Runs the program as a user would: a test serves a video, starts the binary in the temporary
// directory, types page addresses and then looks at the exit status, both output streams, the
// files left behind and the requests the site saw. GoogleTest builds a new fixture for each test,
// so request counts and directories start out empty.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  // A watch page under /<name>/ whose master playlist offers 480p and 720p; the 720p media
  // playlist lists `count` segments "hls-720p<i>.ts". Returns the segment bodies in order.
  std::vector<std::string> serve_video(const std::string& name, const std::string& title,
                                       int count) {
    std::vector<std::string> bodies;
    for (int i = 0; i < count; ++i) {
      // Sizes go round 5, 6, 7 and 8 packets, so neighbouring segments differ in length. The
      // second argument starts at 7 * count: three segments use 21 to 23 and four use 28 to 31,
      // which keeps the two jobs of one test apart.
      bodies.push_back(
          ts_body(5 + static_cast<std::size_t>(i % 4), static_cast<unsigned>(i + 7 * count)));
    }
    Video video = video_of("/" + name + "/", title, bodies);
    // The 480p entry stands first, so a program that simply took the first entry would be found
    // out by the request counts.
    video.master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,NAME=\"480p\"\nhls-480p.m3u8\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=2,NAME=\"720p\"\nhls-720p.m3u8\n";
    video.media_head = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
    vget::testing::serve_video(site, video);
    return bodies;
  }

  // The full addresses in playlist order, which the program prints and its record must lead back
  // to.
  std::vector<std::string> segment_urls(const std::string& name, int count) {
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i) {
      urls.push_back(site.url("/" + name + "/hls-720p" + std::to_string(i) + ".ts"));
    }
    return urls;
  }

  // The list form the program prints: two addresses give ['a', 'b'], none gives []. The separator
  // goes before each entry but the first.
  std::string printed_list(const std::vector<std::string>& urls) {
    std::string s = "[";
    for (std::size_t i = 0; i < urls.size(); ++i) s += (i ? ", '" : "'") + urls[i] + "'";
    return s + "]";
  }

  // The program works in the temporary directory, so its relative "mp4/" and "m3u8/" paths end up
  // under work.path.
  std::unique_ptr<Program> start() {
    return std::make_unique<Program>(VGET_BINARY, work.path, site.ca_file());
  }

  // Job names in sorted order. Only directories count, because each job's record "<job>.m3u8" lies
  // beside its directory. A run that never made "m3u8/" gives an empty list, where the iterator
  // alone would throw.
  std::vector<std::string> job_dirs() {
    std::vector<std::string> names;
    if (!fs::exists(fs::path(work.path) / "m3u8")) return names;
    for (auto& e : fs::directory_iterator(fs::path(work.path) / "m3u8")) {
      if (e.is_directory()) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Every entry of `dir`, directories included, sorted because the iteration order is unspecified.
  // A directory that does not exist throws and so fails the test: an empty result also proves that
  // the directory is there.
  std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The lines a successful job prints after the prompt: master address, segment base, list,
  // job name, then every segment file name twice in any order.
  void expect_job_lines(const std::vector<std::string>& lines, std::size_t first,
                        const std::string& name, int count, const std::string& job) {
    // Guards the indexing and the iterators below. Twelve segments need 4 + 24 = 28 lines from
    // `first` on. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_GE(lines.size(), first + 4 + 2 * static_cast<std::size_t>(count));
    EXPECT_EQ(lines[first], site.url("/" + name + "/master.m3u8"));
    EXPECT_EQ(lines[first + 1], site.url("/" + name + "/"));
    EXPECT_EQ(lines[first + 2], printed_list(segment_urls(name, count)));
    EXPECT_EQ(lines[first + 3], job);
    // Several workers print at once, so the order of the names is open, but each must appear
    // exactly twice.
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
      expected.push_back(std::to_string(i) + ".ts");
      expected.push_back(std::to_string(i) + ".ts");
    }
    std::vector<std::string> got(
        lines.begin() + static_cast<std::ptrdiff_t>(first + 4),
        lines.begin() + static_cast<std::ptrdiff_t>(first + 4) + 2 * count);
    EXPECT_THAT(got, UnorderedElementsAreArray(expected));
  }

  TestSite site;
  TempDir work;
};

// The blanks of the title turn into underscores before clean_title() takes out the comma, "&" and
// ";", which makes "My title, A &amp; B " into "My_title_A_amp_B_".
TEST_F(EndToEnd, FullJobSavesTheJoinedSegmentsUnderTheCleanTitle) {
  const auto bodies = serve_video("v", "My title, A &amp; B ", 12);
  auto program = start();
  program->type(site.url("/v/watch") + "\n");
  program->end_input();
  // The end of input ends the program with status 1 even when its jobs succeeded, so a 1 here does
  // not mean that the download failed.
  ASSERT_EQ(program->wait(seconds(60)), 1) << program->err();

  ASSERT_EQ(job_dirs().size(), 1u);
  const std::string job = job_dirs()[0];
  const auto lines = split_lines(program->out());
  ASSERT_FALSE(lines.empty());
  // The prompt has no line end of its own, so the first line the job prints stands directly behind
  // it. The copy below drops the prompt from that line to fit expect_job_lines().
  EXPECT_EQ(lines[0], kPrompt + site.url("/v/master.m3u8"));
  auto rest = lines;
  rest[0] = site.url("/v/master.m3u8");
  expect_job_lines(rest, 0, "v", 12, job);
  EXPECT_EQ(rest.back(), kPrompt);  // the prompt again, then end of input

  const fs::path out = fs::path(work.path) / "mp4" / "My_title_A_amp_B_.mp4";
  EXPECT_EQ(read_file(out), joined(bodies));
  // Exactly twelve files: a temporary file left behind would make the count wrong.
  EXPECT_EQ(files_in(fs::path(work.path) / "m3u8" / job).size(), 12u);
  // The file number is the segment's place in the playlist, whichever worker fetched it and
  // whenever it finished.
  EXPECT_EQ(read_file(fs::path(work.path) / "m3u8" / job / "11.ts"), bodies[11]);
  // Beside the job's directory, its record: a playlist of the segments' addresses, the start
  // they share written once before them.
  EXPECT_THAT(files_in(fs::path(work.path) / "m3u8"), ElementsAre(job, job + ".m3u8"));
  const auto record = split_lines(read_file(fs::path(work.path) / "m3u8" / (job + ".m3u8")));
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.front(), "#EXTM3U");
  EXPECT_EQ(record.back(), "#EXT-X-ENDLIST");
  EXPECT_THAT(record, ::testing::Contains("#VGET-BASE:" + site.url("/v/")));
  // Lines that do not start with "#" are the addresses, cut short by the shared base:
  // "hls-720p0.ts" becomes whole again behind the address of "/v/".
  std::vector<std::string> addresses;
  for (const auto& line : record) {
    if (!line.empty() && line[0] != '#') addresses.push_back(site.url("/v/") + line);
  }
  EXPECT_THAT(addresses, ElementsAreArray(segment_urls("v", 12)));
  // The master playlist's 480p entry is the first; the chosen 720p media playlist was read.
  EXPECT_EQ(site.request_count("/v/hls-720p.m3u8"), 1u);
  EXPECT_EQ(site.request_count("/v/hls-480p.m3u8"), 0u);
  // Standard error is a file: no status line, the merge's count, the summary, the ending.
  EXPECT_THAT(split_lines(program->err()),
              ElementsAre("merged 12/12", ::testing::_, "end of input"));
  // Time and rate change from run to run and are masked; the size must match the joined bodies.
  EXPECT_EQ(mask_time_and_rate(split_lines(program->err()).at(1)),
            "mp4/My_title_A_amp_B_.mp4: " + summary_size(joined(bodies).size()) +
                " from 12 segments in T (R)");
  // A carriage return or an escape character would mean that something meant for a terminal was
  // written to the file.
  EXPECT_EQ(program->err().find_first_of("\r\x1b"), std::string::npos);
}

// A refused address costs only its own line: the program prompts again and reads on. The first one
// here is not HTTPS, the second starts with a blank. All four lines are typed ahead, so the second
// job's address already waits while the first job runs.
TEST_F(EndToEnd, RejectedAddressThenAGoodOneAndTwoJobsInOneRun) {
  const auto first = serve_video("one", "First", 3);
  const auto second = serve_video("two", "Second", 4);
  auto program = start();
  program->type("http://insecure.test/\n https://leading-blank.test/\n" + site.url("/one/watch") +
                "\n" + site.url("/two/watch") + "\n");
  program->end_input();
  ASSERT_EQ(program->wait(seconds(60)), 1) << program->err();

  const auto lines = split_lines(program->out());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(kPrompt) + "链接错误");
  EXPECT_EQ(lines[1], std::string(kPrompt) + "链接错误");
  // Two jobs, even within one second, never share a segment directory.
  const auto jobs = job_dirs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_NE(jobs[0], jobs[1]);
  EXPECT_EQ(read_file(fs::path(work.path) / "mp4" / "First.mp4"), joined(first));
  EXPECT_EQ(read_file(fs::path(work.path) / "mp4" / "Second.mp4"), joined(second));
  // job_dirs() sorts by name, so these two lines also expect the later job's name to sort behind
  // the earlier one's: three files belong to the first video, four to the second.
  EXPECT_EQ(files_in(fs::path(work.path) / "m3u8" / jobs[0]).size(), 3u);
  EXPECT_EQ(files_in(fs::path(work.path) / "m3u8" / jobs[1]).size(), 4u);
}

// As a batch file or a PowerShell pipe may send it: a byte-order mark first, CRLF line ends and
// a last line without a line end.
TEST_F(EndToEnd, ByteOrderMarkAndWindowsLineEndsOnStandardInput) {
  const auto bodies = serve_video("bom", "Marked", 3);
  auto program = start();
  // The mark must be dropped before the address is checked, and the carriage return must not
  // become part of it. The last address has no line end, so only the closing of the input
  // completes it; its refusal further down shows that it was still read.
  program->type("\xEF\xBB\xBF" + site.url("/bom/watch") + "\r\nhttp://insecure.test/");
  program->end_input();
  ASSERT_EQ(program->wait(seconds(60)), 1) << program->err();

  EXPECT_EQ(read_file(fs::path(work.path) / "mp4" / "Marked.mp4"), joined(bodies));
  const auto lines = split_lines(program->out());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kPrompt) + site.url("/bom/master.m3u8"));
  // The refusal of the unfinished last line comes next to last, followed by the prompt at which
  // the input ended.
  EXPECT_EQ(lines[lines.size() - 2], std::string(kPrompt) + "链接错误");
  EXPECT_EQ(lines.back(), kPrompt);
  EXPECT_EQ(split_lines(program->err()).back(), "end of input");
}

// The same address is typed twice to show that a failed job ends the whole program: one prompt,
// one line on standard error and one request, with the second address left unread.
TEST_F(EndToEnd, PageWithoutMarkersEndsWithADiagnosticAndWritesNothing) {
  site.serve_body("/plain", "<html><body>nothing to see</body></html>\n");
  auto program = start();
  program->type(site.url("/plain") + "\n" + site.url("/plain") + "\n");
  program->end_input();
  const int status = program->wait(seconds(30));
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1);
  EXPECT_EQ(program->out(), kPrompt);
  const auto err = split_lines(program->err());
  ASSERT_EQ(err.size(), 1u);
  EXPECT_THAT(err[0], HasSubstr(site.url("/plain")));
  // The page is judged before anything is created, so not even "m3u8/" or "mp4/" exists.
  EXPECT_TRUE(files_in(work.path).empty());
  EXPECT_EQ(site.request_count("/plain"), 1u);
}

TEST_F(EndToEnd, EmptySegmentListPrintsBracketsThenFailsAtTheMerge) {
  serve_video("e", "Empty", 0);
  auto program = start();
  program->type(site.url("/e/watch") + "\n");
  program->end_input();
  const int status = program->wait(seconds(30));
  EXPECT_NE(status, 0);
  const auto lines = split_lines(program->out());
  // The prompt with the master address, the segment base, the list and the job name. A further
  // prompt would be a fifth line, so the count also shows that the program ended with the failure.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "[]");
  // The job's directory was taken with its name; with nothing stored in it, it goes again.
  EXPECT_TRUE(job_dirs().empty());
  EXPECT_TRUE(files_in(fs::path(work.path) / "m3u8").empty()) << "no record of no segments";
  EXPECT_TRUE(files_in(fs::path(work.path) / "mp4").empty());
  EXPECT_EQ(split_lines(program->err()).size(), 1u);
}

// Two segments use up their ten attempts in different ways, while the other four are stored and
// joined without them.
TEST_F(EndToEnd, SegmentsFailingEveryAttemptAreMissingAndNamedWithTheirLastFailure) {
  auto bodies = serve_video("f", "Broken", 6);
  Reply forbidden;
  forbidden.status = 403;
  forbidden.body = "forbidden";
  site.serve("/f/hls-720p2.ts", forbidden);
  // Nine quick failures, then the one time-out that counts: the last attempt's.
  Reply error;
  error.status = 500;
  error.body = "server error";
  Reply silent;
  silent.body = "too late";
  // Longer than the 6.2 s an attempt waits for data, so this answer comes too late.
  silent.delay_before_s = 7;
  // Attempts one to nine get the 500 at once and the tenth meets silence. The report must
  // therefore name the time-out and not the nine errors before it, and the test waits for a single
  // time-out only.
  std::vector<Reply> failures(9, error);
  failures.push_back(silent);
  site.serve_sequence("/f/hls-720p4.ts", failures, silent);
  auto program = start();
  program->type(site.url("/f/watch") + "\n");
  program->end_input();
  ASSERT_EQ(program->wait(seconds(60)), 1) << program->err();

  EXPECT_EQ(site.request_count("/f/hls-720p2.ts"), 10u);
  EXPECT_EQ(site.request_count("/f/hls-720p4.ts"), 10u);
  // The higher index goes first: erasing 2 before 4 would move segment 4 to index 3, and the
  // second call would then remove segment 5.
  bodies.erase(bodies.begin() + 4);
  bodies.erase(bodies.begin() + 2);
  EXPECT_EQ(read_file(fs::path(work.path) / "mp4" / "Broken.mp4"), joined(bodies));
  const auto jobs = job_dirs();
  ASSERT_EQ(jobs.size(), 1u);
  // The stored files keep their playlist numbers, so the gaps at 2 and 4 stay visible.
  EXPECT_THAT(files_in(fs::path(work.path) / "m3u8" / jobs[0]),
              ElementsAreArray({"0.ts", "1.ts", "3.ts", "5.ts"}));
  EXPECT_THAT(
      masked_lines(program->err()),
      ElementsAre("2 of 6 segments failed to download; the output file lacks them",
                  site.url("/f/hls-720p2.ts") + ": HTTP 403",
                  site.url("/f/hls-720p4.ts") + ": timed out: no data for 6.2 s", "merged 4/4",
                  "mp4/Broken.mp4: " + summary_size(joined(bodies).size()) +
                      " from 4 of 6 segments in T (R), incomplete",
                  "end of input"));
}

TEST_F(EndToEnd, MoreThanTenMissingSegmentsNameTheFirstTenAndCountTheRest) {
  const auto bodies = serve_video("many", "Many", 14);
  Reply missing;
  missing.status = 404;
  missing.body = "not found";
  // Segments 1 to 12 fail and only 0 and 13 are stored, so the join has to close a gap in the
  // middle.
  for (int i = 1; i <= 12; ++i) site.serve("/many/hls-720p" + std::to_string(i) + ".ts", missing);
  auto program = start();
  program->type(site.url("/many/watch") + "\n");
  program->end_input();
  ASSERT_EQ(program->wait(seconds(60)), 1) << program->err();

  EXPECT_EQ(read_file(fs::path(work.path) / "mp4" / "Many.mp4"), bodies[0] + bodies[13]);
  std::vector<std::string> expected = {"12 of 14 segments failed to download; the output file lacks them"};
  for (int i = 1; i <= 10; ++i) {
    expected.push_back(site.url("/many/hls-720p" + std::to_string(i) + ".ts") + ": HTTP 404");
  }
  // Twelve failures less the ten that are named leave two.
  expected.push_back("...and 2 more not listed");
  expected.push_back("merged 2/2");
  expected.push_back("mp4/Many.mp4: " + summary_size(bodies[0].size() + bodies[13].size()) +
                     " from 2 of 14 segments in T (R), incomplete");
  expected.push_back("end of input");
  EXPECT_THAT(masked_lines(program->err()), ElementsAreArray(expected));
}

// Each segment is refused twice with "Retry-After: 1" and then served, which makes three requests
// and two pauses per segment.
TEST_F(EndToEnd, BusyServerIsAskedAgainOnlyAfterTheSecondItNames) {
  const auto bodies = serve_video("busy", "Busy", 3);
  Reply busy;
  busy.status = 429;
  busy.body = "too many requests";
  busy.headers = {{"Retry-After", "1"}};
  for (int i = 0; i < 3; ++i) {
    Reply good;
    good.body = bodies[static_cast<std::size_t>(i)];
    site.serve_sequence("/busy/hls-720p" + std::to_string(i) + ".ts", {busy, busy}, good);
  }
  auto program = start();
  program->type(site.url("/busy/watch") + "\n");
  program->end_input();
  ASSERT_EQ(program->wait(seconds(60)), 1) << program->err();

  EXPECT_EQ(read_file(fs::path(work.path) / "mp4" / "Busy.mp4"), joined(bodies));
  for (int i = 0; i < 3; ++i) {
    const std::string target = "/busy/hls-720p" + std::to_string(i) + ".ts";
    EXPECT_EQ(site.request_count(target), 3u) << target;
    for (const double pause : site.seconds_between_requests(target)) {
      // The site measures when requests arrive, not when the program sent them, so a pause of one
      // second may look slightly shorter; 0.05 s is allowed for that.
      EXPECT_GE(pause, 0.95) << target;
    }
  }
  // Busy answers that were overcome leave no trace on standard error: the lines are those of an
  // undisturbed job.
  EXPECT_THAT(masked_lines(program->err()),
              ElementsAre("merged 3/3",
                          "mp4/Busy.mp4: " + summary_size(joined(bodies).size()) +
                              " from 3 segments in T (R)",
                          "end of input"));
}

// A rate limit now and then: the job waits as asked and its output is whole.
TEST_F(EndToEnd, AServerBusyNowAndThenStillGivesTheWholeVideo) {
  const auto bodies = serve_video("limit", "Limited", 20);
  Reply busy;
  busy.status = 429;
  busy.body = "too many requests";
  busy.headers = {{"Retry-After", "1"}};
  // Only two of the twenty are refused, once each, so each of them is asked for twice: the refusal
  // and then the good answer.
  for (const int i : {4, 14}) {
    Reply good;
    good.body = bodies[static_cast<std::size_t>(i)];
    site.serve_sequence("/limit/hls-720p" + std::to_string(i) + ".ts", {busy}, good);
  }
  auto program = start();
  program->type(site.url("/limit/watch") + "\n");
  program->end_input();
  ASSERT_EQ(program->wait(seconds(60)), 1) << program->err();

  EXPECT_TRUE(read_file(fs::path(work.path) / "mp4" / "Limited.mp4") == joined(bodies));
  EXPECT_EQ(site.request_count("/limit/hls-720p4.ts"), 2u);
  EXPECT_EQ(site.request_count("/limit/hls-720p14.ts"), 2u);
  EXPECT_THAT(masked_lines(program->err()),
              ElementsAre("merged 20/20",
                          "mp4/Limited.mp4: " + summary_size(joined(bodies).size()) +
                              " from 20 segments in T (R)",
                          "end of input"));
}

// Three segments arrive at once and nine stay silent for 30 s, more than the five workers can
// hold, so the interrupt meets both transfers in flight and tasks still in the queue.
TEST_F(EndToEnd, InterruptDuringDownloadsEndsPromptlyWithoutMergeOrTemporaryFiles) {
  serve_video("slow", "Slow", 12);
  Reply silent;
  silent.body = "late";
  silent.delay_before_s = 30;
  for (int i = 3; i < 12; ++i) site.serve("/slow/hls-720p" + std::to_string(i) + ".ts", silent);
  auto program = start();
  program->type(site.url("/slow/watch") + "\n");
  // Wait until the three quick segments are stored (each name printed twice) and the five
  // workers hang on slow ones.
  ASSERT_TRUE(program->wait_for_output(
      [](const std::string& out) {
        const auto lines = split_lines(out);
        for (const char* name : {"0.ts", "1.ts", "2.ts"}) {
          if (std::count(lines.begin(), lines.end(), name) != 2) return false;
        }
        return true;
      },
      seconds(30)))
      << program->out();
  // The names are printed before the workers have necessarily moved on; this gives all five time
  // to send their slow requests.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto before = std::chrono::steady_clock::now();
  program->interrupt();
  EXPECT_EQ(program->wait(seconds(20)), 130);
  // Less than the 6.2 s after which a silent attempt gives up by itself, so a program that merely
  // waited for its attempts to time out would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - before, seconds(4));

  const auto jobs = job_dirs();
  ASSERT_EQ(jobs.size(), 1u);
  for (const auto& name : files_in(fs::path(work.path) / "m3u8" / jobs[0])) {
    // Finished segments have only digits before ".ts"; any other name would be a leftover of a
    // broken-off download.
    EXPECT_THAT(name, ::testing::MatchesRegex("[0-9]+\\.ts"));
  }
  // The directory itself is absent, which shows that the merge never began.
  EXPECT_FALSE(fs::exists(fs::path(work.path) / "mp4"));
  // Queued tasks never started: only the five in flight asked for a slow segment.
  std::size_t slow_requests = 0;
  for (int i = 3; i < 12; ++i) {
    slow_requests += site.request_count("/slow/hls-720p" + std::to_string(i) + ".ts");
  }
  // The interrupt came before an attempt could time out and be repeated, so each request counted
  // here stands for one started task.
  EXPECT_LE(slow_requests, 5u);
}

// The page and its playlists come from the local site as usual; only the segments name a host that
// cannot be resolved. That leaves the name lookup as the one thing the workers can hang on.
TEST_F(EndToEnd, HungNameLookupsHoldNeitherAnAttemptPastItsTimeOutNorTheInterrupt) {
  // Only a name server could know this host, and the program's only one never answers.
  const std::string host = "segments.invalid.test";
  // An entry in the hosts file would answer the lookup without the name server, and the test would
  // prove nothing.
  ASSERT_EQ(read_file("/etc/hosts").find(host), std::string::npos);
  SilentDns dns;
  const std::string port = site.base_url().substr(site.base_url().rfind(':'));
  site.serve_body("/dns/watch", watch_page(site.url("/dns/master.m3u8"), "Unresolvable"));
  site.serve_body("/dns/master.m3u8", master_playlist_720p());
  std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
  for (int i = 0; i < 8; ++i) {
    media +=
        "#EXTINF:10.0,\nhttps://" + host + port + "/dns/hls-720p" + std::to_string(i) + ".ts\n";
  }
  site.serve_body("/dns/hls-720p.m3u8", media + "#EXT-X-ENDLIST\n");
  ProgramOptions options;
  // Makes the silent server the only one the program can ask.
  options.resolv_conf = kSilentResolvConf;
  Program program(VGET_BINARY, work.path, site.ca_file(), options);
  // The input stays open here, so that the interrupt and not the end of input is what ends the
  // program.
  program.type(site.url("/dns/watch") + "\n");

  // The job name is the fourth line; then the five workers look the host up.
  ASSERT_TRUE(program.wait_for_output(
      [](const std::string& out) { return std::count(out.begin(), out.end(), '\n') >= 4; },
      seconds(30)))
      << program.out() << program.err();
  // Arrival times of the queries for this host alone. It is called afresh at each look, as the
  // server keeps collecting queries while the program runs.
  const auto lookups = [&] {
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const auto& query : dns.queries()) {
      if (query.name == host) times.push_back(query.arrived);
    }
    return times;
  };
  ASSERT_TRUE(poll_until([&] { return !lookups().empty(); }, seconds(10)))
      << "no lookup reached the silent name server";
  const auto first = lookups().front();

  // Each attempt gives up after 6.2 s without data, lookup or not, and the next one asks
  // again: the name server's own 30 s do not hold it.
  std::optional<std::chrono::steady_clock::duration> next_round;
  poll_until(
      [&] {
        for (const auto& at : lookups()) {
          // The workers send their first lookups close together, so a query within the first
          // second still counts as the first round; the first one after that marks a new attempt.
          if (at - first > seconds(1)) {
            next_round = at - first;
            break;
          }
        }
        return next_round.has_value();
      },
      seconds(20));
  // The result of the poll is judged here without leaving the test, so the interrupt below is
  // checked even when no second round came.
  if (next_round) {
    // The bounds lie around the 6.2 s of one attempt with room for a slow machine, yet well below
    // the 30 s the lookup itself would take.
    EXPECT_GT(*next_round, seconds(5));
    EXPECT_LT(*next_round, seconds(12));
  } else {
    ADD_FAILURE() << "no second attempt within 20 s";
  }

  // Ctrl-C while the second attempts' lookups hang.
  const auto before = std::chrono::steady_clock::now();
  program.interrupt();
  EXPECT_EQ(program.wait(seconds(20)), 130);
  // The second attempts have only just begun and would run for about 6 s more, so ending within 5
  // s shows that the interrupt does not wait for them.
  EXPECT_LT(std::chrono::steady_clock::now() - before, seconds(5));
  EXPECT_FALSE(fs::exists(fs::path(work.path) / "mp4"));
}

}  // namespace
}  // namespace vget::testing
