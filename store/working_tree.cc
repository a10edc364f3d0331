#include "store/working_tree.h"

#include <stdexcept>
#include <system_error>

#include "common/console.h"

namespace vget {

std::string segment_dir(const std::string& outputdir) { return kSegmentRoot + outputdir + "/"; }

std::string utf8_name(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void ensure_directory(const std::string& path) {
  // create_directory reports no error when the path already is a directory, whoever made it,
  // so a race between workers cannot fail here.
  std::error_code error;
  std::filesystem::create_directory(fs_path(path), error);
  if (error) {
    throw std::runtime_error("cannot create directory " + one_line(path) + ": " + error.message());
  }
}

}  // namespace vget
