// The real program in a terminal (a tmux pane of 100 columns): the status line while segments
// download, what stays on the screen once the job is done, and how the program leaves when a
// signal ends it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <re2/re2.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "testing/processes.h"
#include "testing/program_run.h"
#include "testing/terminal_session.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

using std::chrono::seconds;

constexpr int kSegments = 300;
// About 20 KB of TS packets in each segment.
constexpr std::size_t kSegmentPackets = 106;

// "[####....] 123/300  45.2 MB  12.3 MB/s  0:15 left", with "2 failed" after the count when
// segments failed; 100 columns hold every field.
bool is_status_line(const std::string& line) {
  static const RE2 shape(
      R"(\[[#.]{20}\] \d+/300(  \d+ failed)?  \d+(\.\d)? [KMG]?B  (-- |\d+(\.\d)? [KMG]?)B/s  )"
      R"((--|\d+:\d\d|\d+:\d\d:\d\d|>99:59:59) left)");
  return RE2::FullMatch(line, shape);
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
    if (!have_tmux()) GTEST_SKIP() << "needs tmux";
  }

  // 300 segments of 20 KB under /t/; every 50th trickles in over 1.5 s, so the job lasts a
  // while and the workers print their lines around the status line.
  void serve_video(const std::string& title) {
    std::vector<Reply> answers;
    for (int i = 0; i < kSegments; ++i) {
      answers.push_back(body_reply(ts_body(kSegmentPackets, static_cast<unsigned>(i))));
      if (i % 50 == 25) answers.back().trickle_over_s = 1.5;
    }
    Video video = video_of("/t/", title, answers);
    video.extinf = "#EXTINF:4.0,";
    vget::testing::serve_video(site, video);
  }

  // The lines of a finished job from the typed address to the segment names: each stored
  // segment's name twice, whole, in any order.
  void expect_job_lines(const std::vector<std::string>& lines) {
    ASSERT_GE(lines.size(), 5u + 2 * kSegments);
    EXPECT_EQ(lines[0], kPrompt + site.url("/t/watch"));  // the typed address, echoed
    EXPECT_EQ(lines[1], site.url("/t/master.m3u8"));
    EXPECT_EQ(lines[2], site.url("/t/"));
    EXPECT_EQ(lines[3].substr(0, 2), "['");
    EXPECT_TRUE(RE2::FullMatch(lines[4], R"(\d+)")) << lines[4];
    std::map<std::string, int> names;
    for (std::size_t k = 5; k < 5 + 2 * kSegments; ++k) ++names[lines[k]];
    std::map<std::string, int> expected;
    for (int i = 0; i < kSegments; ++i) expected[std::to_string(i) + ".ts"] = 2;
    EXPECT_EQ(names, expected);
  }

  TestSite site;
  TempDir work;
};

TEST_F(Terminal, StatusLineWhileDownloadingThenOnlyWholeLinesTheSummaryAndACleanPrompt) {
  serve_video("On_screen");
  TerminalSession terminal(VGET_BINARY, work.path, site.ca_file());
  ASSERT_TRUE(terminal.wait_for_lines(
      [](const auto& lines) { return !lines.empty() && lines.back() == kPrompt; }, seconds(30)));
  terminal.type(site.url("/t/watch") + "\n");

  // While segments download, the bottom line is the status line.
  std::string seen;
  ASSERT_TRUE(terminal.wait_for_lines(
      [&](const auto& lines) {
        if (lines.empty() || !is_status_line(lines.back())) return false;
        seen = lines.back();
        return true;
      },
      seconds(60)));
  std::cout << "status line seen: " << seen << "\n";

  // Done: the prompt again, on a line of its own.
  ASSERT_TRUE(terminal.wait_for_lines(
      [](const auto& lines) { return lines.size() > 2 && lines.back() == kPrompt; }, seconds(120)));
  const auto lines = terminal.lines();
  expect_job_lines(lines);
  // After the names: the merge's bar, the summary, the prompt; no piece of a status line
  // anywhere.
  ASSERT_EQ(lines.size(), 5u + 2 * kSegments + 3);
  EXPECT_EQ(lines[lines.size() - 3], "[" + std::string(40, '#') + "] 300/300");
  EXPECT_EQ(mask_time_and_rate(lines[lines.size() - 2]),
            "mp4/On_screen.mp4: " + summary_size(kSegments * kSegmentPackets * kTsPacket) +
                " from 300 segments in T (R)");
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(" left"), std::string::npos) << line;
    EXPECT_EQ(line.find("B/s  "), std::string::npos) << line;
  }

  terminal.end_input();
  EXPECT_EQ(terminal.wait(seconds(30)), 1);
  EXPECT_EQ(terminal.lines().back(), std::string(kPrompt) + "end of input");
  EXPECT_EQ(terminal.cursor_column(), 0u);
}

TEST_F(Terminal, StandardErrorInAFileGetsNoStatusLineOnlyTheCountTheSummaryAndTheEnding) {
  serve_video("To_file");
  const std::string err_file = work.path + "/../err";
  TerminalSession terminal(VGET_BINARY, work.path, site.ca_file(), {100, 30, err_file});
  ASSERT_TRUE(terminal.wait_for_lines(
      [](const auto& lines) { return !lines.empty() && lines.back() == kPrompt; }, seconds(30)));
  terminal.type(site.url("/t/watch") + "\n");
  ASSERT_TRUE(terminal.wait_for_lines(
      [](const auto& lines) { return lines.size() > 2 && lines.back() == kPrompt; }, seconds(120)));
  terminal.end_input();
  EXPECT_EQ(terminal.wait(seconds(30)), 1);

  const auto lines = terminal.lines();
  expect_job_lines(lines);
  EXPECT_EQ(lines.size(), 5u + 2 * kSegments + 1);
  const std::string err = read_file(err_file);
  const auto err_lines = split_lines(err);
  ASSERT_EQ(err_lines.size(), 3u) << err;
  EXPECT_EQ(err_lines[0], "merged 300/300");
  EXPECT_EQ(mask_time_and_rate(err_lines[1]),
            "mp4/To_file.mp4: " + summary_size(kSegments * kSegmentPackets * kTsPacket) +
                " from 300 segments in T (R)");
  EXPECT_EQ(err_lines[2], "end of input");
  EXPECT_EQ(err.find_first_of("\r\x1b"), std::string::npos);
}

TEST_F(Terminal, InterruptDuringDownloadsTakesTheStatusLineAway) {
  serve_video("Stopped");
  Reply silent;
  silent.body = "late";
  silent.delay_before_s = 30;
  for (int i = 20; i < kSegments; ++i)
    site.serve("/t/hls-720p" + std::to_string(i) + ".ts", silent);
  TerminalSession terminal(VGET_BINARY, work.path, site.ca_file());
  ASSERT_TRUE(terminal.wait_for_lines(
      [](const auto& lines) { return !lines.empty() && lines.back() == kPrompt; }, seconds(30)));
  terminal.type(site.url("/t/watch") + "\n");
  ASSERT_TRUE(terminal.wait_for_lines(
      [](const auto& lines) {
        return !lines.empty() && is_status_line(lines.back()) &&
               lines.back().find(" 20/300") != std::string::npos;
      },
      seconds(60)));
  terminal.interrupt();
  EXPECT_EQ(terminal.wait(seconds(30)), 130);

  // The names of the twenty quick segments, then nothing: the cursor at a clean line's start.
  const auto lines = terminal.lines();
  ASSERT_EQ(lines.size(), 5u + 2 * 20);
  for (std::size_t k = 5; k < lines.size(); ++k) {
    EXPECT_TRUE(RE2::FullMatch(lines[k], R"(\d+\.ts)")) << lines[k];
  }
  EXPECT_EQ(terminal.cursor_column(), 0u);
}

// The signals that end the program as Ctrl-C does; the last row is a hang-up that comes twice,
// as when a closing terminal and then its shell both send one.
struct Ending {
  std::vector<int> signals;
};

std::string ending_name(const ::testing::TestParamInfo<Ending>& info) {
  std::string name;
  for (const int number : info.param.signals) name += sigabbrev_np(number);
  return name;
}

constexpr char kUserTitle[] = "the user's own title";

// Whether process `pid` still runs (a zombie nobody has reaped yet has ended).
bool process_runs(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z';
}

class TerminalEnding : public Terminal, public ::testing::WithParamInterface<Ending> {
 protected:
  void SetUp() override {
    Terminal::SetUp();
    // Wine ends a Windows program on these signals as a kill does: Windows has no signals, and
    // its console events cannot be sent from here.
    if (program_is_windows()) GTEST_SKIP() << "POSIX signals";
  }

  // A job of 300 segments over an earlier output ("earlier"), stopped at 20 stored: the others
  // trickle in, each its own temporary file for half a minute. Returns the screen above the
  // status line once the title shows the job and a temporary file exists.
  std::vector<std::string> start_stalled_job(TerminalSession& terminal) {
    serve_video("Stalled");
    Reply slow;
    slow.body = ts_body(kSegmentPackets, kSegments);
    slow.trickle_over_s = 30;
    for (int i = 20; i < kSegments; ++i) {
      site.serve("/t/hls-720p" + std::to_string(i) + ".ts", slow);
    }
    std::filesystem::create_directory(work.path + "/mp4");
    std::ofstream(work.path + "/mp4/Stalled.mp4") << "earlier";

    terminal.set_title(kUserTitle);
    EXPECT_TRUE(terminal.wait_for_lines(
        [](const auto& lines) { return !lines.empty() && lines.back() == kPrompt; }, seconds(30)));
    terminal.type(site.url("/t/watch") + "\n");
    std::vector<std::string> screen;
    EXPECT_TRUE(terminal.wait_for_lines(
        [&](const auto& lines) {
          if (lines.empty() || !is_status_line(lines.back())) return false;
          if (lines.back().find(" 20/300") == std::string::npos) return false;
          screen.assign(lines.begin(), lines.end() - 1);
          return true;
        },
        seconds(60)));
    EXPECT_TRUE(poll_until([&] { return terminal.title() == "vget 20/300 (6%)"; }, seconds(10)))
        << terminal.title();
    EXPECT_TRUE(poll_until([&] { return !temporary_files().empty(); }, seconds(10)));
    return screen;
  }

  // The files whose name ends in ".part" anywhere under the work directory.
  std::vector<std::string> temporary_files() const {
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(work.path, error), end;
         !error && it != end; it.increment(error)) {
      if (it->path().extension() == ".part") found.push_back(it->path().string());
    }
    return found;
  }
};

TEST_P(TerminalEnding, MidJobTheJobClearsUpGivesTheTitleBackAndTakesTheStatusLineAway) {
  const std::vector<int>& signals = GetParam().signals;
  TerminalSession terminal(VGET_BINARY, work.path, site.ca_file());
  const std::vector<std::string> screen = start_stalled_job(terminal);
  ASSERT_FALSE(HasFailure());

  for (const int number : signals) ASSERT_TRUE(terminal.send_signal(number));
  EXPECT_EQ(terminal.wait(seconds(30)), 128 + signals.front());
  EXPECT_EQ(terminal.title(), kUserTitle);
  EXPECT_THAT(temporary_files(), ::testing::IsEmpty());
  EXPECT_EQ(read_file(work.path + "/mp4/Stalled.mp4"), "earlier");
  // What was on the screen stays as it was, without the status line; the cursor at a clean
  // line's start.
  EXPECT_EQ(terminal.lines(), screen);
  EXPECT_EQ(terminal.cursor_column(), 0u);
}

TEST_P(TerminalEnding, AtThePromptTheProgramEndsAtOnceAndLeavesTheTitleAlone) {
  const int number = GetParam().signals.front();
  TerminalSession terminal(VGET_BINARY, work.path, site.ca_file());
  terminal.set_title(kUserTitle);
  ASSERT_TRUE(terminal.wait_for_lines(
      [](const auto& lines) { return !lines.empty() && lines.back() == kPrompt; }, seconds(30)));
  ASSERT_TRUE(terminal.send_signal(number));
  EXPECT_EQ(terminal.wait(seconds(10)), 128 + number);
  EXPECT_EQ(terminal.title(), kUserTitle);
  EXPECT_EQ(terminal.lines(), std::vector<std::string>{kPrompt});
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalEnding,
                         ::testing::Values(Ending{{SIGTERM}}, Ending{{SIGHUP}}, Ending{{SIGQUIT}},
                                           Ending{{SIGINT}}, Ending{{SIGHUP, SIGHUP}}),
                         ending_name);

// The terminal itself goes away (its window closed): the hang-up reaches the program from the
// system, and nobody is left to see it end, but its temporary files still go.
TEST_F(TerminalEnding, ClosingTheTerminalMidJobLeavesNoTemporaryFile) {
  auto terminal = std::make_unique<TerminalSession>(VGET_BINARY, work.path, site.ca_file());
  start_stalled_job(*terminal);
  ASSERT_FALSE(HasFailure());
  const pid_t program = terminal->program_pid();
  ASSERT_GT(program, 0);
  terminal.reset();
  EXPECT_TRUE(poll_until([&] { return !process_runs(program); }, seconds(30)));
  EXPECT_THAT(temporary_files(), ::testing::IsEmpty());
  EXPECT_EQ(read_file(work.path + "/mp4/Stalled.mp4"), "earlier");
}

}  // namespace
}  // namespace vget::testing
