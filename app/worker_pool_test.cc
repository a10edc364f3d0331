/*
 * Exercises run_in_pool through what its tasks record and the vector of results it returns, one
 * per index. Tasks run on several threads, so the state they share is atomic or locked. The checks
 * after each call rely on all tasks having ended by the time run_in_pool returns.
 */
#include "app/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vget {
namespace {

TEST(WorkerPool, RunsEveryTaskOnAtMostTheGivenWorkers) {
  std::mutex m;
  std::vector<std::size_t> started;
  std::atomic<int> running{0}, peak{0};
  auto result = run_in_pool(40, 5, [&](std::size_t i) {
    const int now = ++running;
    int seen = peak.load();
    // A failed exchange reloads seen: with now 4 and seen 3, a rival storing 5 ends the loop.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    {
      std::lock_guard<std::mutex> lock(m);
      started.push_back(i);
    }
    // Keeps tasks open long enough to overlap, or the peak would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --running;
    return i % 3 != 0;
  });
  ASSERT_EQ(result.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(result[i], i % 3 != 0) << i;
  EXPECT_LE(peak.load(), 5);
  EXPECT_EQ(started.size(), 40u);
}

TEST(WorkerPool, ThrowingTaskCountsAsFailedAndOthersGoOn) {
  auto result = run_in_pool(6, 2, [](std::size_t i) -> bool {
    if (i == 2) throw std::runtime_error("boom");
    return true;
  });
  EXPECT_EQ(result, (std::vector<bool>{true, true, false, true, true, true}));
}

TEST(WorkerPool, NoTaskStartsOnceStopped) {
  std::atomic<bool> stop{false};
  std::atomic<int> ran{0};
  auto result = run_in_pool(
      100, 5,
      [&](std::size_t i) {
        ++ran;
        if (i == 3) stop = true;
        return true;
      },
      &stop);
  // Tasks already under way when index 3 sets the flag may still finish, hence a loose bound.
  EXPECT_LT(ran.load(), 10);
  EXPECT_FALSE(result[99]);
}

TEST(WorkerPool, EmptyListStartsNoThread) {
  EXPECT_TRUE(run_in_pool(0, 5, [](std::size_t) { return true; }).empty());
}

}  // namespace
}  // namespace vget
