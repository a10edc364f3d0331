/*
 * Checks the title word one call at a time, then restore_title() with its two callers in fixed
 * orders, then both callers racing against writer threads. A vector of strings takes the place of
 * the terminal, so the order of its entries is the order of the writes. The single-threaded tests
 * pass a pause that counts or does nothing and so never sleep; the threaded one sleeps a
 * millisecond at each pause.
 */
#include "screen/title_writes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vget {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(TitleWrites, JobTitlesOnlyBetweenSavingAndRestoringAndTheRestoreOwedOnce) {
  TitleWrites writes;
  EXPECT_FALSE(writes.start_writing()) << "nothing saved";
  EXPECT_FALSE(writes.take_restore()) << "nothing saved";

  writes.open();
  ASSERT_TRUE(writes.start_writing());
  EXPECT_TRUE(writes.writing());
  writes.done_writing();
  EXPECT_FALSE(writes.writing());
  EXPECT_TRUE(writes.take_restore());
  EXPECT_TRUE(writes.restoring());
  // A refused start_writing() has already taken its own count back, so no done_writing() follows
  // it.
  EXPECT_FALSE(writes.start_writing()) << "a job title after the restore began";
  EXPECT_FALSE(writes.take_restore()) << "the restore is owed once";
  writes.restored();
  EXPECT_FALSE(writes.restoring());

  // open() stores the whole word instead of adding a bit, which clears the closed and restored
  // bits left by the first job.
  writes.open();  // the next job
  EXPECT_TRUE(writes.start_writing());
  writes.done_writing();
  EXPECT_TRUE(writes.take_restore());
}

// The job's end and an interrupt handler, in either order, or the handler having stopped the
// job's end half way on its own thread: the user's title is written once, last.
TEST(TitleWrites, TheJobsEndAndAHandlerPutTheUsersTitleBackOnce) {
  struct Case {
    const char* name;
    bool job_end_first;
    bool job_end_stops_half_way;
  };
  for (const Case& c :
       {Case{"job's end, then handler", true, false}, Case{"handler, then job's end", false, false},
        Case{"handler stops the job's end half way", true, true}}) {
    SCOPED_TRACE(c.name);
    TitleWrites writes;
    std::vector<std::string> terminal;
    int pauses = 0;
    const auto pause = [&pauses] { ++pauses; };
    writes.open();
    ASSERT_TRUE(writes.start_writing());
    terminal.push_back("vget 1/2 (50%)");
    writes.done_writing();

    const auto job_end = [&] {
      if (c.job_end_stops_half_way) {
        // With the restore taken but restored() never called, restoring() stays true: the handler
        // uses up its 100 pauses and then writes the title itself.
        ASSERT_TRUE(writes.take_restore());  // and never gets further
      } else {
        restore_title(
            writes, [&] { terminal.push_back("user"); }, pause, false);
      }
    };
    const auto handler = [&] {
      restore_title(
          writes, [&] { terminal.push_back("user"); }, pause, true);
    };
    if (c.job_end_first) {
      job_end();
      handler();
    } else {
      handler();
      job_end();
    }
    EXPECT_THAT(terminal, ElementsAre("vget 1/2 (50%)", "user"));
    EXPECT_LE(pauses, 100) << "the wait is bounded";
  }
}

TEST(TitleWrites, NothingIsPutBackWhenNothingWasSaved) {
  TitleWrites writes;
  std::vector<std::string> terminal;
  // Without open(), take_restore() is false on both passes, and restoring() is false too, so even
  // the handler's way out returns without waiting.
  for (const bool ending : {false, true}) {
    restore_title(
        writes, [&] { terminal.push_back("user"); }, [] {}, ending);
  }
  EXPECT_THAT(terminal, IsEmpty());
}

// Threads writing the job's title while the job's end and a handler put the user's back: no
// job title ever follows the user's.
TEST(TitleWrites, NoJobTitleIsWrittenAfterTheUsersWhateverTheThreadsDo) {
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  for (int round = 0; round < 200; ++round) {
    TitleWrites writes;
    writes.open();
    std::mutex mutex;
    std::vector<std::string> terminal;
    const auto put = [&](const char* text) {
      // This lock only protects the vector; which title comes last is decided by TitleWrites
      // alone.
      std::lock_guard<std::mutex> lock(mutex);
      terminal.emplace_back(text);
    };
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
      threads.emplace_back([&] {
        while (!go.load()) {
        }
        for (int i = 0; i < 1000 && !stop.load(); ++i) {
          if (!writes.start_writing()) continue;
          // The entry must be added before done_writing(), because the restore waits only for
          // writers still counted.
          put("job");
          writes.done_writing();
        }
      });
    }
    for (const bool ending : {false, true}) {
      threads.emplace_back([&, ending] {
        while (!go.load()) {
        }
        restore_title(
            writes, [&] { put("user"); }, pause, ending);
        // The job's end may get here while the handler is still restoring, so this can stop the
        // writers before the user's title is in; the joins below settle that before the vector is
        // read.
        stop.store(true);
      });
    }
    go.store(true);
    for (auto& thread : threads) thread.join();
    const auto first_user = std::find(terminal.begin(), terminal.end(), "user");
    ASSERT_NE(first_user, terminal.end()) << "round " << round;
    // Counted from the first "user", so a job title between two of them would fail as well. A
    // second "user" is allowed: the handler adds one if its wait runs out.
    ASSERT_EQ(std::count(first_user, terminal.end(), "job"), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace vget
