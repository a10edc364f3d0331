// Nothing here holds a file against renaming or removal: one try, as the system answers it.
#include <filesystem>

#include "store/held_files.h"
#include "store/working_tree.h"

namespace vget {

StepOutcome rename_once(const std::string& from, const std::string& to) {
  StepOutcome outcome;
  std::filesystem::rename(fs_path(from), fs_path(to), outcome.error);
  return outcome;
}

StepOutcome remove_once(const std::string& path) {
  StepOutcome outcome;
  std::filesystem::remove(fs_path(path), outcome.error);
  return outcome;
}

}  // namespace vget
