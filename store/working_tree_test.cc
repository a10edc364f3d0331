/*
 * Checks the fixed directory names and how ensure_directory behaves when the directory is absent,
 * present, raced for or impossible to make. The paths are relative to the working directory, so
 * each test that creates something declares a TempCwd before its first call.
 */
#include "store/working_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "store/test_files.h"

namespace vget {
namespace {

TEST(WorkingTreeTest, SegmentDirectoryIsUnderTheSegmentRoot) {
  EXPECT_EQ(segment_dir("1700000000"), "m3u8/1700000000/");
  EXPECT_STREQ(kSegmentRoot, "m3u8/");
  EXPECT_STREQ(kOutputRoot, "mp4/");
}

TEST(WorkingTreeTest, EnsureDirectoryCreatesItAndAcceptsOneThatExists) {
  TempCwd cwd;
  ensure_directory("m3u8/");
  EXPECT_TRUE(std::filesystem::is_directory("m3u8"));
  EXPECT_NO_THROW(ensure_directory("m3u8/"));
  EXPECT_NO_THROW(ensure_directory("m3u8"));
}

TEST(WorkingTreeTest, EnsureDirectorySucceedsForEveryThreadRacingToCreateIt) {
  TempCwd cwd;
  for (int round = 0; round < 20; ++round) {
    const std::string dir = "race" + std::to_string(round);
    std::vector<std::thread> threads;
    // One int per thread, not vector<bool>, whose elements share bytes: each thread writes its own
    // slot without a lock, and the slots are read only after the joins.
    std::vector<int> failures(8, 0);
    for (std::size_t i = 0; i < failures.size(); ++i) {
      threads.emplace_back([&dir, &failures, i] {
        try {
          ensure_directory(dir);
        } catch (...) {
          failures[i] = 1;
        }
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
    EXPECT_TRUE(std::filesystem::is_directory(dir));
  }
}

TEST(WorkingTreeTest, EnsureDirectoryThrowsNamingThePathWhenItCannotBeMade) {
  TempCwd cwd;
  // The name is taken, but by a plain file, so "it exists already" must not count as success here.
  write_file("m3u8", "a file in the way");
  try {
    ensure_directory("m3u8/");
    FAIL() << "no exception";
  } catch (const Failure& e) {
    EXPECT_NE(english(e).find("m3u8/"), std::string::npos) << english(e);
  }
  EXPECT_THROW(ensure_directory("missing-parent/child"), Failure);
}

}  // namespace
}  // namespace vget
