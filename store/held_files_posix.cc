// Nothing here holds a file against renaming, removal or opening: one try, as the system
// answers it.
#include <filesystem>
#include <fstream>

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

StepOutcome open_once(std::ofstream& out, const std::string& path) {
  StepOutcome outcome;
  out.open(fs_path(path), std::ios::binary | std::ios::trunc);
  if (!out.is_open()) outcome.error = std::make_error_code(std::errc::io_error);
  return outcome;
}

}  // namespace vget
