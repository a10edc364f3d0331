#include "screen/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "screen/console_device.h"

namespace vget {
namespace {

constexpr int kThreads = 8;
constexpr int kLinesPerThread = 300;

// Long lines, so that a line written in pieces would very likely be split by another thread.
std::string line_of(int thread, int index) {
  return std::string(2000, static_cast<char>('a' + thread)) + " " + std::to_string(index);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ConsoleLines, FromEightThreadsNeverMix) {
  ::testing::internal::CaptureStdout();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kLinesPerThread; ++i) print_line(line_of(t, i));
      });
    }
    for (auto& thread : threads) thread.join();
  }
  const std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  const auto lines = split_lines(out);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
  // Each thread's lines arrive whole and in its own order; threads interleave freely.
  std::map<char, int> next;
  for (const auto& line : lines) {
    const char owner = line.front();
    const int index = next[owner]++;
    ASSERT_EQ(line, line_of(owner - 'a', index));
  }
}

TEST(ConsoleLines, ErrorLinesGoToStandardErrorOnly) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  print_error_line("something failed");
  print_line("value");
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, "something failed\n");
  EXPECT_EQ(out, "value\n");
}

TEST(ConsoleLines, PromptHasNoLineBreak) {
  ::testing::internal::CaptureStdout();
  print_prompt("> ");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "> ");
}

TEST(ConsoleStatusLine, ALineOnStandardErrorTakesItAwayAndDrawsItAgainBelow) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(status_line_showing());
  show_status_line("[..] 0/2");
  EXPECT_TRUE(status_line_showing());
  show_status_line("[#.] 1/2");
  print_error_line("a diagnostic");
  // Standard output is not a terminal here: its lines go out as they are.
  print_line("1.ts");
  remove_status_line();
  EXPECT_FALSE(status_line_showing());
  print_error_line("after");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1.ts\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (enable_terminal_sequences(stderr)) {
    EXPECT_EQ(err,
              "\r[..] 0/2"
              "\r[#.] 1/2\x1b[K"
              "\r\x1b[Ka diagnostic\n[#.] 1/2"
              "\r\x1b[K"
              "after\n");
  } else {
    // A console without escape sequences (or, on Windows, a file): blanks over the old text.
    EXPECT_EQ(err,
              "\r[..] 0/2"
              "\r[#.] 1/2"
              "\r        \ra diagnostic\n[#.] 1/2"
              "\r        \r"
              "after\n");
  }
}

}  // namespace
}  // namespace vget
