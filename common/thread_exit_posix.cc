/*
 * Keeps a per-thread list of release calls, which the list's destructor runs in the order they
 * were added.
 */
#include <utility>
#include <vector>

#include "common/thread_exit.h"

namespace vget {
namespace {

struct Releases {
  std::vector<std::pair<void (*)(void*), void*>> entries;
  ~Releases() {
    for (auto& [release, value] : entries) release(value);
  }
};

thread_local Releases releases;

}  // namespace

void release_at_thread_exit(void (*release)(void*), void* value) {
  releases.entries.emplace_back(release, value);
}

}  // namespace vget
