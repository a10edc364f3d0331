#include "store/working_tree.h"

#include <atomic>
#include <cstdint>
#include <random>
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

std::string temporary_name(const std::string& stem) {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t process_tag = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  return "." + stem + "." + std::to_string(process_tag) + "-" + std::to_string(++counter) + ".part";
}

void remove_quietly(const std::string& path) noexcept {
  try {
    std::error_code ignored;
    std::filesystem::remove(fs_path(path), ignored);
  } catch (...) {
    // Only the path's conversion can throw, and then there is nothing to remove.
  }
}

}  // namespace vget
