#include "common/once_per_key.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vget {
namespace {

using namespace std::chrono_literals;

TEST(OncePerKey, FiveThreadsAskingAtOnceShareOneMaking) {
  OncePerKey<std::string> values;
  std::atomic<int> arrived{0}, made{0};
  std::vector<std::string> got(5);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < got.size(); ++t) {
    threads.emplace_back([&, t] {
      ++arrived;
      got[t] = values.get("https://a.test:443", [&] {
        ++made;
        // Held until every thread has asked (at most 5 s), so the others ask while it is made.
        for (int i = 0; i < 500 && arrived < 5; ++i) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(20ms);
        return std::string("proxy:1");
      });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(made, 1);
  for (const auto& value : got) EXPECT_EQ(value, "proxy:1");
}

TEST(OncePerKey, EachKeyIsMadeOnceAndKept) {
  OncePerKey<int> values;
  int made = 0;
  auto make = [&] { return ++made; };
  EXPECT_EQ(values.get("http://a.test:80", make), 1);
  EXPECT_EQ(values.get("https://a.test:443", make), 2);
  EXPECT_EQ(values.get("http://a.test:80", make), 1);
  EXPECT_EQ(made, 2);
}

TEST(OncePerKey, AFailureIsKeptForTheKey) {
  OncePerKey<int> values;
  int made = 0;
  auto fail = [&]() -> int {
    ++made;
    throw std::runtime_error("no answer");
  };
  EXPECT_THROW(values.get("k", fail), std::runtime_error);
  EXPECT_THROW(values.get("k", fail), std::runtime_error);
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace vget
