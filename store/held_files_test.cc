#include "store/held_files.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "store/b_hebin.h"
#include "store/file_claim.h"
#include "store/output_place.h"
#include "store/test_files.h"

namespace vget {
namespace {

using std::chrono::milliseconds;

struct RetryCase {
  const char* name;
  std::vector<StepOutcome> outcomes;  // one per try; the last repeats
  int expected_tries;
  std::vector<int> expected_pauses_ms;
  bool expect_error;
};

TEST(HeldFiles, TriesAgainOnlyWhileTheFileIsHeldAndForAboutTwoSeconds) {
  const std::error_code busy = std::make_error_code(std::errc::device_or_resource_busy);
  const std::error_code denied = std::make_error_code(std::errc::permission_denied);
  const std::vector<RetryCase> cases = {
      {"done at once", {{}}, 1, {}, false},
      {"released after two holds", {{busy, true}, {busy, true}, {}}, 3, {10, 20}, false},
      {"a lasting failure is not retried", {{denied, false}}, 1, {}, true},
      {"held, then a lasting failure", {{busy, true}, {denied, false}}, 2, {10}, true},
      {"held throughout", {{busy, true}}, 10, {10, 20, 40, 80, 160, 320, 500, 500, 500}, true},
  };
  for (const RetryCase& c : cases) {
    int tries = 0;
    std::vector<int> pauses;
    const StepOutcome outcome = retry_while_held(
        [&] {
          const std::size_t i = std::min<std::size_t>(tries++, c.outcomes.size() - 1);
          return c.outcomes[i];
        },
        [&](milliseconds pause) { pauses.push_back(static_cast<int>(pause.count())); });
    EXPECT_EQ(tries, c.expected_tries) << c.name;
    EXPECT_EQ(pauses, c.expected_pauses_ms) << c.name;
    EXPECT_EQ(static_cast<bool>(outcome.error), c.expect_error) << c.name;
  }
}

// Opens `path` for reading as the C runtime does (on Windows: without sharing removal, as a
// scanner or a player holds a file) and closes it after `hold`.
std::thread hold_open_for(const std::string& path, milliseconds hold) {
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  EXPECT_TRUE(file->is_open()) << path;
  return std::thread([file, hold] {
    std::this_thread::sleep_for(hold);
    file->close();
  });
}

TEST(HeldFiles, RenameAndRemoveWaitForAFileHeldForAMoment) {
  TempCwd cwd;
  std::ofstream("a.part", std::ios::binary) << "whole";
  std::ofstream("a.ts", std::ios::binary) << "earlier";
  // The file being renamed, then the file it replaces, then a file being removed.
  std::thread holder = hold_open_for("a.part", milliseconds(300));
  EXPECT_FALSE(rename_file("a.part", "b.part").error);
  holder.join();
  holder = hold_open_for("a.ts", milliseconds(300));
  EXPECT_FALSE(rename_file("b.part", "a.ts").error);
  holder.join();
  EXPECT_EQ(read_file("a.ts"), "whole");
  holder = hold_open_for("a.ts", milliseconds(300));
  EXPECT_FALSE(remove_file("a.ts"));
  holder.join();
  EXPECT_FALSE(std::filesystem::exists("a.ts"));
  EXPECT_FALSE(std::filesystem::exists("a.part"));
  EXPECT_FALSE(std::filesystem::exists("b.part"));
  EXPECT_FALSE(remove_file("never-there")) << "an absent file counts as removed";
}

#ifdef _WIN32
// Windows: another instance's clearing-up opens a claimed file for deletion for a moment to
// test its claim; meanwhile the C runtime's open, which does not share deletion, is refused.
// The writer's open waits for it.
TEST(HeldFiles, AWriterOpensItsFileOnceAClearingUpHasLetItGo) {
  TempCwd cwd;
  const FileClaim claim("a.part");
  const HANDLE clearing_up = CreateFileW(L"a.part", GENERIC_READ | DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(clearing_up, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(std::ofstream("a.part", std::ios::binary).is_open())
      << "an open that does not share deletion is refused while the clearing-up has the file";
  std::thread release([clearing_up] {
    std::this_thread::sleep_for(milliseconds(300));
    CloseHandle(clearing_up);
  });
  std::ofstream out;
  const StepOutcome opened = open_for_writing(out, "a.part");
  release.join();
  EXPECT_FALSE(opened.error) << opened.error.message();
  out << "written";
  out.close();
  EXPECT_EQ(read_file("a.part"), "written");
}
#endif

#ifdef _WIN32
// Windows: an earlier output that stays held (open in a player) cannot be replaced; the joined
// file is kept, whole, under the name the error gives.
TEST(HeldFiles, AMergeWhoseOutputStaysHeldKeepsTheJoinedFile) {
  TempCwd cwd;
  std::filesystem::create_directories("m3u8/job");
  std::filesystem::create_directories("mp4");
  std::ofstream("m3u8/job/1.ts", std::ios::binary) << "one";
  std::ofstream("m3u8/job/2.ts", std::ios::binary) << "two";
  std::ofstream("mp4/T.mp4", std::ios::binary) << "earlier";
  std::ifstream player("mp4/T.mp4", std::ios::binary);
  const auto started = std::chrono::steady_clock::now();
  std::string message;
  try {
    place_output(*b_hebin("m3u8/job/", "mp4/T.mp4"), "mp4/T.mp4", Join::complete);
  } catch (const Failure& e) {
    message = english(e);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(2000));
  player.close();
  const std::string marker = "; the joined file is kept as mp4/";
  ASSERT_NE(message.find(marker), std::string::npos) << message;
  EXPECT_TRUE(message.starts_with("cannot create mp4/T.mp4: ")) << message;
  const std::string kept = message.substr(message.find(marker) + marker.size() - 4);
  EXPECT_EQ(read_file(kept), "onetwo");
  EXPECT_EQ(read_file("mp4/T.mp4"), "earlier");
}
#endif

}  // namespace
}  // namespace vget
