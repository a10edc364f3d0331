// A value made once per key and shared by every thread that asks for it: the first caller makes
// it, and callers for the same key meanwhile wait for that one instead of making their own.
#pragma once

#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <string>

namespace vget {

template <typename Value>
class OncePerKey {
 public:
  // The value for `key`, made by `make()` on the first call for it. When `make` throws, this
  // call and every later one for the key throw the same.
  template <typename Make>
  Value get(const std::string& key, Make&& make) {
    std::promise<Value> promise;
    std::shared_future<Value> value;
    bool first = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      auto [entry, added] = values_.try_emplace(key);
      if (added) entry->second = promise.get_future().share();
      value = entry->second;
      first = added;
    }
    if (first) {
      // Made outside the lock, so that other keys are not held up by this one.
      try {
        promise.set_value(make());
      } catch (...) {
        promise.set_exception(std::current_exception());
      }
    }
    return value.get();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_future<Value>> values_;
};

}  // namespace vget
