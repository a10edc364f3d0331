#include "app/worker_pool.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace vget {

std::vector<bool> run_in_pool(std::size_t count, std::size_t max_workers,
                              const std::function<bool(std::size_t)>& task,
                              const std::atomic<bool>* stop) {
  // Plain bytes, not vector<bool>: each worker writes its own slots without a lock.
  auto results = std::make_unique<char[]>(count);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (;;) {
      if (stop != nullptr && stop->load()) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      try {
        results[i] = task(i) ? 1 : 0;
      } catch (...) {
        results[i] = 0;
      }
    }
  };

  std::vector<std::thread> workers;
  const std::size_t n = std::min(count, max_workers);
  workers.reserve(n);
  try {
    for (std::size_t k = 0; k < n; ++k) workers.emplace_back(work);
  } catch (...) {
    // Could not start another thread: the ones running finish the list alone.
    if (workers.empty()) throw;
  }
  for (auto& w : workers) w.join();
  return std::vector<bool>(results.get(), results.get() + count);
}

}  // namespace vget
