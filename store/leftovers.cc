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
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(fs_path(dir), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      std::string name = utf8_name(it->path().filename());
      if (is_temporary_name(name)) names.push_back(std::move(name));
    }
    for (const std::string& name : names) {
      if (remove_if_unclaimed(dir + name)) ++removed;
    }
  } catch (...) {
    // Only memory can run out here; clearing up is never a reason for a job to fail.
  }
  return removed;
}

}  // namespace vget
