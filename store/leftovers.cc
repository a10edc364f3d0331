#include "store/leftovers.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "store/file_claim.h"
#include "store/working_tree.h"

namespace vget {

std::size_t remove_leftover_files(const std::string& dir) noexcept {
  std::size_t removed = 0;
  try {
    // What could be listed is cleared; the rest waits for the next job.
    std::error_code ignored;
    for (const std::string& name : list_names(dir, ignored)) {
      if (is_temporary_name(name) && remove_if_unclaimed(dir + name)) ++removed;
    }
  } catch (...) {
    // Only memory can run out here; clearing up is never a reason for a job to fail.
  }
  return removed;
}

}  // namespace vget
