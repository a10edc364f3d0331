// The real program in a terminal window (a tmux pane; under Wine, vget.exe with that terminal
// as its console): the job's progress in the window title, and a window of the program's own
// held open after a failure until Enter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <re2/re2.h>

#include <thread>

#include "testing/processes.h"
#include "testing/program_run.h"
#include "testing/terminal_session.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

using std::chrono::seconds;

constexpr char kCloseWindowLine[] = "press Enter to close this window";
constexpr int kSegments = 30;
// TS packets in each segment: about 10 KB.
constexpr std::size_t kSegmentPackets = 53;

bool is_progress_title(const std::string& title) {
  return RE2::FullMatch(title, R"(vget \d+/30 \(\d+%\))");
}

bool prompt_last(const std::vector<std::string>& lines) {
  return !lines.empty() && lines.back() == kPrompt;
}

class ConsoleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
    if (!have_tmux()) GTEST_SKIP() << "needs tmux";
  }

  // 30 segments under /t/; every tenth trickles in over `trickle_s`, so the job lasts a while.
  void serve_video(double trickle_s, const std::string& title = "Titled") {
    std::vector<Reply> answers;
    for (int i = 0; i < kSegments; ++i) {
      answers.push_back(body_reply(ts_body(kSegmentPackets, static_cast<unsigned>(i))));
      if (i % 10 == 5) answers.back().trickle_over_s = trickle_s;
    }
    Video video = video_of("/t/", title, answers);
    video.extinf = "#EXTINF:4.0,";
    vget::testing::serve_video(site, video);
    // A page the program cannot use: the job fails before any download.
    site.serve_body("/bad", "<html>nothing to play</html>");
  }

  // Under Wine the console's own title is what comes back: Wine starts it empty and does not
  // read the terminal's.
  std::string title_before_the_job() const { return program_is_windows() ? "" : "before"; }

  // Ends the program as a failure does (the page at /bad): at once on Linux, on Windows once
  // Enter closes the window held open. A Windows console's own end of input (Ctrl-Z, Enter)
  // cannot be typed into Wine's terminal console, which drops Ctrl-Z.
  void end_with_failure(TerminalSession& terminal) {
    terminal.type(site.url("/bad") + "\n");
    if (program_is_windows()) {
      ASSERT_TRUE(terminal.wait_for_lines(
          [](const auto& lines) { return !lines.empty() && lines.back() == kCloseWindowLine; },
          seconds(60)));
      terminal.type("\n");
    }
    EXPECT_EQ(terminal.wait(seconds(30)), 1);
  }

  // Starts the program, sets the title the user had, and waits for the prompt.
  std::unique_ptr<TerminalSession> start(const TerminalOptions& options = {}) {
    auto terminal =
        std::make_unique<TerminalSession>(VGET_BINARY, work.path, site.ca_file(), options);
    EXPECT_TRUE(terminal->wait_for_lines(prompt_last, seconds(60)));
    terminal->set_title("before");
    return terminal;
  }

  TestSite site;
  TempDir work;
};

TEST_F(ConsoleWindow, TheTitleShowsTheJobsProgressAndComesBackAtThePrompt) {
  serve_video(2.0);
  auto terminal = start();
  terminal->type(site.url("/t/watch") + "\n");
  std::string seen;
  ASSERT_TRUE(poll_until(
      [&] {
        seen = terminal->title();
        return is_progress_title(seen);
      },
      seconds(60)))
      << terminal->title();
  std::cout << "title seen: " << seen << "\n";
  ASSERT_TRUE(terminal->wait_for_lines(
      [](const auto& lines) { return lines.size() > 2 && prompt_last(lines); }, seconds(120)));
  // The summary is out once the prompt shows, and the title came back before it.
  EXPECT_EQ(terminal->title(), title_before_the_job());
  EXPECT_EQ(read_file(work.path + "/mp4/Titled.mp4").size(),
            kSegments * kSegmentPackets * kTsPacket);
  end_with_failure(*terminal);
  EXPECT_EQ(terminal->title(), title_before_the_job());
}

TEST_F(ConsoleWindow, CtrlCDuringTheDownloadsPutsTheTitleBack) {
  serve_video(60.0);
  auto terminal = start();
  terminal->type(site.url("/t/watch") + "\n");
  ASSERT_TRUE(poll_until([&] { return is_progress_title(terminal->title()); }, seconds(60)))
      << terminal->title();
  terminal->interrupt();
  EXPECT_EQ(terminal->wait(seconds(30)), 130);
  EXPECT_EQ(terminal->title(), title_before_the_job());
  // No window held open after Ctrl-C.
  for (const auto& line : terminal->lines()) EXPECT_NE(line, kCloseWindowLine);
}

// On Windows a console of the program's own closes with it: after a failure it says that Enter
// closes the window and waits. A terminal on Linux belongs to its shell: nothing to hold.
TEST_F(ConsoleWindow, AFailureInAWindowOfItsOwnWaitsForEnterOnWindowsOnly) {
  serve_video(0);
  auto terminal = start();
  terminal->type(site.url("/bad") + "\n");
  const std::string failure = site.url("/bad") + ": no player call in the page";
  if (!program_is_windows()) {
    EXPECT_EQ(terminal->wait(seconds(30)), 1);
    EXPECT_EQ(terminal->lines().back(), failure);
    return;
  }
  ASSERT_TRUE(terminal->wait_for_lines(
      [](const auto& lines) { return !lines.empty() && lines.back() == kCloseWindowLine; },
      seconds(60)))
      << ::testing::PrintToString(terminal->lines());
  const auto lines = terminal->lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], failure);
  // Still there a while later, until Enter.
  std::this_thread::sleep_for(seconds(2));
  EXPECT_FALSE(terminal->ended());
  terminal->type("\n");
  EXPECT_EQ(terminal->wait(seconds(30)), 1);
}

// A failure in the merge (a title Windows cannot store) holds the window as any failure does,
// and the first Ctrl-C there closes it with the failure's status: the job has stopped
// deferring interrupts on its way out.
TEST_F(ConsoleWindow, TheFirstCtrlCClosesTheWindowHeldAfterAFailureInTheMerge) {
  if (!program_is_windows()) GTEST_SKIP() << "only Windows refuses the title and holds the window";
  serve_video(0, "Why?");
  auto terminal = start();
  terminal->type(site.url("/t/watch") + "\n");
  ASSERT_TRUE(terminal->wait_for_lines(
      [](const auto& lines) { return !lines.empty() && lines.back() == kCloseWindowLine; },
      seconds(60)))
      << ::testing::PrintToString(terminal->lines());
  EXPECT_THAT(
      terminal->lines(),
      ::testing::Contains(
          "cannot create mp4/Why?.mp4: Windows does not allow the character ? in file names"));
  terminal->interrupt();
  EXPECT_EQ(terminal->wait(seconds(10)), 1);
}

// A window that others share (the program started from cmd), standard error in a file, and the
// end of input close nothing, so nothing waits. (Pipes: every other end-to-end suite.)
TEST_F(ConsoleWindow, ASharedWindowARedirectOrTheEndOfInputDoNotWait) {
  serve_video(0);
  {
    TerminalOptions to_file;
    to_file.stderr_file = work.path + "/../err";
    auto terminal = start(to_file);
    terminal->type(site.url("/bad") + "\n");
    EXPECT_EQ(terminal->wait(seconds(60)), 1);
    EXPECT_EQ(read_file(to_file.stderr_file), site.url("/bad") + ": no player call in the page\n");
  }
  // Wine's terminal console drops Ctrl-Z, so a console's end of input is Linux's Ctrl-D here.
  if (!program_is_windows()) {
    auto terminal = start();
    terminal->end_input();
    EXPECT_EQ(terminal->wait(seconds(60)), 1);
    EXPECT_EQ(terminal->lines().back(), std::string(kPrompt) + "end of input");
  }
  if (program_is_windows()) {
    TerminalOptions through_cmd;
    const std::string program = program_command(VGET_BINARY).back();
    std::string windows_path = "Z:" + program;
    for (char& c : windows_path) {
      if (c == '/') c = '\\';
    }
    through_cmd.command = runner_command("cmd.exe");
    through_cmd.command.insert(through_cmd.command.end(), {"/c", windows_path});
    auto terminal = start(through_cmd);
    terminal->type(site.url("/bad") + "\n");
    EXPECT_EQ(terminal->wait(seconds(60)), 1);
    for (const auto& line : terminal->lines()) EXPECT_NE(line, kCloseWindowLine);
  }
}

}  // namespace
}  // namespace vget::testing
