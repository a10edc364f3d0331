/*
 * Runs make_outputdir() against the real clock and file system, once from two threads together and
 * once with names already taken, so the tests may spend a second or two waiting.
 */
#include "app/job_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "store/test_files.h"

namespace vget {
namespace {

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(JobName, ReservesItsDirectoryAndTwoJobsAskingAtOnceGetTwo) {
  TempCwd cwd;
  const long long before = now_seconds();
  // The async policy starts a thread for each call; a deferred one would run only inside get(),
  // one after the other, with no race.
  auto first = std::async(std::launch::async, make_outputdir);
  auto second = std::async(std::launch::async, make_outputdir);
  const std::string a = first.get();
  const std::string b = second.get();
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    EXPECT_TRUE(std::filesystem::is_directory("m3u8/" + name)) << name;
    EXPECT_GE(std::stoll(name), before);
    EXPECT_LE(std::stoll(name), now_seconds());
  }
}

TEST(JobName, ANameTakenByAnEarlierJobWaitsForTheNextSecond) {
  TempCwd cwd;
  // Taken for this second and the next, so the answer is at least two seconds on.
  const long long now = now_seconds();
  // Also makes m3u8/ itself, which make_outputdir() has not yet had a chance to create.
  std::filesystem::create_directories("m3u8/" + std::to_string(now));
  std::filesystem::create_directories("m3u8/" + std::to_string(now + 1));
  const std::string name = make_outputdir();
  EXPECT_GE(std::stoll(name), now + 2);
  EXPECT_TRUE(std::filesystem::is_empty("m3u8/" + name));
}

}  // namespace
}  // namespace vget
