#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace vget {

// Runs task(0) .. task(count - 1) on at most max_workers threads. Workers take tasks in index
// order as they become free. Once *stop turns true, no further task starts. Returns when every
// started task has finished; result[i] is task(i)'s answer, false for a task never started.
// A task that throws counts as false: a failed task never ends the others.
std::vector<bool> run_in_pool(std::size_t count, std::size_t max_workers,
                              const std::function<bool(std::size_t)>& task,
                              const std::atomic<bool>* stop = nullptr);

}  // namespace vget
