#include <windows.h>

#include <mutex>
#include <utility>
#include <vector>

#include "common/thread_exit.h"

namespace vget {
namespace {

using Releases = std::vector<std::pair<void (*)(void*), void*>>;

// Fiber-local storage calls its callback with the thread's value when the thread ends,
// independently of the C++ runtime's thread_local machinery.
void WINAPI run_releases(void* data) {
  auto* releases = static_cast<Releases*>(data);
  if (releases == nullptr) return;
  for (auto& [release, value] : *releases) release(value);
  delete releases;
}

DWORD slot() {
  static const DWORD index = FlsAlloc(run_releases);
  return index;
}

}  // namespace

void release_at_thread_exit(void (*release)(void*), void* value) {
  const DWORD index = slot();
  // Without a slot the resource stays until the process ends: a leak, never a crash.
  if (index == FLS_OUT_OF_INDEXES) return;
  auto* releases = static_cast<Releases*>(FlsGetValue(index));
  if (releases == nullptr) {
    releases = new Releases;
    FlsSetValue(index, releases);
  }
  releases->emplace_back(release, value);
}

}  // namespace vget
