// A value from a call that may never return (a system lookup with no time limit of its own),
// waited for a bounded time.
#pragma once

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace vget {

// Runs make() on a thread of its own and waits at most `limit` for its value: nothing when it
// takes longer. That thread is then left to finish on its own, so `make` must own (or share)
// everything it uses. When make() throws in time, this throws the same.
template <typename Value, typename Make>
std::optional<Value> value_within(std::chrono::milliseconds limit, Make make) {
  auto promise = std::make_shared<std::promise<Value>>();
  std::future<Value> future = promise->get_future();
  std::thread([promise, make = std::move(make)]() mutable {
    try {
      promise->set_value(make());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  }).detach();
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

}  // namespace vget
