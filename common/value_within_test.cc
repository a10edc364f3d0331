/*
 * Checks a bounded wait for a call on another thread: its value or exception when it ends in time,
 * and nothing when it does not. The late case holds the call back with a shared flag, then
 * releases it and waits for its thread to let go.
 */
#include "common/value_within.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace vget {
namespace {

using namespace std::chrono_literals;

TEST(ValueWithin, AnAnswerInTimeIsReturnedAndAFailureInTimeIsThrown) {
  EXPECT_EQ(value_within<std::string>(5000ms, [] { return std::string("proxy:1"); }), "proxy:1");
  // The explicit int is needed: a lambda that only throws would return void, which cannot be
  // passed to set_value.
  EXPECT_THROW(value_within<int>(5000ms, []() -> int { throw std::runtime_error("no script"); }),
               std::runtime_error);
}

TEST(ValueWithin, ACallThatDoesNotReturnIsLeftBehindAfterTheLimit) {
  // What the call uses is shared with it, since it outlives the wait.
  struct Hold {
    std::atomic<bool> released{false};
    std::atomic<bool> finished{false};
  };
  auto hold = std::make_shared<Hold>();
  const auto started = std::chrono::steady_clock::now();
  const std::optional<int> value = value_within<int>(200ms, [hold] {
    // Ends after about 10 s even if never released.
    for (int i = 0; i < 1000 && !hold->released; ++i) std::this_thread::sleep_for(10ms);
    hold->finished = true;
    return 7;
  });
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(value.has_value());
  EXPECT_GE(waited, 200ms);
  EXPECT_FALSE(hold->finished) << "the wait ended before the call did";
  // The call, released, still ends on its own.
  hold->released = true;
  // The count drops to 1 once the thread destroys its lambda; this waits about 5 s at most.
  for (int i = 0; i < 500 && hold.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(hold->finished);
  EXPECT_EQ(hold.use_count(), 1) << "the call's copy of what it uses is gone with it";
}

}  // namespace
}  // namespace vget
